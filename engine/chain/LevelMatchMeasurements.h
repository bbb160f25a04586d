#pragma once

#include "../PublishedLevels.h"
#include "../EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

// "Compensate Gain" and "AUTO LEVEL": three-second measurements on the audio thread whose results
// reach the parameters on the message thread through posted closures. A closure touches the
// parameter tree only while the shared alive flag reads true.
class LevelMatchMeasurements
{
public:
    LevelMatchMeasurements (juce::AudioProcessorValueTreeState& tree,
                            const EngineSettings& settings,
                            std::shared_ptr<std::atomic<bool>> aliveFlag,
                            PublishedLevels& levels);

    void prepare (double sampleRate);

    // Starts a measurement when its button is on and it is idle; returns a finished one to idle
    // once its button is off.
    void updateStates (bool loudnessMatchOn, bool compensateGainOn);

    // Both measurements of the raw input (before trim and polarity).
    template <typename SampleType>
    void measureInput (const juce::AudioBuffer<SampleType>& buffer, int numChannels);

    // The loudness measurement of the final output; posts the result when the time is up.
    template <typename SampleType>
    void measureOutput (const juce::AudioBuffer<SampleType>& buffer, int numChannels);

    int getCompensateState() const noexcept { return compensateState; }

    // Message-thread halves, public so their rules can be exercised directly.
    static void applyCompensateGainResult (juce::AudioProcessorValueTreeState& tree, const std::atomic<bool>& alive,
                                           float correction);
    static void applyLoudnessMatchResult (juce::AudioProcessorValueTreeState& tree, const std::atomic<bool>& alive,
                                          float delta);

private:
    using Filter = juce::dsp::IIR::Filter<double>;
    struct Weighting
    {
        std::array<Filter, 2> shelf, highPass;
        void reset();
        template <typename SampleType>
        double sumOfSquares (const juce::AudioBuffer<SampleType>& buffer, int numChannels);
    };

    template <typename SampleType>
    void measureCompensate (const juce::AudioBuffer<SampleType>& buffer, int numChannels);
    void post (void (*apply) (juce::AudioProcessorValueTreeState&, const std::atomic<bool>&, float), float value);

    juce::AudioProcessorValueTreeState& tree;
    const EngineSettings& settings;
    std::shared_ptr<std::atomic<bool>> aliveFlag;
    PublishedLevels& levels;

    double sampleRate = 44100.0;
    int compensateState = 0;
    int compensateSamplesLeft = 0;
    double compensateSum = 0.0;
    int compensateBlocks = 0;

    int loudnessSamplesLeft = 0;
    double loudnessInputSum = 0.0, loudnessOutputSum = 0.0;
    int loudnessSampleCount = 0;
    Weighting inputWeighting, outputWeighting;
};
