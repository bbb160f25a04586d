#pragma once

#include "LagrangeDelay.h"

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
    // wanted: whether the chain runs the drift in this block. The depth glides to a new amount;
    // when the drift stops being wanted it glides back to its one-sample base and then fades over
    // one block into the undelayed signal, and while it rests the lines keep being fed, so that
    // neither starting nor stopping it clicks.
    template <typename SampleType>
    void process (juce::AudioBuffer<SampleType>& buffer, int numChannels, float amount, bool wanted = true);

    double getSampleRate() const noexcept { return sampleRate; }
    int getPeriod() const noexcept { return period; }
    float getDepth() const noexcept { return depth; }

private:
    template <typename SampleType>
    void follow (const juce::AudioBuffer<SampleType>& buffer, int numChannels);

    using Line = LagrangeDelay<128>;

    double sampleRate = 44100.0;
    std::array<Line, 2> delayLines;
    std::array<juce::Random, 2> random;
    std::array<float, 2> current {}, target {};
    std::array<int, 2> countdown {};
    float smoothing = 0.0f;
    juce::SmoothedValue<float> amountSmoother;
    bool running = false;
    int period = 0;
    float depth = 0.0f;
};
