#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

// The slow random timing drift of analog circuitry: each channel runs through a short delay that
// wanders smoothly between 1 and 1 + depth samples, with a new random target about every 1.25 s.
class FluctuationDelay
{
public:
    FluctuationDelay();

    void prepare (double sampleRate);
    void reset();

    // amount: the "Amplitude LFO" value, 0..10. Runs on the first numChannels (at most 2) channels.
    template <typename SampleType>
    void process (juce::AudioBuffer<SampleType>& buffer, int numChannels, float amount);

    double getSampleRate() const noexcept { return sampleRate; }
    int getPeriod() const noexcept { return period; }
    float getDepth() const noexcept { return depth; }

private:
    using Line = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;

    double sampleRate = 44100.0;
    std::array<Line, 2> delayLines { Line (128), Line (128) };
    std::array<juce::Random, 2> random;
    std::array<float, 2> current {}, target {};
    std::array<int, 2> countdown {};
    float smoothing = 0.0f;
    int period = 0;
    float depth = 0.0f;
};
