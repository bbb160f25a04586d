#pragma once

#include "processor/VeldmereProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <functional>
#include <memory>

namespace juce
{
// JUCE's own single step of the message loop (Linux); unlike runDispatchLoop it can run again.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// A processor driven block by block the way a host drives it, for tests of the whole chain.
namespace chain
{
inline void set (VeldmereProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float get (VeldmereProcessor& p, const char* id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

// Every section and filter out: the chain is the direct path with nothing shaping the signal.
inline void bypassEverySection (VeldmereProcessor& p)
{
    for (auto* id : { "tubeBypass", "transBypass", "clipBypass", "hysteresisBypass", "lowShelfBypass", "highShelfBypass",
                      "lpfBypass", "hpfBypass" })
        set (p, id, 1.0f);
}

inline void pumpMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

struct Rig
{
    explicit Rig (double rate = 48000.0, int block = 512, int oversample = 0, bool plain = true)
        : sampleRate (rate), blockSize (block)
    {
        processor = std::make_unique<VeldmereProcessor>();
        if (plain)
            bypassEverySection (*processor);
        set (*processor, "oversample", (float) oversample);
        prepare();
    }

    void prepare()
    {
        processor->setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor->prepareToPlay (sampleRate, blockSize);
    }

    // Processes `blocks` blocks of the signal s(n) (same on both channels), returning them.
    template <typename T = float>
    juce::AudioBuffer<T> run (int blocks, const std::function<double (long)>& s, int length = -1)
    {
        const int n = length > 0 ? length : blockSize;
        juce::AudioBuffer<T> out (2, blocks * n);
        out.clear();
        juce::MidiBuffer midi;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<T> block (2, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, (T) s (position + i));
            processor->processBlock (block, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    out.setSample (c, b * n + i, block.getReadPointer (c)[i]);
            position += n;
        }
        return out;
    }

    double sampleRate;
    int blockSize;
    long position = 0;
    std::unique_ptr<VeldmereProcessor> processor;
};

inline std::function<double (long)> sine (double frequency, double rate, double amplitude = 1.0)
{
    return [=] (long n) { return amplitude * std::sin (juce::MathConstants<double>::twoPi * frequency * (double) n / rate); };
}

inline std::function<double (long)> constant (double value)
{
    return [=] (long) { return value; };
}
} // namespace chain
