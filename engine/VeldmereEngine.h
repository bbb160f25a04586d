#pragma once

#include "EngineParameters.h"
#include "PublishedLevels.h"
#include "../processor/PluginSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

// The signal engine: everything that renders audio, owned by the processor as one member.
// It reaches the processor only through what it is given here, never through the processor class.
class VeldmereEngine
{
public:
    VeldmereEngine (juce::AudioProcessor& host,
                    juce::AudioProcessorValueTreeState& tree,
                    const PluginSettings& settings,
                    std::shared_ptr<std::atomic<bool>> aliveFlag);

    // Takes the raw-value pointers; called once the parameter tree is complete.
    void bindParameters();

    void prepare (double sampleRate, int samplesPerBlock);
    void release();

    // Runs the chain over a host block of any length, in sub-blocks no longer than the prepared
    // maximum, then updates the smoothed CPU load.
    template <typename SampleType>
    void processInSubBlocks (juce::AudioBuffer<SampleType>& buffer);

    double getTailLengthSeconds() const;

    int getMaxBlockSize() const noexcept { return maxBlockSize; }

    EngineParameters params;
    PublishedLevels levels;

private:
    template <typename SampleType>
    void processChain (juce::AudioBuffer<SampleType>& buffer);

    void updateCpuLoad (double elapsedSeconds, int numSamples);

    juce::AudioProcessor& host;
    juce::AudioProcessorValueTreeState& tree;
    const PluginSettings& settings;
    std::shared_ptr<std::atomic<bool>> aliveFlag;

    int maxBlockSize = 512;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;

    JUCE_DECLARE_NON_COPYABLE (VeldmereEngine)
};
