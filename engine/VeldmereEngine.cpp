/*
 * Runs the plugin's audio path. Host blocks are split, and each piece goes through channel setup,
 * bypass and rebuild checks, input trim, metering and a dry copy. It then passes the oversampled
 * analog stage or a delayed gain path, filters, amplitude fluctuation and a dry/wet or delta mix.
 * Float and double buffers each use their own SampleTypedState. While oversampling, the host is
 * told the larger of the 2x and 4x latencies, and delay lines bring every path to that value.
 * prepare must run first; until then blocks are silenced.
 */
#include "VeldmereEngine.h"
#include "chain/LpfCutoff.h"

#include <chrono>

namespace
{
float dbToGain (float db)
{
    return juce::Decibels::decibelsToGain (db, -100.0f);
}

template <typename SampleType>
void prepareDelay (SampleDelay<SampleType>& line, int channels, int delay)
{
    line.prepare (channels);
    line.setDelay (delay);
}
} // namespace

VeldmereEngine::VeldmereEngine (juce::AudioProcessor& hostToUse,
                                juce::AudioProcessorValueTreeState& treeToUse,
                                const EngineSettings& settingsToUse,
                                std::shared_ptr<std::atomic<bool>> alive)
    : host (hostToUse), tree (treeToUse), settings (settingsToUse), aliveFlag (alive),
      measurements (treeToUse, settingsToUse, alive, levels),
      analogStage (params, settingsToUse, modelBank, levels)
{
    // The callback receives the filter document among the embedded models and keeps its
    // coefficient specs for the filters.
    modelBank.loadEmbeddedModels ([this] (const nlohmann::json& filterDocument) {
        filters.specs = loadFilterCoefficients (filterDocument);
    });
    analogStage.setNeuralModels (&modelBank);
}

void VeldmereEngine::bindParameters()
{
    // Parameter pointers are unbound until this runs; getLpfCutoff checks for that case.
    params.bind (tree);
}

// Lets templated methods reach the state matching the buffer's sample type.
template <>
SampleTypedState<float>& VeldmereEngine::stateFor<float>() noexcept { return floatState; }
template <>
SampleTypedState<double>& VeldmereEngine::stateFor<double>() noexcept { return doubleState; }

//==============================================================================
void VeldmereEngine::prepare (double fs, int samplesPerBlock)
{
    // A host that announces no block size still gets a split that advances.
    maxBlockSize = juce::jmax (1, samplesPerBlock);
    prepared = true;
    sampleRate = fs;
    // Later rebuilds may go up to power 2, 4x.
    maxOversamplingPower.store (2);

    // The oversample parameter is rounded and capped at 2; with bounceAutoOS set, 4x is used
    // regardless.
    int power = juce::jmin (juce::roundToInt (EngineParameters::read (params.oversample)), 2);
    if (settings.bounceAutoOS.load())
        power = 2;
    oversamplingPower = power;
    oversampledRate = (double) (1 << power) * fs;

    fluctuation.prepare (fs);

    floatState.oversampler = makeOversampler<float> (power, maxBlockSize);
    doubleState.oversampler = makeOversampler<double> (power, maxBlockSize);

    // Both factors are designed even though only one runs, because the reported latency is the
    // larger of the two.
    const auto twoTimes = designOversampledStage (1, maxBlockSize, 64);
    const auto fourTimes = designOversampledStage (2, maxBlockSize, 32);
    const int lat2 = twoTimes.engineLatency, lat4 = fourTimes.engineLatency;
    maxLatency = juce::jmax (lat2, lat4);
    // At 1x no correction filter runs, so taps and alignment are zero.
    if (power == 1)
        correction = twoTimes.correction;
    else if (power == 2)
        correction = fourTimes.correction;
    else
        correction.taps = correction.halfTaps = correction.alignmentSamples = 0;

    // The analog stage runs at the oversampled rate with blocks up to maxBlockSize << power, e.g.
    // 512 host samples at 4x give 2048.
    analogStage.prepare (oversampledRate, power, correction, host.getTotalNumInputChannels(), maxBlockSize << power);
    modelBank.prepare (maxBlockSize);

    // The pad makes up the running factor's shortfall: if 2x needed 40 samples and 4x needed 24, a
    // 4x stage gets a pad of 16.
    latencyPad = power >= 1 ? maxLatency - (power == 1 ? lat2 : lat4) : 0;
    applyLatency (power);

    const int outs = host.getTotalNumOutputChannels();
    const int latency = power >= 1 ? maxLatency : 0;
    const auto prepareState = [&] (auto& st)
    {
        // Bypass, direct and dry lines all delay by the full reported latency, while the pad line
        // adds only the running factor's difference.
        for (auto* line : { &st.bypassDelay, &st.directDelay, &st.dryDelay })
            prepareDelay (*line, outs, latency);
        prepareDelay (st.latencyPadDelay, outs, latencyPad);
        st.dryBuffer.setSize (2, maxBlockSize);
        st.oversampler->reset();
    };
    prepareState (floatState);
    prepareState (doubleState);

    transitions.prepare();

    // All four ramps last 5 ms; the other three take a step count, floor(0.005*48000) = 240 at 48
    // kHz.
    inputGainSmoother.reset (fs, 0.005);
    inputGainSmoother.setCurrentAndTargetValue (1.0);
    for (auto* s : { &dryWetSmoother, &outputGainSmoother, &dryGainSmoother })
    {
        s->reset ((int) std::floor (0.005 * fs));
        s->setCurrentAndTargetValue (1.0f);
    }

    filters.prepare (fs, oversampledRate, (int) EngineParameters::read (params.lpfScale));
    measurements.prepare (fs);
    // A one-pole mean-square smoother with a 300 ms time constant; at 48 kHz k is about 0.0000694.
    meterCoefficient = 1.0 - std::exp (-1.0 / (fs * 0.3));
    std::fill (std::begin (inputMeanSquare), std::end (inputMeanSquare), 0.0);
    std::fill (std::begin (outputMeanSquare), std::end (outputMeanSquare), 0.0);
}

void VeldmereEngine::release()
{
    floatState.oversampler.reset();
    doubleState.oversampler.reset();
    for (auto* line : { &floatState.bypassDelay, &floatState.directDelay, &floatState.latencyPadDelay })
        line->reset();
    for (auto* line : { &doubleState.bypassDelay, &doubleState.directDelay, &doubleState.latencyPadDelay })
        line->reset();
}

void VeldmereEngine::applyLatency (int power)
{
    const int latency = power >= 1 ? maxLatency : 0;
    // setLatencySamples is called only when the value differs.
    if (latency != host.getLatencySamples())
        host.setLatencySamples (latency);
}

template <typename SampleType>
void VeldmereEngine::setDelays (SampleTypedState<SampleType>& st, int latency)
{
    for (auto* line : { &st.bypassDelay, &st.directDelay, &st.dryDelay })
        line->setDelay (latency);
    st.latencyPadDelay.setDelay (latencyPad);
}

double VeldmereEngine::getTailLengthSeconds() const
{
    const double fs = host.getSampleRate();
    // The tail is the oversampler latency in seconds plus 5 ms; before a rate is known it is 10
    // ms, and 5 ms without an oversampler.
    if (fs <= 0.0)
        return 0.01;
    if (floatState.oversampler == nullptr)
        return 0.005;
    return floatState.oversampler->getLatencyInSamples() / fs + 0.005;
}

double VeldmereEngine::getLpfCutoff (double rate) const
{
    // Before bindParameters the scale pointer is null and scale 0 is used.
    const int scale = params.lpfScale != nullptr ? (int) EngineParameters::read (params.lpfScale) : 0;
    return ::getLpfCutoff (rate, (float) scale, filters.maxLpfScaleIndex.load (std::memory_order_relaxed));
}

//==============================================================================
void VeldmereEngine::resetAfterBypass()
{
    // Only the 32-unit recurrent states are cleared here; resetSignalState clears every size.
    modelBank.resetRecurrent32();
    modelBank.resetFilmModels();
    analogStage.resetAfterBypass();
    filters.resetHighPassStates();
}

//==============================================================================
template <typename SampleType>
void VeldmereEngine::processInSubBlocks (juce::AudioBuffer<SampleType>& buffer)
{
    const auto start = std::chrono::steady_clock::now();
    const int numSamples = buffer.getNumSamples();

    // Longer blocks are split into pieces of at most maxBlockSize: 1100 samples at 512 run as 512,
    // 512 and 76.
    if (numSamples <= maxBlockSize)
    {
        processChain (buffer);
    }
    else
    {
        for (int offset = 0; offset < numSamples; offset += maxBlockSize)
        {
            const int length = juce::jmin (numSamples - offset, maxBlockSize);
            // A view onto the host's memory: no copy and no allocation.
            juce::AudioBuffer<SampleType> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, length);
            processChain (view);
        }
    }

    // CPU load is measured only in realtime, so an offline render leaves the last published value.
    if (host.isNonRealtime())
        return;

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    updateCpuLoad (elapsed, numSamples);
}

void VeldmereEngine::updateCpuLoad (double elapsedSeconds, int numSamples)
{
    const double fs = host.getSampleRate();
    const double blockSeconds = fs > 0.0 ? numSamples / fs : 0.0;
    // 1 ms spent on 512 samples at 48 kHz (10.67 ms) gives a ratio of about 0.094; the published
    // value moves 10% of the way toward it each block.
    const float ratio = blockSeconds > 0.0 ? (float) (elapsedSeconds / blockSeconds) : 0.0f;
    const float smoothed = levels.cpuLoad.load (std::memory_order_relaxed) * 0.9f + ratio * 0.1f;
    levels.cpuLoad.store (smoothed, std::memory_order_relaxed);
}

//==============================================================================
template <typename SampleType>
void VeldmereEngine::processChain (juce::AudioBuffer<SampleType>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (n == 0)
        return;

    // A host may process before it prepares: the delay lines have no channels yet.
    if (! prepared)
    {
        buffer.clear();
        return;
    }

    // nCh is at most 2, and the later steps touch only these channels.
    const int nCh = arrangeChannels (buffer);
    // Non-finite input is zeroed before any filter or model state stores it.
    silenceNonFinite (buffer, nCh);

    // A block that toggles bypass or changes the factor ends here, as does every bypassed block.
    if (handleBypass (buffer, nCh) || rebuildIfNeeded (buffer))
        return;

    const auto s = takeSnapshot();
    // A change of switch configuration clears the clipper memories.
    if (transitions.checkSwitches (SwitchTransitions::configurationWord (params)))
        analogStage.resetClipperMemories();

    inputGainSmoother.setTargetValue ((double) dbToGain (s.inTrimDb));
    measurements.updateStates (EngineParameters::isOn (params.loudnessMatch), EngineParameters::isOn (params.compensateGain));

    const float drive = EngineParameters::read (params.tubeDrive) / 100.0f;
    // Maps drive 0..100 onto 0.01..1: drive 50 gives 0.99*0.25 + 0.01 = 0.2575, and an inactive
    // tube gives 0.
    const float tubeAmount = s.tubeActive ? (0.99f * drive) * drive + 0.01f : 0.0f;

    measurements.measureInput (buffer, nCh);
    applyInputGain (buffer, nCh, s.polarity);
    meter (buffer, nCh, inputMeanSquare, levels.inputRms, levels.inputPeak);

    // The mix also runs while the share glides back to fully wet; the dry line is always fed, so a
    // mix that starts later finds the recent input in it rather than a stale one.
    dryCopyMade = s.wetShare < 1.0f || s.delta || dryWetSmoother.getCurrentValue() < 1.0f;
    copyDry (buffer, nCh);

    const float tolerance = EngineParameters::read (params.transTolerance) / 100.0f;
    const float transAmount = s.transActive ? (0.99f * tolerance) * tolerance + 0.01f : 0.0f;

    // Filter settings are updated for both the host and the oversampled rate.
    filters.update ({ EngineParameters::read (params.lpfResonance), EngineParameters::read (params.hpfResonance),
                      EngineParameters::isOn (params.hpfTight), (int) EngineParameters::read (params.lpfScale) },
                    sampleRate, oversampledRate);

    const bool analogActive = s.tubeActive || s.transActive || s.clipOn || s.lowShelfOn || s.highShelfOn;
    const float outGain = dbToGain (s.outTrimDb);
    dryWetSmoother.setTargetValue (s.wetShare);
    outputGainSmoother.setTargetValue (outGain);
    // The dry part follows output trim changes through a ramp of its own; the wet part has its own.
    if (dryCopyMade)
        dryGainSmoother.setTargetValue (outGain);
    else
        dryGainSmoother.setCurrentAndTargetValue (outGain);

    // The analog path runs when any shaper, clipper or shelf is on; otherwise only delay and
    // output gain apply.
    if (analogActive)
        runAnalogPath (buffer, nCh, outGain, tubeAmount, transAmount);
    else
        runDirectPath (buffer, nCh, outGain);

    transitions.applyTransition (buffer, nCh);

    // The analog path runs the high-pass through highPassSectionsOversampled, so here it applies
    // only when that path did not run.
    if (s.hpfOn && ! analogActive)
        filters.applyHighPass (buffer, nCh);
    if (s.lpfOn)
        filters.applyLowPass (buffer, nCh);
    fluctuation.process (buffer, nCh, EngineParameters::read (params.amplitudeLfo), fluctuationRuns());

    if (dryCopyMade)
        mix (buffer, nCh, s);

    // A non-finite output after mixing clears the block and resets all signal state.
    recoverFromNonFinite (buffer, nCh);

    measurements.measureOutput (buffer, nCh);
    meter (buffer, nCh, outputMeanSquare, levels.outputRms, levels.outputPeak);
}

template <typename SampleType>
int VeldmereEngine::arrangeChannels (juce::AudioBuffer<SampleType>& buffer)
{
    const int ins = host.getTotalNumInputChannels();
    const int outs = juce::jmin (host.getTotalNumOutputChannels(), buffer.getNumChannels());
    // A mono input feeding a stereo output is copied to channel 1 so both channels carry it.
    if (ins == 1 && outs == 2)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
    const int nCh = juce::jmin (outs, 2);
    // Output channels beyond both the inputs and the processed pair are cleared.
    for (int c = juce::jmax (ins, nCh); c < outs; ++c)
        buffer.clear (c, 0, buffer.getNumSamples());
    return nCh;
}

template <typename SampleType>
bool VeldmereEngine::handleBypass (juce::AudioBuffer<SampleType>& buffer, int nCh)
{
    const bool bypassed = EngineParameters::isOn (params.bypass);
    const bool before = wasBypassed;
    wasBypassed = bypassed;

    // The block in which bypass toggles is silenced. Entering bypass empties the bypass lines;
    // leaving it resets model and filter state and starts the fade back in.
    if (bypassed != before)
    {
        if (bypassed)
        {
            floatState.bypassDelay.reset();
            doubleState.bypassDelay.reset();
        }
        else
        {
            resetAfterBypass();
            transitions.startLeavingBypass();
        }
        transitions.forgetConfiguration();
        buffer.clear();
        return true;
    }

    if (! bypassed)
        return false;

    // While oversampling, bypassed audio is delayed by the reported latency so the host's
    // compensation still lines up; at 1x it passes unchanged.
    if (oversamplingPower >= 1)
    {
        auto& delay = stateFor<SampleType>().bypassDelay;
        for (int c = 0; c < nCh; ++c)
        {
            auto* data = buffer.getWritePointer (c);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                data[i] = delay.process (c, data[i]);
            }
        }
    }
    // RMS meters read zero in bypass, while peaks keep their values.
    for (int c = 0; c < 2; ++c)
    {
        levels.inputRms[c].store (0.0f, std::memory_order_relaxed);
        levels.outputRms[c].store (0.0f, std::memory_order_relaxed);
    }
    return true;
}

template <typename SampleType>
bool VeldmereEngine::rebuildIfNeeded (juce::AudioBuffer<SampleType>& buffer)
{
    // The request is capped at maxOversamplingPower, and an offline render with bounceAutoOS
    // always uses that maximum.
    int want = juce::jmin (juce::roundToInt (EngineParameters::read (params.oversample)), maxOversamplingPower.load());
    if (settings.bounceAutoOS.load() && host.isNonRealtime())
        want = maxOversamplingPower.load();
    if (want == oversamplingPower)
        return false;

    rebuildOversampling (want, buffer.getNumSamples());
    // The rebuild block is silenced; rebuildOversampling has already started the transition back.
    buffer.clear();
    return true;
}

void VeldmereEngine::rebuildOversampling (int power, int blockLength)
{
    oversamplingPower = power;
    const int hostBlock = host.getBlockSize();
    // Sized to the larger of this block and the host's block size, so neither exceeds what the
    // oversampler was initialised for.
    floatState.oversampler = makeOversampler<float> (power, juce::jmax (blockLength, hostBlock));
    doubleState.oversampler = makeOversampler<double> (power, juce::jmax (blockLength, hostBlock));
    oversampledRate = (double) (1 << power) * sampleRate;

    const auto design = designOversampledStage (power, hostBlock, power == 1 ? 64 : 32);
    const int latency = design.engineLatency;
    correction = design.correction;
    analogStage.rebuild (oversampledRate, power, correction, juce::jmax (blockLength, hostBlock) << power);

    // maxLatency keeps its value from prepare; the pad fills the gap to this factor's latency and
    // never goes below 0.
    latencyPad = power >= 1 ? juce::jmax (0, maxLatency - latency) : 0;
    applyLatency (power);
    // The delay lines keep their channels and only change length.
    setDelays (floatState, power >= 1 ? maxLatency : 0);
    setDelays (doubleState, power >= 1 ? maxLatency : 0);

    filters.redesignOversampledHighPass (oversampledRate);
    filters.resetHighPassStates();
    modelBank.resetRecurrent32();
    modelBank.resetFilmModels();
    transitions.startRebuild();
}

VeldmereEngine::BlockSettings VeldmereEngine::takeSnapshot() const
{
    const auto read = [] (EngineParameters::Value v) { return EngineParameters::read (v); };
    BlockSettings s {};
    s.polarity = read (params.invertPolarity) > 0.5f;
    s.inTrimDb = read (params.inputTrim);
    // With unityMode on, input trim is subtracted from output trim: +6 dB in with 0 dB out becomes
    // -6 dB out, a net 0 dB.
    s.outTrimDb = read (params.outputTrim) - (read (params.unityMode) > 0.5f ? read (params.inputTrim) : 0.0f);
    // Tube and transformer count as active only when their models are ready and they are not
    // bypassed.
    s.tubeActive = tubeModelsReady() && ! (read (params.tubeBypass) > 0.5f);
    s.transActive = transModelsReady() && ! (read (params.transBypass) > 0.5f);
    s.clipOn = ! (read (params.clipBypass) > 0.5f);
    s.lowShelfOn = read (params.lowShelfBypass) <= 0.5f;
    s.highShelfOn = read (params.highShelfBypass) <= 0.5f;
    s.lpfOn = read (params.lpfBypass) < 0.5f;
    s.hpfOn = read (params.hpfBypass) < 0.5f;
    s.wetShare = read (params.dryWet) / 100.0f;
    s.delta = read (params.deltaMonitor) > 0.5f;
    return s;
}

template <typename SampleType>
void VeldmereEngine::applyInputGain (juce::AudioBuffer<SampleType>& buffer, int nCh, bool polarity)
{
    const double sign = polarity ? -1.0 : 1.0;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // One smoother step per sample, shared by all channels; polarity flips the sign.
        const auto g = (SampleType) (inputGainSmoother.getNextValue() * sign);
        for (int c = 0; c < nCh; ++c)
            buffer.getWritePointer (c)[i] *= g;
    }
}

template <typename SampleType>
void VeldmereEngine::meter (const juce::AudioBuffer<SampleType>& buffer, int nCh, double* meanSquare,
                            std::atomic<float>* rms, std::atomic<float>* peak)
{
    const double k = meterCoefficient;
    for (int c = 0; c < nCh; ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        SampleType largest = 0;
        double ms = meanSquare[c];
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            largest = juce::jmax (largest, std::abs (data[i]));
            const SampleType square = data[i] * data[i];
            // The mean square is updated sample by sample; an overflow is caught after the loop.
            ms = (double) square * k + (1.0 - k) * ms;
        }
        // A square that overflowed must not hold the meter at infinity.
        meanSquare[c] = std::isfinite (ms) ? ms : 0.0;
        PublishedLevels::raise (peak[c], (float) largest);
    }
    // Both channels are published even for mono. Scaling by sqrt2 makes a full-scale sine, with
    // mean square 0.5, read 1.
    for (int c = 0; c < 2; ++c)
        rms[c].store ((float) (std::sqrt (meanSquare[c]) * juce::MathConstants<double>::sqrt2), std::memory_order_relaxed);
}

template <typename SampleType>
void VeldmereEngine::copyDry (const juce::AudioBuffer<SampleType>& buffer, int nCh)
{
    auto& st = stateFor<SampleType>();
    const int n = buffer.getNumSamples();
    // avoidReallocating keeps the storage from prepare, 2 x maxBlockSize, so pieces of that size
    // or less need no allocation.
    st.dryBuffer.setSize (nCh, n, false, false, true);
    for (int c = 0; c < nCh; ++c)
    {
        const auto* in = buffer.getReadPointer (c);
        auto* dry = st.dryBuffer.getWritePointer (c);
        // When oversampling, dry is delayed by the reported latency so it lines up with the wet
        // signal.
        if (oversamplingPower >= 1)
        {
            for (int i = 0; i < n; ++i)
            {
                dry[i] = st.dryDelay.process (c, in[i]);
            }
        }
        else
        {
            std::copy (in, in + n, dry);
        }
    }
}

template <typename SampleType>
void VeldmereEngine::runAnalogPath (juce::AudioBuffer<SampleType>& buffer, int nCh, float outGain, float tubeAmount,
                                    float transAmount)
{
    auto& st = stateFor<SampleType>();
    // The analog stage applies outGain itself, so the direct-path smoother is set straight to it;
    // a later switch to the direct path then starts from the current gain.
    outputGainSmoother.setCurrentAndTargetValue (outGain);

    if (st.oversampler != nullptr)
    {
        juce::dsp::AudioBlock<SampleType> block (buffer.getArrayOfWritePointers(), (size_t) nCh, (size_t) buffer.getNumSamples());
        auto oversampled = st.oversampler->processSamplesUp (block);
        // The stage works in place on the upsampled block, and processSamplesDown writes the
        // result back into buffer.
        analogStage.process (oversampled, (SampleType) outGain, tubeAmount, transAmount, host.isNonRealtime(),
                             filters.highPassSectionsOversampled);
        st.oversampler->processSamplesDown (block);
    }

    // The pad adds the difference between maxLatency and this factor's latency.
    if (latencyPad > 0)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            for (int c = 0; c < nCh; ++c)
            {
                auto& x = buffer.getWritePointer (c)[i];
                x = st.latencyPadDelay.process (c, x);
            }
    }
}

template <typename SampleType>
void VeldmereEngine::runDirectPath (juce::AudioBuffer<SampleType>& buffer, int nCh, float outGain)
{
    auto& st = stateFor<SampleType>();
    analogStage.restSmoothers (0.0f, 0.0f, outGain);

    // At 1x there is no latency to match, so only the gain is applied.
    const bool delayed = oversamplingPower >= 1;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto g = (SampleType) outputGainSmoother.getNextValue();
        for (int c = 0; c < nCh; ++c)
        {
            auto& x = buffer.getWritePointer (c)[i];
            if (delayed)
            {
                x = st.directDelay.process (c, x) * g;
            }
            else
            {
                x *= g;
            }
        }
    }
}

bool VeldmereEngine::fluctuationRuns() const
{
    // Fluctuation runs only with the LFO unmuted, delta off, fully wet, an amount above 0.01 and
    // the tube not bypassed.
    return ! settings.muteLfo.load() && ! EngineParameters::isOn (params.deltaMonitor)
        && EngineParameters::read (params.dryWet) / 100.0f >= 1.0f && EngineParameters::read (params.amplitudeLfo) > 0.01f
        && ! EngineParameters::isOn (params.tubeBypass);
}

template <typename SampleType>
void VeldmereEngine::mix (juce::AudioBuffer<SampleType>& buffer, int nCh, const BlockSettings& s)
{
    const auto& dry = stateFor<SampleType>().dryBuffer;
    const int n = buffer.getNumSamples();

    if (s.delta)
    {
        // m divides out the clip tone gain: a tone of 6 dB gives m of about 0.501.
        const float m = s.clipOn ? 1.0f / dbToGain (EngineParameters::read (params.analogClipTone)) : 1.0f;
        const auto ramp = transitions.beginDeltaBlock (SwitchTransitions::deltaWord (params), n);
        for (int c = 0; c < nCh; ++c)
        {
            auto* out = buffer.getWritePointer (c);
            const auto* d = dry.getReadPointer (c);
            auto dryGain = dryGainSmoother; // each channel follows the same ramp
            for (int i = 0; i < n; ++i)
            {
                // f rises linearly from ramp.start by ramp.step per sample.
                const float f = ramp.start + (float) i * ramp.step;
                out[i] = (SampleType) f * ((SampleType) m * out[i] - (SampleType) dryGain.getNextValue() * d[i]);
            }
        }
        // Delta ignores the dry/wet share, but both smoothers still advance n steps so they stay
        // in step with later blocks.
        dryWetSmoother.skip (n);
        dryGainSmoother.skip (n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto w = (SampleType) dryWetSmoother.getNextValue();
        const auto g = (SampleType) dryGainSmoother.getNextValue();
        for (int c = 0; c < nCh; ++c)
        {
            auto& x = buffer.getWritePointer (c)[i];
            // A linear crossfade: w = 0.25 gives 0.75 * g * dry + 0.25 * wet.
            x = (SampleType (1) - w) * (g * dry.getSample (c, i)) + w * x;
        }
    }
}

//==============================================================================
template <typename SampleType>
void VeldmereEngine::silenceNonFinite (juce::AudioBuffer<SampleType>& buffer, int nCh)
{
    for (int c = 0; c < nCh; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0;
    }
}

template <typename SampleType>
bool VeldmereEngine::recoverFromNonFinite (juce::AudioBuffer<SampleType>& buffer, int nCh)
{
    for (int c = 0; c < nCh; ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
            {
                // The whole buffer is cleared, every channel included.
                buffer.clear();
                resetSignalState();
                // Output then fades back in, as after leaving bypass.
                transitions.startLeavingBypass();
                return true;
            }
    }
    return false;
}

void VeldmereEngine::resetSignalState()
{
    const auto resetState = [] (auto& st)
    {
        if (st.oversampler != nullptr)
            st.oversampler->reset();
        for (auto* line : { &st.bypassDelay, &st.directDelay, &st.dryDelay, &st.latencyPadDelay })
            line->reset();
    };
    resetState (floatState);
    resetState (doubleState);
    filters.resetAllStates();
    fluctuation.reset();
    resetAfterBypass();
    // A non-finite sample may have reached the recurrent states of every size, not only 32 units.
    modelBank.resetAllRecurrent();
    // Every stage memory, including the hysteresis and the final alignment.
    analogStage.rebuild (oversampledRate, oversamplingPower, correction, maxBlockSize << oversamplingPower);
}

// Only processInSubBlocks is instantiated explicitly; the other sample-type templates are
// instantiated through its calls.
template void VeldmereEngine::processInSubBlocks<float> (juce::AudioBuffer<float>&);
template void VeldmereEngine::processInSubBlocks<double> (juce::AudioBuffer<double>&);
