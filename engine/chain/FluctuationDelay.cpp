/*
 * Runs up to two channels through a fractional delay whose length drifts toward random targets
 * drawn once per period. While the drift is neither wanted nor running, follow feeds the lines at
 * a one-sample delay so they hold recent input when it starts. process glides the depth with
 * amountSmoother and, once a stop's glide reaches zero, crossfades to the undelayed input over one
 * block before going idle.
 */
#include "FluctuationDelay.h"

FluctuationDelay::FluctuationDelay()
{
    for (auto& r : random)
        r.setSeedRandomly();
}

void FluctuationDelay::prepare (double rate)
{
    // Depth scales with the rate; at 48000 Hz it is about 5.88 samples.
    depth = (float) rate * 0.0001225919f;
    sampleRate = rate;
    // At 48000 Hz the period is 60000 samples, 1.25 s.
    period = juce::jmax (1, (int) (rate / (double) 0.8f));
    // One-pole coefficient with a time constant of about 106 ms at any rate.
    smoothing = 1.0f - std::exp (-9.424778f / (float) rate);
    amountSmoother.reset (rate, 0.05);

    reset();
}

void FluctuationDelay::reset()
{
    for (auto& line : delayLines)
        line.reset();
    current.fill (0.0f);
    target.fill (0.0f);
    countdown.fill (0);
    amountSmoother.setCurrentAndTargetValue (0.0f);
    running = false;
}

template <typename SampleType>
void FluctuationDelay::follow (const juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        auto& line = delayLines[(size_t) c];
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            line.pushSample ((float) data[i]);
            line.popSample (1.0f);
        }
    }
}

template <typename SampleType>
void FluctuationDelay::process (juce::AudioBuffer<SampleType>& buffer, int numChannels, float amountSetting, bool wanted)
{
    if (! wanted && ! running)
    {
        follow (buffer, numChannels);
        return;
    }

    const int n = buffer.getNumSamples();
    // The 0..10 setting becomes a 0..1 share of the depth.
    amountSmoother.setTargetValue (wanted ? amountSetting * 0.1f * depth : 0.0f);
    // True only when the amount had already glided to zero, so the crossfade never overlaps the
    // glide.
    const bool fadeOut = ! wanted && ! amountSmoother.isSmoothing();

    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        auto& line = delayLines[(size_t) c];
        // A copy, so both channels read the same ramp; the shared smoother advances once below.
        auto amount = amountSmoother; // each channel follows the same glide
        for (int i = 0; i < n; ++i)
        {
            // Countdowns start at zero after reset, so the first sample draws a target at once.
            if (--countdown[(size_t) c] < 1)
            {
                target[(size_t) c] = random[(size_t) c].nextFloat();
                countdown[(size_t) c] = period;
            }
            current[(size_t) c] += (target[(size_t) c] - current[(size_t) c]) * smoothing;

            line.pushSample ((float) data[i]);
            float y = line.popSample (1.0f + amount.getNextValue() * current[(size_t) c]);
            if (fadeOut)
                y += ((float) data[i] - y) * (float) (i + 1) / (float) n;
            data[i] = std::abs (y) < 1.0e-15f ? SampleType (0) : (SampleType) y;
        }
    }
    amountSmoother.skip (n);
    // After a fade the next unwanted block only follows.
    running = ! fadeOut;
}

template void FluctuationDelay::process<float> (juce::AudioBuffer<float>&, int, float, bool);
template void FluctuationDelay::process<double> (juce::AudioBuffer<double>&, int, float, bool);
