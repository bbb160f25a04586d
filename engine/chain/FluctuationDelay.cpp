#include "FluctuationDelay.h"

FluctuationDelay::FluctuationDelay()
{
    for (auto& r : random)
        r.setSeedRandomly();
}

void FluctuationDelay::prepare (double rate)
{
    depth = (float) rate * 0.0001225919f;
    sampleRate = rate;
    period = juce::jmax (1, (int) (rate / (double) 0.8f));
    smoothing = 1.0f - std::exp (-9.424778f / (float) rate);

    for (auto& line : delayLines)
    {
        line.prepare ({ rate, 512, 1 });
        line.setMaximumDelayInSamples (128);
    }
    reset();
}

void FluctuationDelay::reset()
{
    for (auto& line : delayLines)
        line.reset();
    current.fill (0.0f);
    target.fill (0.0f);
    countdown.fill (0);
}

template <typename SampleType>
void FluctuationDelay::process (juce::AudioBuffer<SampleType>& buffer, int numChannels, float amountSetting)
{
    const float amount = amountSetting * 0.1f * depth;

    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        auto& line = delayLines[(size_t) c];
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            if (--countdown[(size_t) c] < 1)
            {
                target[(size_t) c] = random[(size_t) c].nextFloat();
                countdown[(size_t) c] = period;
            }
            current[(size_t) c] += (target[(size_t) c] - current[(size_t) c]) * smoothing;

            line.pushSample (0, (float) data[i]);
            const float y = line.popSample (0, 1.0f + amount * current[(size_t) c]);
            data[i] = std::abs (y) < 1.0e-15f ? SampleType (0) : (SampleType) y;
        }
    }
}

template void FluctuationDelay::process<float> (juce::AudioBuffer<float>&, int, float);
template void FluctuationDelay::process<double> (juce::AudioBuffer<double>&, int, float);
