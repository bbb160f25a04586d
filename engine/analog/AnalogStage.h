#pragma once

#include "AlignmentDelay.h"
#include "BiquadSection.h"
#include "ClipperShape.h"
#include "CorrectionFilter.h"
#include "../EngineParameters.h"
#include "HysteresisBandTracker.h"
#include "../PublishedLevels.h"
#include "ShelvingEq.h"
#include "StageCurves.h"
#include "StageModels.h"
#include "../EngineSettings.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** The oversampled analog stage: tube stage with the expansion term, shelves before the
    transformer, transformer stage, hysteresis with bloom, shelves after it, the soft clipper in
    one of three slots around the high-pass filter and the output gain, and a final alignment.

    Every section with an anti-aliased path (tube, transformer, clipper) keeps the same delay of
    half the correction filter's length whichever path runs, so the engine latency never depends
    on the model mode or on which sections are on. */
class AnalogStage
{
public:
    using HighPassPair = BiquadSection<double>[2];

    AnalogStage (const EngineParameters& params, const EngineSettings& settings,
                 const StageCurves& curves, PublishedLevels& levels);

    /** The neural models behind the non-static paths; without them only the static curves run. */
    void setNeuralModels (StageModels* models) noexcept { neuralModels = models; }

    /** Preparation: sizes and resets everything; smoothed values start at rest (amounts 0,
        output gain 1, clipper at its resting shape). */
    void prepare (double newOversampledRate, int newOversamplingPower, const CorrectionFilterDesign& newDesign,
                  int numChannels, int maxOversampledBlock);

    /** A change of oversampling factor while audio runs: as prepare, but every smoothed value
        jumps to its current target instead. */
    void rebuild (double newOversampledRate, int newOversamplingPower, const CorrectionFilterDesign& newDesign,
                  int maxOversampledBlock);

    /** Leaving the main bypass: shelf states, anti-aliasing memories, correction histories and
        the tube and transformer alignment delays start clean. */
    void resetAfterBypass() noexcept;

    /** Moving the clipper to or from the post-output slot, or bypassing it: its anti-aliasing
        memories and its bypass delay start clean. */
    void resetClipperMemories() noexcept;

    /** Brings every smoothed value to rest without a ramp while the stage does not run. */
    void restSmoothers (float tubeAmount, float transAmount, float outputGain) noexcept;

    /** Processes the upsampled block in place. `highPass` are the chain's two high-pass filters
        designed at the oversampled rate; `offline` is the host's non-realtime flag. */
    template <typename SampleType>
    void process (juce::dsp::AudioBlock<SampleType> block, SampleType outputGain, float tubeAmount,
                  float transAmount, bool offline, HighPassPair& highPass) noexcept;

private:
    struct BlockSettings;
    struct ChannelState
    {
        AlignmentDelay<double, 32> tubeAlign, transAlign, clipBypassAlign;
        AlignmentDelay<double, 8> finalAlign;
        float tubeCurvePrevInput = 0.0f, transCurvePrevInput = 0.0f;
        StaticCurveSet::AdaaMemory tubeCurveMemory, transCurveMemory;
        double clipReduction = 0.0;

        void reset() noexcept;
    };

    void configure (double newOversampledRate, int newOversamplingPower, const CorrectionFilterDesign& newDesign,
                    int maxOversampledBlock);
    void setRampLengths() noexcept;

    BlockSettings readBlockSettings (float tubeAmount, float transAmount) noexcept;
    void chooseModels (BlockSettings& s, bool offline) noexcept;
    void setTargets (const BlockSettings& s, float tubeAmount, float transAmount, float outputGain) noexcept;

    template <typename SampleType>
    void processTubeStage (juce::dsp::AudioBlock<SampleType>& block, int numChannels, const BlockSettings& s) noexcept;
    double tubeSample (double x, int channel, int sample, float amount, float expansion, const BlockSettings& s) noexcept;
    double blendNeuralTube (double x, StageModels::TubeOutput out, int channel, float amount, float expansion,
                            const BlockSettings& s) noexcept;
    float staticTubeCurve (float x, int channel, float expansion, const BlockSettings& s) noexcept;
    template <typename SampleType>
    void correctedTubeFrame (double (&x)[2], int numChannels, float amount, float expansion, const BlockSettings& s) noexcept;
    double expansionTerm (float v, float expansion) const noexcept;
    // The tube stage's linear histories of both channels into (or out of) mid/side form, so that
    // switching the stage between left/right and mid/side continues the waveform.
    template <typename SampleType>
    void convertTubeHistories (bool toMidSide) noexcept;

    template <typename SampleType>
    bool tubeRunAhead (juce::dsp::AudioBlock<SampleType>& block, bool network, bool midSideWanted, const BlockSettings& s) noexcept;
    // Pointers to the block's samples from `begin` in single precision (a copy in the double entry).
    template <typename SampleType>
    void floatInputs (juce::dsp::AudioBlock<SampleType>& block, int begin, int count, const float* (&x)[2]) noexcept;
    // A float copy of the block, encoded to mid/side where the expansion will ask for it.
    template <typename SampleType>
    void encodedInputs (juce::dsp::AudioBlock<SampleType>& block, bool midSideWanted, const float* (&x)[2]) noexcept;

    template <typename SampleType>
    void processPreShelves (juce::dsp::AudioBlock<SampleType>& block, int numChannels, const BlockSettings& s) noexcept;

    template <typename SampleType>
    void runNetwork (juce::dsp::AudioBlock<SampleType>& block, int numChannels, bool tube, const BlockSettings& s) noexcept;

    template <typename SampleType>
    void processLaterSections (juce::dsp::AudioBlock<SampleType>& block, int numChannels, const BlockSettings& s,
                               HighPassPair& highPass) noexcept;

    struct Span
    {
        int begin = 0, end = 0; // sample range of the block; sectionBuffer holds it from index 0
    };
    template <typename SampleType>
    void transformerPass (juce::dsp::AudioBlock<SampleType>& block, int numChannels, const BlockSettings& s, Span span) noexcept;
    template <typename SampleType>
    bool neuralTransformerRun (juce::dsp::AudioBlock<SampleType>& block, const BlockSettings& s, Span span) noexcept;
    void hysteresisPass (int numChannels, const BlockSettings& s, Span span) noexcept;
    void postShelvesPass (int numChannels, const BlockSettings& s, Span span) noexcept;
    template <typename SampleType>
    void outputPass (juce::dsp::AudioBlock<SampleType>& block, int numChannels, const BlockSettings& s, Span span,
                     HighPassPair& highPass) noexcept;
    double transformerSample (double x, int channel, int sample, float amount, const BlockSettings& s) noexcept;
    double blendNeuralTransformer (double x, float modelResult, int channel, float amount, const BlockSettings& s) noexcept;
    template <typename SampleType>
    void correctedTransformerFrame (double (&x)[2], int numChannels, float amount, const BlockSettings& s) noexcept;
    template <typename SampleType>
    void clipFrame (double (&x)[2], int numChannels, bool postOutputSlot, const ClipperShapeValues& shape) noexcept;

    void publishClipReduction (int numChannels) noexcept;

    // The correction filters of the four shaping sections, each taking both channels at once,
    // in the precision of the chain that runs.
    template <typename SampleType>
    struct Corrections
    {
        StereoCorrectionFilter<SampleType> tube, trans, clip, clipPost;
        typename StereoCorrectionFilter<SampleType>::Coefficients coefficients;

        template <typename Function>
        void forEach (Function f) noexcept { f (tube); f (trans); f (clip); f (clipPost); }
    };

    template <typename SampleType>
    Corrections<SampleType>& corrections() noexcept;
    void resetCorrections() noexcept;
    // A chain that switches precision without a new preparation carries its histories over.
    template <typename SampleType>
    void followPrecision() noexcept;

    const EngineParameters& params;
    const EngineSettings& settings;
    const StageCurves& curves;
    PublishedLevels& levels;
    StageModels* neuralModels = nullptr;

    double oversampledRate = 44100.0;
    int oversamplingPower = 0;
    CorrectionFilterDesign design;

    juce::SmoothedValue<float> tubeAmountSmoother, transAmountSmoother, expansionSmoother,
                               hysteresisSmoother, stageOutputGainSmoother { 1.0f };
    ClipperShape clipperShape;
    ClipperSlotState clipSlot, clipPostSlot;
    ChannelState channels[2];
    Corrections<float> singleCorrections;
    Corrections<double> doubleCorrections;
    bool correctionsInDouble = false; // the precision the last block ran in
    bool tubeHistoriesMidSide = false;

    HysteresisBandTracker hysteresis;
    ShelvingEq shelves;

    // The models' float inputs (a copy of the block in the double entry, the tube's inputs) and
    // the recurrent models' results of a block or span.
    juce::AudioBuffer<float> networkInput, modelOutput;
    // The later sections' samples between one section's pass and the next.
    juce::AudioBuffer<double> sectionBuffer { 2, 64 };
    StageModels::Choice choice;
};
