#pragma once

#include "analog/AnalogStage.h"
#include "chain/ChainFilters.h"
#include "EngineParameters.h"
#include "chain/FluctuationDelay.h"
#include "chain/LevelMatchMeasurements.h"
#include "models/ModelBank.h"
#include "chain/OversampledStageDesign.h"
#include "chain/OversamplerFactory.h"
#include "PublishedLevels.h"
#include "chain/SampleDelay.h"
#include "chain/SwitchTransitions.h"
#include "EngineSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

// Everything the chain keeps per sample type: the float and the double chain share all other state.
template <typename SampleType>
struct SampleTypedState
{
    using Delay = SampleDelay<SampleType>;

    std::unique_ptr<HalfBandOversampler<SampleType>> oversampler;
    Delay bypassDelay { 8192 }, directDelay { 8192 }, dryDelay { 8192 }, latencyPadDelay { 64 };
    juce::AudioBuffer<SampleType> dryBuffer;
};

// The signal engine: everything that renders audio, owned by the processor as one member.
// It reaches the processor only through what it is given here, never through the processor class.
class VeldmereEngine
{
public:
    VeldmereEngine (juce::AudioProcessor& host,
                    juce::AudioProcessorValueTreeState& tree,
                    const EngineSettings& settings,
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

    // Low-pass corner for a rate, from the current "LPF Scale" choice.
    double getLpfCutoff (double sampleRate) const;

    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    int getOversamplingPower() const noexcept { return oversamplingPower; }
    double getOversampledRate() const noexcept { return oversampledRate; }
    int getMaxLatency() const noexcept { return maxLatency; }
    int getLatencyPad() const noexcept { return latencyPad; }
    const CorrectionFilterDesign& getCorrectionDesign() const noexcept { return correction; }

    EngineParameters params;
    PublishedLevels levels;
    ModelBank modelBank;
    ChainFilters filters;
    std::atomic<int> maxOversamplingPower { 2 };

private:
    // The block's parameter snapshot.
    struct BlockSettings
    {
        bool polarity, tubeActive, transActive, clipOn, lowShelfOn, highShelfOn, lpfOn, hpfOn, delta;
        float inTrimDb, outTrimDb, wetShare;
    };

    template <typename SampleType>
    SampleTypedState<SampleType>& stateFor() noexcept;

    template <typename SampleType>
    void processChain (juce::AudioBuffer<SampleType>& buffer);

    template <typename SampleType>
    int arrangeChannels (juce::AudioBuffer<SampleType>& buffer);
    template <typename SampleType>
    bool handleBypass (juce::AudioBuffer<SampleType>& buffer, int numChannels);
    template <typename SampleType>
    bool rebuildIfNeeded (juce::AudioBuffer<SampleType>& buffer);
    BlockSettings takeSnapshot() const;
    template <typename SampleType>
    void applyInputGain (juce::AudioBuffer<SampleType>& buffer, int numChannels, bool polarity);
    template <typename SampleType>
    void meter (const juce::AudioBuffer<SampleType>& buffer, int numChannels, double* meanSquare,
                std::atomic<float>* rms, std::atomic<float>* peak);
    template <typename SampleType>
    void copyDry (const juce::AudioBuffer<SampleType>& buffer, int numChannels);
    template <typename SampleType>
    void runAnalogPath (juce::AudioBuffer<SampleType>& buffer, int numChannels, float outGain, float tubeAmount,
                        float transAmount);
    template <typename SampleType>
    void runDirectPath (juce::AudioBuffer<SampleType>& buffer, int numChannels, float outGain);
    template <typename SampleType>
    void mix (juce::AudioBuffer<SampleType>& buffer, int numChannels, const BlockSettings& s);
    bool fluctuationRuns() const;

    // Stateful parts that leaving bypass (and recovering from a non-finite signal) starts clean.
    void resetAfterBypass();
    // A stage can be active only when its 32-unit models, the last fallback of every mode, loaded.
    bool tubeModelsReady() const { return modelBank.lstmTube32.loaded; }
    bool transModelsReady() const { return modelBank.lstmTrans32.loaded; }

    void rebuildOversampling (int power, int blockLength);
    void applyLatency (int power);
    template <typename SampleType>
    void setDelays (SampleTypedState<SampleType>& st, int latency);

    // Non-finite samples: what reaches the chain is silenced; anything non-finite the chain itself
    // produced resets the state it passed through.
    template <typename SampleType>
    static void silenceNonFinite (juce::AudioBuffer<SampleType>& buffer, int numChannels);
    template <typename SampleType>
    bool recoverFromNonFinite (juce::AudioBuffer<SampleType>& buffer, int numChannels);
    void resetSignalState();

    void updateCpuLoad (double elapsedSeconds, int numSamples);

    juce::AudioProcessor& host;
    juce::AudioProcessorValueTreeState& tree;
    const EngineSettings& settings;
    std::shared_ptr<std::atomic<bool>> aliveFlag;

    int maxBlockSize = 512;
    bool prepared = false;
    double sampleRate = 44100.0;
    int oversamplingPower = 0;
    double oversampledRate = 44100.0;
    int maxLatency = 0;
    int latencyPad = 0;
    CorrectionFilterDesign correction;

    SampleTypedState<float> floatState;
    SampleTypedState<double> doubleState;

    bool wasBypassed = true;
    SwitchTransitions transitions;
    LevelMatchMeasurements measurements;
    FluctuationDelay fluctuation;
    AnalogStage analogStage;

    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Multiplicative> inputGainSmoother { 1.0 };
    juce::SmoothedValue<float> dryWetSmoother { 1.0f }, outputGainSmoother { 1.0f }, dryGainSmoother { 1.0f };
    double meterCoefficient = 0.0;
    double inputMeanSquare[2] {}, outputMeanSquare[2] {};
    bool dryCopyMade = false;

    JUCE_DECLARE_NON_COPYABLE (VeldmereEngine)
};
