/*
 * Runs an oversampled block through the analog chain in place: a tube section, shelves placed
 * before the transformer, a transformer section, hysteresis, shelves placed after it, then
 * clipper, high-pass and output gain, ending in a final alignment delay. Each call to process
 * reads the parameters into a BlockSettings snapshot, sets smoother targets, picks static curves
 * or neural models, runs the tube stage over the whole block, then runs the later sections span by
 * span through the double-precision sectionBuffer. Per-channel histories live in channels, and the
 * correction filters are kept in a float set and a double set. prepare (or rebuild) must run
 * before process, because they size the scratch buffers and set the coefficients.
 */
#include "AnalogStage.h"

#include <cmath>

namespace
{
    // Amounts at or below this count as off. For example, a tube amount target of 0.0005 with its
    // smoother already at 0 leaves the tube stage disengaged.
    constexpr float engagedThreshold = 0.001f;
    // The linear gain of +2 dB (10^(2/20)). It becomes refScale when the reference level setting
    // is 1; otherwise refScale stays at 1.
    constexpr float plusTwoDb = 1.2589254f;

    // Thin wrappers so that parameter reads below stay short; on and value only forward to
    // EngineParameters.
    bool on (EngineParameters::Value v) noexcept { return EngineParameters::isOn (v); }
    float value (EngineParameters::Value v) noexcept { return EngineParameters::read (v); }
}

// The per-call snapshot that every section reads. It is built by readBlockSettings and then
// narrowed by chooseModels, so the sections never re-read parameters mid-block.
struct AnalogStage::BlockSettings
{
    int numChannels = 0;
    bool aligned = false; // 2x and 4x: correction filters and half-length delays
    double bloom = 0.0;
    float drive = 0.0f, tolerance = 0.0f, expansion = 0.0f, refScale = 1.0f;
    StaticCurveSet::CurvePair tubePair, transPair; // the curves at drive and tolerance
    bool patternB = false, expansionMidSide = false;
    int expansionChannel = 0;
    bool tubeEngaged = false, transEngaged = false;
    // Scales neural transformer output. It is interpolated from the pattern's gain table at the
    // current tolerance.
    float transGainNorm = 1.0f;
    bool hpfOn = false, postOutput = false, postHpf = false;
    float hyst = 0.0f;
    bool hystActive = false;
    // The hysteresis sub low-pass choice, rounded from the parameter to the nearest integer.
    int subLpf = 0;
    bool clipBypassed = true, lowShelfOn = false, highShelfOn = false, lowShelfPre = false, highShelfPre = false;
    bool neural = false; // the stages run neural models rather than static curves
};

// Keeps references only, so the parameters, settings, curves and published levels must outlive the
// stage.
AnalogStage::AnalogStage (const EngineParameters& p, const EngineSettings& s, const StageCurves& c, PublishedLevels& l)
    : params (p), settings (s), curves (c), levels (l)
{
}

//==============================================================================
void AnalogStage::ChannelState::reset() noexcept
{
    // Clears every per-channel history, including the final alignment delay and the curve memories
    // that resetAfterBypass leaves alone.
    tubeAlign.reset();
    transAlign.reset();
    clipBypassAlign.reset();
    finalAlign.reset();
    tubeCurvePrevInput = transCurvePrevInput = 0.0f;
    tubeCurveMemory = transCurveMemory = {};
}

// Every ramp lasts 5 ms at the oversampled rate. For example, 48 kHz at 4x gives 192000 × 0.005 =
// 960 steps, and 44.1 kHz at 1x gives 220 steps.
void AnalogStage::setRampLengths() noexcept
{
    const auto steps = (int) std::floor (0.005 * oversampledRate);

    // Resetting a smoother to a new step count keeps its target and lands on it, so a rate change
    // does not leave a ramp halfway.
    for (auto* s : { &tubeAmountSmoother, &transAmountSmoother, &expansionSmoother, &hysteresisSmoother, &stageOutputGainSmoother })
        s->reset (steps);

    clipperShape.setRampLength (steps);
}

// The common part of prepare and rebuild: stores the rate, oversampling power and design, sizes
// the scratch buffers, sets ramps and filter coefficients, and clears all filter and channel
// histories.
void AnalogStage::configure (double newOversampledRate, int newOversamplingPower, const CorrectionFilterDesign& newDesign,
                             int maxOversampledBlock)
{
    oversampledRate = newOversampledRate;
    oversamplingPower = newOversamplingPower;
    design = newDesign;
    // jmax keeps at least one sample, so a zero maximum block still yields valid buffers.
    // networkInput holds float copies of two channels for the models.
    networkInput.setSize (2, juce::jmax (1, maxOversampledBlock));
    // Four channels: tube outputs y in 0 and 1, and the companion values v in 2 and 3. The
    // transformer run only writes 0 and 1.
    modelOutput.setSize (4, juce::jmax (1, maxOversampledBlock));
    // Its length also sets the span size that processLaterSections walks in.
    sectionBuffer.setSize (2, juce::jmax (1, maxOversampledBlock));

    setRampLengths();
    shelves.prepare (oversampledRate);
    clipSlot.reset();
    clipPostSlot.reset();
    // Both precisions get coefficients from the same design, so switching sample type later only
    // needs the histories copied.
    singleCorrections.coefficients = StereoCorrectionFilter<float>::Coefficients::of (design);
    doubleCorrections.coefficients = StereoCorrectionFilter<double>::Coefficients::of (design);
    // Histories are cleared after a coefficient change, because old filter state does not belong
    // to the new design.
    resetCorrections();

    for (auto& c : channels)
        c.reset();
}

// Chooses the correction set that matches the block's sample type; the four filters of one set
// share its coefficients.
template <>
AnalogStage::Corrections<float>& AnalogStage::corrections<float>() noexcept { return singleCorrections; }

template <>
AnalogStage::Corrections<double>& AnalogStage::corrections<double>() noexcept { return doubleCorrections; }

void AnalogStage::resetCorrections() noexcept
{
    singleCorrections.forEach ([] (auto& f) { f.reset(); });
    doubleCorrections.forEach ([] (auto& f) { f.reset(); });
}

// Only the set of the last processed sample type holds live histories. When the type changes
// between calls, the tube, transformer and both clip filters are copied across, so filtering
// continues rather than restarting. Coefficients are not copied, because configure already set
// them in both sets.
template <typename SampleType>
void AnalogStage::followPrecision() noexcept
{
    constexpr auto inDouble = std::is_same_v<SampleType, double>;

    // The usual case, with the same precision as last time, costs only this comparison.
    if (correctionsInDouble == inDouble)
        return;

    auto& to = corrections<SampleType>();
    auto& from = corrections<std::conditional_t<inDouble, float, double>>();
    to.tube.copyFrom (from.tube);
    to.trans.copyFrom (from.trans);
    to.clip.copyFrom (from.clip);
    to.clipPost.copyFrom (from.clipPost);
    correctionsInDouble = inDouble;
}

// A full start. After configure, the effect amounts, expansion and hysteresis rest at 0 and the
// output gain at unity, so the first block ramps in from no effect. The hysteresis tracker is
// sized for the given channel count.
void AnalogStage::prepare (double newOversampledRate, int newOversamplingPower, const CorrectionFilterDesign& newDesign,
                           int numChannels, int maxOversampledBlock)
{
    configure (newOversampledRate, newOversamplingPower, newDesign, maxOversampledBlock);

    for (auto* s : { &tubeAmountSmoother, &transAmountSmoother, &expansionSmoother, &hysteresisSmoother })
        s->setCurrentAndTargetValue (0.0f);

    stageOutputGainSmoother.setCurrentAndTargetValue (1.0f);
    clipperShape.setCurrentAndTargets (ClipperShape::restingValues());

    hysteresis.prepare (oversampledRate, numChannels);
}

void AnalogStage::rebuild (double newOversampledRate, int newOversamplingPower, const CorrectionFilterDesign& newDesign,
                           int maxOversampledBlock)
{
    // reset() on a smoothed value keeps its target and lands on it.
    configure (newOversampledRate, newOversamplingPower, newDesign, maxOversampledBlock);
    // Keeps the channel count the tracker already had, since rebuild is not given one.
    hysteresis.prepare (oversampledRate, hysteresis.getNumChannels());
}

// Clears the shelves, both clipper slots, the correction filters and the tube and transformer
// delays with their previous inputs. The clip-bypass and final alignment delays and the curve
// memories keep their contents.
void AnalogStage::resetAfterBypass() noexcept
{
    shelves.reset();

    for (auto* slot : { &clipSlot, &clipPostSlot })
        slot->reset();

    resetCorrections();

    for (auto& c : channels)
    {
        c.tubeAlign.reset();
        c.transAlign.reset();
        c.tubeCurvePrevInput = c.transCurvePrevInput = 0.0f;
    }
}

// Clears only the clippers' previous inputs and the clip-bypass delay. Both slots and both
// channels are cleared whatever the block's channel count.
void AnalogStage::resetClipperMemories() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        clipSlot.previousInput[ch] = clipPostSlot.previousInput[ch] = 0.0;
        channels[ch].clipBypassAlign.reset();
    }
}

// Jumps every smoother to a value with no ramp. Expansion and hysteresis are forced to 0, and the
// clipper shape returns to its resting values.
void AnalogStage::restSmoothers (float tubeAmount, float transAmount, float outputGain) noexcept
{
    tubeAmountSmoother.setCurrentAndTargetValue (tubeAmount);
    transAmountSmoother.setCurrentAndTargetValue (transAmount);
    expansionSmoother.setCurrentAndTargetValue (0.0f);
    hysteresisSmoother.setCurrentAndTargetValue (0.0f);
    stageOutputGainSmoother.setCurrentAndTargetValue (outputGain);
    clipperShape.setCurrentAndTargets (ClipperShape::restingValues());
}

//==============================================================================
AnalogStage::BlockSettings AnalogStage::readBlockSettings (float tubeAmount, float transAmount) noexcept
{
    BlockSettings s;
    // Power 1 means 2x. From 2x up, the static curves use the previous-input path and correction
    // filters, and disengaged or bypassed sections pass through half-length delays.
    s.aligned = oversamplingPower >= 1;

    // Bloom and the hysteresis amount only apply when the output is fully wet: delta monitoring
    // off and dry/wet at 99.5 or more.
    const auto wetOnly = value (params.deltaMonitor) <= 0.5f && value (params.dryWet) >= 99.5f;
    const auto transBypassed = on (params.transBypass), hystBypassed = on (params.hysteresisBypass);

    // For example, a bloom parameter of 5 gives 0.5. Any bypass of transformer or hysteresis, a
    // muted bloom or a partly dry mix leaves it at 0.
    if (wetOnly && ! hystBypassed && ! transBypassed && ! settings.muteBloom.load())
        s.bloom = value (params.hysteresisBloom) / 10.0f;

    // Zero bloom also clears the tracker's bloom state, so turning bloom back on starts fresh.
    if (s.bloom <= 0.0)
        hysteresis.resetBloom();

    // Percent to a 0..1 fraction: a drive of 50 gives 0.5, and the same holds for tolerance.
    s.drive = value (params.tubeDrive) / 100.0f;
    s.tolerance = value (params.transTolerance) / 100.0f;
    s.patternB = on (params.transPattern);
    s.expansion = settings.muteExpansion.load() ? 0.0f : value (params.analogExpansion) / 100.0f;
    s.expansionMidSide = on (params.analogExpansionMS);
    // In mid/side the side signal is in channel 1 after encoding, so the expansion term goes
    // there; otherwise it goes to channel 0.
    s.expansionChannel = s.expansionMidSide ? 1 : 0;
    s.refScale = settings.refLevel.load() == 1 ? plusTwoDb : 1.0f;

    // Engaged if either the new target or the smoother's current value is above the threshold, so
    // a stage turned off keeps running until its ramp has reached zero.
    s.tubeEngaged = tubeAmount > engagedThreshold || tubeAmountSmoother.getCurrentValue() > engagedThreshold;
    s.transEngaged = transAmount > engagedThreshold || transAmountSmoother.getCurrentValue() > engagedThreshold;
    s.tubePair = curves.tubeCurves.choosePair (s.drive);
    s.transPair = curves.transformerCurves (s.patternB).choosePair (s.tolerance);
    s.transGainNorm = interpolateCurveGain (curves.transformerCurves (s.patternB), curves.transformerGainTable (s.patternB), s.tolerance);

    // The high-pass runs when its bypass parameter reads below one half.
    s.hpfOn = value (params.hpfBypass) < 0.5f;
    s.postOutput = on (params.clipPostOutput);
    s.postHpf = on (params.clipperPos);

    s.hyst = (settings.muteHyst.load() || ! wetOnly) ? 0.0f : value (params.hysteresis) / 10.0f;
    // Hysteresis only runs while the transformer is engaged. It uses the flag before chooseModels
    // narrows it, because setTargets reads it first.
    s.hystActive = ! hystBypassed && s.transEngaged;
    s.subLpf = (int) (value (params.hystSubLPF) + 0.5f);

    s.clipBypassed = on (params.clipBypass);
    s.lowShelfOn = ! on (params.lowShelfBypass);
    s.highShelfOn = ! on (params.highShelfBypass);
    s.lowShelfPre = on (params.lowShelfPreTrans);
    s.highShelfPre = on (params.highShelfPreTrans);

    return s;
}

// Must follow readBlockSettings, because it narrows the engagement flags that the sections later
// read.
void AnalogStage::chooseModels (BlockSettings& s, bool offline) noexcept
{
    const auto staticMode = on (params.standardMode);
    const auto modelMode = (int) (value (params.modelMode) + 0.5f);

    // Without neural models, the choice carries the mode and the static flag unchanged, and both
    // network flags false.
    if (neuralModels != nullptr)
        choice = neuralModels->chooseModels (modelMode, staticMode, offline, settings.bounceModel.load(), s.tubeEngaged, s.transEngaged);
    else
        choice = { modelMode, staticMode, false, false };

    // Without neural models an engaged stage outside the static mode has nothing to run.
    s.neural = ! choice.staticMode && neuralModels != nullptr;
    // An engaged stage stays engaged only if something can run it. This clears it when static mode
    // is off and no neural models exist.
    s.tubeEngaged = s.tubeEngaged && (choice.staticMode || s.neural);
    s.transEngaged = s.transEngaged && (choice.staticMode || s.neural);
}

// Runs before chooseModels in process, so the hysteresis cutoff follows readBlockSettings' view of
// transformer engagement.
void AnalogStage::setTargets (const BlockSettings& s, float tubeAmount, float transAmount, float outputGain) noexcept
{
    tubeAmountSmoother.setTargetValue (tubeAmount);
    transAmountSmoother.setTargetValue (transAmount);
    expansionSmoother.setTargetValue (s.expansion);
    hysteresisSmoother.setTargetValue (s.hyst);

    // For example, hyst 0.5 gives (1 + 0.5) × 63.2 = 94.8, and hyst 0 gives 63.2.
    if (s.hystActive)
        hysteresis.setBandCutoff ((1.0f + s.hyst) * 63.2f);

    shelves.updateDesign (value (params.lowShelfGain), value (params.highShelfGain), oversampledRate);

    stageOutputGainSmoother.setTargetValue (outputGain);

    // The clipper targets are derived from the user controls plus the bias mode and mute settings;
    // ClipperShape then ramps toward them.
    ClipperControls controls;
    controls.ceiling = value (params.analogClipCeil);
    controls.driveDb = value (params.analogClipTone);
    controls.character = value (params.analogClipChar);
    controls.symmetry = value (params.clipSymmetry);
    controls.biasMode = settings.clipBiasMode.load();
    controls.muteCharacter = settings.muteClipCh.load();
    controls.muteSymmetry = settings.muteClipSym.load();
    clipperShape.setTargets (ClipperShape::targetsFor (controls));
}

//==============================================================================
template <typename SampleType>
void AnalogStage::process (juce::dsp::AudioBlock<SampleType> block, SampleType outputGain, float tubeAmount,
                           float transAmount, bool offline, HighPassPair& highPass) noexcept
{
    // At most two channels are processed; any further channels in the block are left untouched.
    const auto numChannels = (int) juce::jmin (block.getNumChannels(), (size_t) 2);

    // The order matters: settings, then targets, then model choice. Targets are set even for an
    // empty block, so the smoothers still follow parameter changes.
    auto s = readBlockSettings (tubeAmount, transAmount);
    s.numChannels = numChannels;
    setTargets (s, tubeAmount, transAmount, (float) outputGain);
    chooseModels (s, offline);

    // Reduction is cleared before the empty-block return, so nothing stale from an earlier call
    // remains.
    for (auto& c : channels)
        c.clipReduction = 0.0;

    if (numChannels == 0 || block.getNumSamples() == 0)
        return;

    // Must precede every correction filter call in the sections below.
    followPrecision<SampleType>();

    processTubeStage (block, numChannels, s);
    processPreShelves (block, numChannels, s);

    // The transformer network runs once over the whole block here, after the tube stage and
    // pre-shelves have written their results into it.
    if (choice.transformerNetwork && s.neural)
        runNetwork (block, numChannels, false, s);

    // The rest of the chain runs in spans, and the clip reduction is published only after all
    // spans.
    processLaterSections (block, numChannels, s, highPass);
    publishClipReduction (numChannels);
}

//==============================================================================
double AnalogStage::expansionTerm (float v, float expansion) const noexcept
{
    // For example, v = 1 and expansion 1 give 0.047 − 0.014 = 0.033, while v = −1 gives −0.061, so
    // the term is asymmetric.
    return (double) (expansion * (0.047f * v - 0.014f * v * v));
}

// Moves the stored tube histories between left/right and mid/side with the same arithmetic as the
// samples. This keeps the correction filter frames, alignment delay and previous inputs in the
// domain the next sample arrives in. For example, (1, 0.5) becomes (0.75, 0.25), and back again
// (1, 0.5).
template <typename SampleType>
void AnalogStage::convertTubeHistories (bool toMidSide) noexcept
{
    const auto convert = [toMidSide] (auto& a, auto& b)
    {
        using T = std::decay_t<decltype (a)>;
        // Both inputs are copied before either is overwritten, since each output needs both.
        const auto x = a, y = b;
        a = toMidSide ? T (0.5) * (x + y) : x + y;
        b = toMidSide ? T (0.5) * (x - y) : x - y;
    };
    auto &left = channels[0], &right = channels[1];
    corrections<SampleType>().tube.transformFrames (convert);
    AlignmentDelay<double, 32>::transformPairs (left.tubeAlign, right.tubeAlign, convert);
    convert (left.tubeCurvePrevInput, right.tubeCurvePrevInput);
    tubeHistoriesMidSide = toMidSide;
}

// The input is divided by refScale before the curve and the output multiplied back, so the curve
// always sees the level it was made for. From 2x up the previous-input path is used; at 1x a plain
// lookup.
inline float AnalogStage::staticTubeCurve (float x, int ch, float e, const BlockSettings& s) noexcept
{
    auto& c = channels[ch];
    const auto u = x / s.refScale;
    auto y = s.refScale * (s.aligned ? curves.tubeCurves.processAdaa (u, c.tubeCurvePrevInput, s.tubePair, c.tubeCurveMemory)
                                     : curves.tubeCurves.lookup (u, s.tubePair));

    // Only the aligned path keeps a previous input; at 1x none is stored.
    if (s.aligned)
        c.tubeCurvePrevInput = u;

    // The expansion input is normalised by the curve's factor and refScale, and only the chosen
    // channel receives the term.
    if (e > engagedThreshold && ch == s.expansionChannel)
        y += (float) expansionTerm (x / (curves.expansionDiffCurve.normFactorR * s.refScale), e);

    return y;
}

// The static curves above 1x: both channels through the correction filter together.
template <typename SampleType>
void AnalogStage::correctedTubeFrame (double (&x)[2], int numChannels, float a, float e, const BlockSettings& s) noexcept
{
    // Zero-initialised, so a mono block feeds 0 as the second channel of the stereo correction
    // filter.
    SampleType shaped[2] {};

    for (int ch = 0; ch < numChannels; ++ch)
        shaped[ch] = (SampleType) staticTubeCurve ((float) x[ch], ch, e, s);

    auto& filters = corrections<SampleType>();
    filters.tube.process (shaped[0], shaped[1], filters.coefficients);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // The dry signal is delayed by halfTaps to line up with the filtered wet signal before
        // blending.
        const auto dry = channels[ch].tubeAlign.process (x[ch], design.halfTaps);
        // For example, a = 0.25, dry 0.8 and shaped 0.4 give 0.8 × 0.75 + 0.25 × 0.4 = 0.7.
        x[ch] = dry * (1.0 - (double) a) + (double) a * (double) shaped[ch];
    }
}

// The paths without a correction filter, one channel at a time.
double AnalogStage::tubeSample (double x, int ch, int n, float a, float e, const BlockSettings& s) noexcept
{
    auto& c = channels[ch];
    const auto half = design.halfTaps;

    // A disengaged stage still passes through the delay from 2x up, so the latency stays the same
    // whether or not the tube runs.
    if (! s.tubeEngaged)
        return s.aligned ? c.tubeAlign.process (x, half) : x;

    const auto xf = (float) x;

    // Reached only at 1x, because the aligned static case goes through correctedTubeFrame, so no
    // delay is needed.
    if (! s.neural)
        return x * (1.0 - (double) a) + (double) a * (double) staticTubeCurve (xf, ch, e, s);

    return blendNeuralTube (x, neuralModels->tubeSample (choice, xf, ch, n, s.refScale, s.drive), ch, a, e, s);
}

double AnalogStage::blendNeuralTube (double x, StageModels::TubeOutput out, int ch, float a, float e, const BlockSettings& s) noexcept
{
    auto y = out.y;

    if (e > engagedThreshold && ch == s.expansionChannel)
        y += (float) expansionTerm (out.v, e);

    const auto blended = x * (1.0 - (double) a) + (double) a * (double) y;
    // Neural output is delayed by halfTaps from 2x up, matching the latency of the static
    // corrected path.
    return s.aligned ? channels[ch].tubeAlign.process (blended, design.halfTaps) : blended;
}

template <typename SampleType>
void AnalogStage::processTubeStage (juce::dsp::AudioBlock<SampleType>& block, int numChannels, const BlockSettings& s) noexcept
{
    const auto numSamples = (int) block.getNumSamples();
    // The tube network is used only when it was chosen, the neural path is on and the stage is
    // engaged.
    const auto tubeNetwork = choice.tubeNetwork && s.neural && s.tubeEngaged;
    const auto midSideWanted = s.expansionMidSide && s.tubeEngaged && numChannels == 2;
    auto* left = block.getChannelPointer (0);
    auto* right = numChannels == 2 ? block.getChannelPointer (1) : nullptr;

    // Mid is (l + r) / 2 and side is (l − r) / 2. For example, l = 1 and r = 0.5 give 0.75 and
    // 0.25; decode restores 1 and 0.5.
    const auto encode = [left, right] (int n)
    {
        const auto l = left[n], r = right[n];
        left[n] = SampleType (0.5) * (l + r);
        right[n] = SampleType (0.5) * (l - r);
    };

    const auto decode = [left, right] (int n)
    {
        const auto m = left[n], sd = right[n];
        left[n] = m + sd;
        right[n] = m - sd;
    };

    // The static curves from 2x up run through the correction filter frame by frame, with both
    // channels together.
    const auto correctedStatic = ! s.neural && s.tubeEngaged && s.aligned;

    // A network sees the whole block at once, so the whole block is encoded before its call.
    const auto midSideBlock = tubeNetwork && midSideWanted && expansionSmoother.getCurrentValue() > engagedThreshold;

    // Encoding the whole block is fixed at the smoother's starting value, because the network
    // reads every sample in one call.
    if (midSideBlock)
        for (int n = 0; n < numSamples; ++n)
            encode (n);

    if (tubeNetwork)
        runNetwork (block, numChannels, true, s);

    // The model's results for the whole block ahead of the loop below (see StageModels::tubeRun):
    // a recurrent model steps both channels together, a network's outputs are read out.
    const auto ranAhead = s.neural && s.tubeEngaged && numChannels == 2 && tubeRunAhead (block, tubeNetwork, midSideWanted, s);

    for (int n = 0; n < numSamples; ++n)
    {
        // Each smoother steps exactly once per sample, shared by both channels, whichever branch
        // runs.
        const auto a = tubeAmountSmoother.getNextValue();
        const auto e = expansionSmoother.getNextValue();
        // Without a network, mid/side is decided per sample, so the expansion fading in or out
        // switches encoding mid-block.
        const auto midSideSample = ! tubeNetwork && midSideWanted && e > engagedThreshold;

        // Histories are converted whenever this sample's domain differs from the one they are
        // stored in.
        if (numChannels == 2 && (midSideBlock || midSideSample) != tubeHistoriesMidSide)
            convertTubeHistories<SampleType> (midSideBlock || midSideSample);

        if (midSideSample)
            encode (n);

        // modelOutput holds y in channels 0 and 1 and v in channels 2 and 3, one column per sample
        // of the block.
        if (ranAhead)
        {
            left[n] = (SampleType) blendNeuralTube ((double) left[n], { modelOutput.getSample (0, n), modelOutput.getSample (2, n) }, 0, a, e, s);
            right[n] = (SampleType) blendNeuralTube ((double) right[n], { modelOutput.getSample (1, n), modelOutput.getSample (3, n) }, 1, a, e, s);
        }
        else if (correctedStatic)
        {
            // A mono block gets 0 as the second channel of the frame, and only channel 0 is
            // written back.
            double frame[2] { (double) left[n], numChannels == 2 ? (double) right[n] : 0.0 };
            correctedTubeFrame<SampleType> (frame, numChannels, a, e, s);

            for (int ch = 0; ch < numChannels; ++ch)
                block.getChannelPointer ((size_t) ch)[n] = (SampleType) frame[ch];
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* data = block.getChannelPointer ((size_t) ch);
                data[n] = (SampleType) tubeSample ((double) data[n], ch, n, a, e, s);
            }
        }

        // The block always leaves this loop in left/right.
        if (midSideBlock || midSideSample)
            decode (n);
    }
}

// The tube model's results for the whole block, into modelOutput (y in channels 0 and 1, v in
// 2 and 3). A network reads the block as it is now (encoded when the block is); a recurrent
// model takes the samples the loop of processTubeStage hands it: encoded to mid/side wherever
// the expansion, on a copy of its smoother, asks for it there.
template <typename SampleType>
bool AnalogStage::tubeRunAhead (juce::dsp::AudioBlock<SampleType>& block, bool network, bool midSideWanted,
                                const BlockSettings& s) noexcept
{
    const auto count = (int) block.getNumSamples();

    // A block longer than the scratch buffers returns false, and processTubeStage then takes the
    // per-sample path.
    if (count > networkInput.getNumSamples())
        return false;

    const float* x[2] {};

    if (network)
        floatInputs (block, 0, count, x);
    else
        encodedInputs (block, midSideWanted, x);

    float* y[2] { modelOutput.getWritePointer (0), modelOutput.getWritePointer (1) };
    float* v[2] { modelOutput.getWritePointer (2), modelOutput.getWritePointer (3) };
    return neuralModels->tubeRun (choice, x, count, s.refScale, s.drive, y, v);
}

template <typename SampleType>
void AnalogStage::encodedInputs (juce::dsp::AudioBlock<SampleType>& block, bool midSideWanted, const float* (&x)[2]) noexcept
{
    const auto count = (int) block.getNumSamples();
    const auto* left = block.getChannelPointer (0);
    const auto* right = block.getChannelPointer (1);
    float* dest[2] { networkInput.getWritePointer (0), networkInput.getWritePointer (1) };
    // A copy, so the real smoother is not advanced. The loop in processTubeStage draws the same
    // values again and encodes exactly the same samples.
    auto expansion = expansionSmoother;

    for (int n = 0; n < count; ++n)
    {
        const auto l = left[n], r = right[n];

        if (midSideWanted && expansion.getNextValue() > engagedThreshold)
        {
            dest[0][n] = (float) (SampleType (0.5) * (l + r));
            dest[1][n] = (float) (SampleType (0.5) * (l - r));
        }
        else
        {
            dest[0][n] = (float) l;
            dest[1][n] = (float) r;
        }
    }

    x[0] = dest[0];
    x[1] = dest[1];
}

template <typename SampleType>
void AnalogStage::runNetwork (juce::dsp::AudioBlock<SampleType>& block, int numChannels, bool tube, const BlockSettings& s) noexcept
{
    // The chain never passes more than the prepared block; a longer one would overrun the copy.
    jassert ((std::is_same_v<SampleType, float> || (int) block.getNumSamples() <= networkInput.getNumSamples()));
    // Float blocks are read in place. Double blocks are clamped to the scratch length, so a longer
    // block cannot overrun it.
    const auto numSamples = std::is_same_v<SampleType, float> ? (int) block.getNumSamples()
                                                              : juce::jmin ((int) block.getNumSamples(), networkInput.getNumSamples());
    const float* channelsIn[2] {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        if constexpr (std::is_same_v<SampleType, float>)
        {
            channelsIn[ch] = block.getChannelPointer ((size_t) ch);
        }
        else
        {
            // The networks compute in single precision.
            auto* dest = networkInput.getWritePointer (ch);
            const auto* src = block.getChannelPointer ((size_t) ch);
            for (int n = 0; n < numSamples; ++n)
                dest[n] = (float) src[n];
            channelsIn[ch] = dest;
        }
    }

    // Only the network matching the section runs; the tube and transformer calls take different
    // tuning values.
    if (tube)
        neuralModels->runTubeNetwork (channelsIn, numChannels, numSamples, s.refScale, s.drive);
    else
        neuralModels->runTransformerNetwork (channelsIn, numChannels, numSamples, s.refScale, s.tolerance, s.patternB);
}

template <typename SampleType>
void AnalogStage::processPreShelves (juce::dsp::AudioBlock<SampleType>& block, int numChannels, const BlockSettings& s) noexcept
{
    // The pre-transformer shelves are those switched on and placed before the transformer; the
    // others run in postShelvesPass.
    const auto low = s.lowShelfOn && s.lowShelfPre, high = s.highShelfOn && s.highShelfPre;

    if (! low && ! high)
        return;

    // Sample-major order, with the shelves keeping separate state per channel, and the low shelf
    // before the high shelf.
    for (size_t n = 0; n < block.getNumSamples(); ++n)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& sample = block.getChannelPointer ((size_t) ch)[n];
            auto x = (double) sample;

            if (low)
                x = shelves.processLow (x, ch);

            if (high)
                x = shelves.processHigh (x, ch);

            sample = (SampleType) x;
        }
}

//==============================================================================
// The static curves above 1x: both channels through the correction filter together.
template <typename SampleType>
void AnalogStage::correctedTransformerFrame (double (&x)[2], int numChannels, float a, const BlockSettings& s) noexcept
{
    const auto& set = curves.transformerCurves (s.patternB);
    SampleType shaped[2] {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto& c = channels[ch];
        const auto u = (float) x[ch] / s.refScale;
        // The same refScale scaling as the tube curve, always on the previous-input path, because
        // this frame only runs from 2x up.
        shaped[ch] = (SampleType) (s.refScale * set.processAdaa (u, c.transCurvePrevInput, s.transPair, c.transCurveMemory));
        c.transCurvePrevInput = u;
    }

    auto& filters = corrections<SampleType>();
    filters.trans.process (shaped[0], shaped[1], filters.coefficients);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // The dry signal is delayed by halfTaps to line up with the filtered wet signal, as in the
        // tube frame.
        const auto dry = channels[ch].transAlign.process (x[ch], design.halfTaps);
        x[ch] = dry * (1.0 - (double) a) + (double) a * (double) shaped[ch];
    }
}

// The paths without a correction filter, one channel at a time.
double AnalogStage::transformerSample (double x, int ch, int n, float a, const BlockSettings& s) noexcept
{
    auto& c = channels[ch];
    const auto half = design.halfTaps;

    // A disengaged transformer still passes through the delay from 2x up, keeping the section's
    // latency constant.
    if (! s.transEngaged)
        return s.aligned ? c.transAlign.process (x, half) : x;

    const auto xf = (float) x;

    if (! s.neural)
    {
        // Reached only at 1x for the static curves, so it is a plain lookup with no previous input
        // and no delay.
        const auto y = s.refScale * curves.transformerCurves (s.patternB).lookup (xf / s.refScale, s.transPair);
        return x * (1.0 - (double) a) + (double) a * (double) y;
    }

    return blendNeuralTransformer (x, neuralModels->transformerSample (choice, xf, ch, n, s.refScale, s.tolerance, s.patternB), ch, a, s);
}

double AnalogStage::blendNeuralTransformer (double x, float modelResult, int ch, float a, const BlockSettings& s) noexcept
{
    // The model result is scaled by the tolerance-dependent gain before blending.
    const auto y = modelResult * s.transGainNorm;
    const auto blended = x * (1.0 - (double) a) + (double) a * (double) y;
    return s.aligned ? channels[ch].transAlign.process (blended, design.halfTaps) : blended;
}

template <typename SampleType>
void AnalogStage::clipFrame (double (&x)[2], int numChannels, bool postOutputSlot, const ClipperShapeValues& shape) noexcept
{
    // The post-output clipper keeps its own slot and filter histories, separate from the
    // pre-output one.
    auto& slot = postOutputSlot ? clipPostSlot : clipSlot;
    SampleType shaped[2] {};

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto r = shapeSoftClipper (x[ch], ch, shape, slot, oversamplingPower);
        // Keeps the largest reduction seen on each channel during this call.
        channels[ch].clipReduction = juce::jmax (channels[ch].clipReduction, r.reduction);
        shaped[ch] = (SampleType) r.output;
        x[ch] = r.output;
    }

    // From 2x up the shaped samples pass through the clip correction filter before the final
    // scaling.
    if (oversamplingPower >= 1)
    {
        auto& filters = corrections<SampleType>();
        (postOutputSlot ? filters.clipPost : filters.clip).process (shaped[0], shaped[1], filters.coefficients);

        for (int ch = 0; ch < numChannels; ++ch)
            x[ch] = (double) shaped[ch];
    }

    for (int ch = 0; ch < numChannels; ++ch)
        x[ch] = scaleSoftClipper (x[ch], shape);
}

template <typename SampleType>
void AnalogStage::processLaterSections (juce::dsp::AudioBlock<SampleType>& block, int numChannels, const BlockSettings& s,
                                        HighPassPair& highPass) noexcept
{
    // For example, 1000 samples with a 512-sample sectionBuffer give spans [0, 512) and [512,
    // 1000).
    const auto total = (int) block.getNumSamples();
    const auto chunk = sectionBuffer.getNumSamples();

    for (int start = 0; start < total; start += chunk)
    {
        const Span span { start, juce::jmin (total, start + chunk) };
        // Each pass reads what the previous one left in sectionBuffer; only outputPass writes back
        // into the block.
        transformerPass (block, numChannels, s, span);
        hysteresisPass (numChannels, s, span);
        postShelvesPass (numChannels, s, span);
        outputPass (block, numChannels, s, span, highPass);
    }
}

// The later sections run one after another over a span of samples rather than all of them per
// sample: each loop is short enough for consecutive samples to overlap in the processor. The
// samples between sections stay in double, as they would in one expression.
template <typename SampleType>
void AnalogStage::transformerPass (juce::dsp::AudioBlock<SampleType>& block, int numChannels, const BlockSettings& s, Span span) noexcept
{
    // Both channels of a recurrent model step together over the span (see StageModels::transformerRun).
    if (s.neural && s.transEngaged && numChannels == 2 && neuralTransformerRun (block, s, span))
        return;

    // The static curves from 2x up take the correction filter frame; everything else goes sample
    // by sample.
    const auto correctedStatic = ! s.neural && s.transEngaged && s.aligned;

    for (int n = span.begin; n < span.end; ++n)
    {
        const auto a = transAmountSmoother.getNextValue();

        if (correctedStatic)
        {
            double frame[2] {};

            for (int ch = 0; ch < numChannels; ++ch)
                frame[ch] = (double) block.getChannelPointer ((size_t) ch)[n];

            correctedTransformerFrame<SampleType> (frame, numChannels, a, s);

            // sectionBuffer is indexed from the span's start, and the block itself stays unchanged
            // until outputPass.
            for (int ch = 0; ch < numChannels; ++ch)
                sectionBuffer.getWritePointer (ch)[n - span.begin] = frame[ch];
        }
        else
        {
            for (int ch = 0; ch < numChannels; ++ch)
                sectionBuffer.getWritePointer (ch)[n - span.begin] = transformerSample ((double) block.getChannelPointer ((size_t) ch)[n], ch, n, a, s);
        }
    }
}

template <typename SampleType>
void AnalogStage::floatInputs (juce::dsp::AudioBlock<SampleType>& block, int begin, int count, const float* (&x)[2]) noexcept
{
    // Both channels are always filled, so callers must pass a two-channel block.
    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* in = block.getChannelPointer ((size_t) ch) + begin;

        if constexpr (std::is_same_v<SampleType, float>)
        {
            x[ch] = in;
        }
        else
        {
            // The models compute in single precision.
            auto* dest = networkInput.getWritePointer (ch);
            for (int n = 0; n < count; ++n)
                dest[n] = (float) in[n];
            x[ch] = dest;
        }
    }
}

template <typename SampleType>
bool AnalogStage::neuralTransformerRun (juce::dsp::AudioBlock<SampleType>& block, const BlockSettings& s, Span span) noexcept
{
    // Falls back to the per-sample path if the model run fails; the smoother has not moved at that
    // point, so the fallback draws the same amounts.
    const auto count = span.end - span.begin;
    const float* x[2] {};
    float* y[2] { modelOutput.getWritePointer (0), modelOutput.getWritePointer (1) };
    floatInputs (block, span.begin, count, x);

    if (! neuralModels->transformerRun (choice, x, span.begin, count, s.refScale, s.tolerance, s.patternB, y))
        return false;

    for (int n = 0; n < count; ++n)
    {
        const auto a = transAmountSmoother.getNextValue();

        for (int ch = 0; ch < 2; ++ch)
            sectionBuffer.getWritePointer (ch)[n] = blendNeuralTransformer ((double) block.getChannelPointer ((size_t) ch)[span.begin + n], y[ch][n], ch, a, s);
    }

    return true;
}

void AnalogStage::hysteresisPass (int numChannels, const BlockSettings& s, Span span) noexcept
{
    // For example, a 600-sample span gives runs of 256, 256 and 88.
    const auto length = span.end - span.begin;

    // When hysteresis is inactive the signal passes through unchanged.
    if (! s.hystActive)
    {
        // The amount still moves on, as it does while the section runs.
        if (hysteresisSmoother.isSmoothing())
            for (int n = 0; n < length; ++n)
                hysteresisSmoother.getNextValue();
        // Advancing the smoother keeps it in step, so turning the section on later starts from the
        // right amount.
        return;
    }

    // The smoothed amounts of a run first, then the tracker over the run with both channels at once.
    constexpr int run = 256;
    // One run's amounts, stored on the stack; the loop below caps each run at this size.
    float amounts[run];

    for (int start = 0; start < length; start += run)
    {
        const auto count = juce::jmin (run, length - start);

        for (int n = 0; n < count; ++n)
            amounts[n] = hysteresisSmoother.getNextValue();

        // With one channel the second pointer stays null, and the tracker is told the count.
        double* data[2] { sectionBuffer.getWritePointer (0) + start, nullptr };
        if (numChannels > 1)
            data[1] = sectionBuffer.getWritePointer (1) + start;

        hysteresis.processRun (data, numChannels, count, amounts, s.subLpf, s.bloom);
    }
}

void AnalogStage::postShelvesPass (int numChannels, const BlockSettings& s, Span span) noexcept
{
    // Runs the shelves not placed before the transformer, low before high, on sectionBuffer.
    const auto low = s.lowShelfOn && ! s.lowShelfPre, high = s.highShelfOn && ! s.highShelfPre;

    if (! low && ! high)
        return;

    for (int n = 0; n < span.end - span.begin; ++n)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto& x = sectionBuffer.getWritePointer (ch)[n];

            if (low)
                x = shelves.processLow (x, ch);

            if (high)
                x = shelves.processHigh (x, ch);
        }
}

template <typename SampleType>
void AnalogStage::outputPass (juce::dsp::AudioBlock<SampleType>& block, int numChannels, const BlockSettings& s, Span span,
                              HighPassPair& highPass) noexcept
{
    // Four orders result. With the clipper bypassed: high-pass, then gain. Post-output: high-pass,
    // gain, then clip. Before the high-pass: clip, high-pass, then gain. After the high-pass:
    // high-pass, clip, then gain.
    const auto preHpfClip = ! s.postOutput && ! s.clipBypassed && ! s.postHpf;
    const auto gainBeforeClip = s.postOutput || s.clipBypassed || ! s.postHpf;
    const auto postOutputClip = s.postOutput && ! s.clipBypassed;

    for (int n = span.begin; n < span.end; ++n)
    {
        // Gain and clipper shape step once per sample even when the clipper is bypassed, so their
        // ramps stay in time.
        const auto g = (double) stageOutputGainSmoother.getNextValue();
        const auto shape = clipperShape.next();
        double x[2] {};

        for (int ch = 0; ch < numChannels; ++ch)
        {
            x[ch] = sectionBuffer.getReadPointer (ch)[n - span.begin];

            // A bypassed clipper is replaced by a half-length delay from 2x up, matching the
            // latency of its correction filter.
            if (s.clipBypassed && s.aligned)
                x[ch] = channels[ch].clipBypassAlign.process (x[ch], design.halfTaps);
        }

        if (preHpfClip)
            clipFrame<SampleType> (x, numChannels, false, shape);

        if (s.hpfOn)
            for (int ch = 0; ch < numChannels; ++ch)
                x[ch] = highPass[(size_t) ch].processSample (x[ch]);

        if (gainBeforeClip)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                x[ch] *= g;

            if (postOutputClip)
                clipFrame<SampleType> (x, numChannels, true, shape);
        }
        else
        {
            clipFrame<SampleType> (x, numChannels, false, shape);

            for (int ch = 0; ch < numChannels; ++ch)
                x[ch] *= g;
        }

        // Every channel passes through the final alignment delay before its sample is written back
        // to the block.
        for (int ch = 0; ch < numChannels; ++ch)
            block.getChannelPointer ((size_t) ch)[n] = (SampleType) channels[ch].finalAlign.process (x[ch], design.alignmentSamples);
    }
}

// Passes each channel's largest reduction from this call to PublishedLevels::raise.
void AnalogStage::publishClipReduction (int numChannels) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        PublishedLevels::raise (levels.clipReduction[ch], (float) channels[ch].clipReduction);
}

// Explicit instantiations for float and double; process is defined here only for these two types.
template void AnalogStage::process<float> (juce::dsp::AudioBlock<float>, float, float, float, bool, AnalogStage::HighPassPair&) noexcept;
template void AnalogStage::process<double> (juce::dsp::AudioBlock<double>, double, float, float, bool, AnalogStage::HighPassPair&) noexcept;
