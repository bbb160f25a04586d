#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** A whole-sample delay per channel for the chain's latency lines (dry path, bypass, direct path,
    latency pad). Gives what juce::dsp::DelayLine gives at a whole-sample delay, where its linear
    interpolation adds nothing, without the two divisions per sample of its ring arithmetic.
    The delay can change while running; the stored samples stay. */
template <typename SampleType>
class SampleDelay
{
public:
    explicit SampleDelay (int maximumDelay) : maxDelay (juce::jmax (0, maximumDelay)) {}

    /** Allocates; the lines start silent. */
    void prepare (int numChannels)
    {
        buffer.setSize (juce::jmax (1, numChannels), maxDelay + 1);
        writeIndex.assign ((size_t) buffer.getNumChannels(), 0);
        reset();
    }

    void setDelay (int newDelay) noexcept { delay = juce::jlimit (0, maxDelay, newDelay); }
    int getDelay() const noexcept { return delay; }

    void reset() noexcept
    {
        buffer.clear();
        std::fill (writeIndex.begin(), writeIndex.end(), 0);
    }

    /** Stores x on `channel` and returns the sample stored `delay` calls before (x itself at 0). */
    SampleType process (int channel, SampleType x) noexcept
    {
        const auto size = buffer.getNumSamples();
        auto* data = buffer.getWritePointer (channel);
        auto& w = writeIndex[(size_t) channel];
        data[w] = x;
        auto r = w - delay;
        if (r < 0)
            r += size;
        w = w + 1 == size ? 0 : w + 1;
        return data[r];
    }

private:
    int maxDelay = 0, delay = 0;
    juce::AudioBuffer<SampleType> buffer;
    std::vector<int> writeIndex;
};
