/*
 * Adds to each channel a term derived from its low band, then optionally crossfades in a moving
 * all-pass ("bloom"). The band comes from two high-pass and two low-pass sections. Its
 * negative-going zero crossings flip a sign, which is smoothed and multiplied by the band's
 * magnitude. The product is optionally low-passed by two or four one-pole stages and added at half
 * the amount while an envelope gate is open. processSample does this one sample at a time.
 * processRun does the same arithmetic for both channels in vector lanes and writes every state
 * back at the end. prepare must run first, and setBandCutoff is where the sub low-pass coefficient
 * is computed.
 */
#include "HysteresisBandTracker.h"

#include <cmath>

namespace
{
    // Bloom all-pass corner with no envelope. applyBloom adds 115 Hz per unit of bloom times
    // envelope on top of it.
    constexpr double restingBloomHz = 5.0;
    // The gate opens above the first level, closes below the second and holds in between, so an
    // envelope hovering near one threshold does not chatter.
    constexpr float gateOpenLevel = 0.001f, gateCloseLevel = 0.0005f;
}

HysteresisBandTracker::HysteresisBandTracker()
{
    for (auto& s : bloomSmoother)
        s.setCurrentAndTargetValue (0.0);
}

void HysteresisBandTracker::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate;
    invSampleRate = 1.0 / newSampleRate;
    numChannels = newNumChannels;

    const auto fs = (float) sampleRate;
    // One-pole coefficients from time constants of 0.2, 2 and 0.5 ms. At 176400 Hz the attack
    // spans 35.28 samples, giving 1 - exp(-1/35.28) ≈ 0.028.
    attack = 1.0f - std::exp (-1.0f / (0.0002f * fs));
    release = 1.0f - std::exp (-1.0f / (0.002f * fs));
    signPole = std::exp (-1.0f / (0.0005f * fs));

    auto highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 31.5f);
    auto lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 63.2f);

    // Both channels get identical coefficients. The vector path copies the left sections'
    // coefficients into every lane and depends on this.
    for (int ch = 0; ch < 2; ++ch)
    {
        highPass1[ch].setCoefficients (*highPass);
        highPass2[ch].setCoefficients (*highPass);
        lowPass1[ch].setCoefficients (*lowPass);
        lowPass2[ch].setCoefficients (*lowPass);

        // The bloom corner glides over 20 ms of samples and presence fades over 20 ms. A
        // lastBloomFreq of -1 makes applyBloom compute its coefficient on the next call.
        bloomSmoother[ch].reset ((int) std::floor (0.02 * sampleRate));
        bloomSmoother[ch].setCurrentAndTargetValue (restingBloomHz);
        bloomPresence[ch].reset (sampleRate, 0.02);
        lastBloomFreq[ch] = -1.0;
    }

    // With -1 stored, the next setBandCutoff always rebuilds the low-passes and computes
    // subLpfCoef.
    lastBandCutoff = -1.0f;
    reset();
}

void HysteresisBandTracker::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        // Signs restart at +1 and gates closed. lastBloomFreq -1 forces a new all-pass coefficient
        // after the cleared memories.
        smoothedSign[ch] = signState[ch] = 1.0f;
        prevBand[ch] = envelope[ch] = 0.0f;
        gate[ch] = false;

        for (auto& stage : subLpfState)
            stage[ch] = 0.0f;

        for (auto* f : { &highPass1[ch], &highPass2[ch], &lowPass1[ch], &lowPass2[ch] })
            f->reset();

        allPassX1[ch] = allPassY1[ch] = 0.0;
        lastBloomFreq[ch] = -1.0;
    }
}

void HysteresisBandTracker::resetBloom() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        // A channel whose bloom presence is above 0 still mixes the all-pass into its output, so
        // its memory is kept. Only channels with silent bloom restart clean.
        if (bloomPresence[ch].getCurrentValue() > 0.0f)
            continue;
        allPassX1[ch] = allPassY1[ch] = 0.0;
        lastBloomFreq[ch] = -1.0;
    }
}

void HysteresisBandTracker::setBandCutoff (float hz)
{
    // Moves under 0.1 Hz keep the current coefficients, so a cutoff that barely changes is not
    // redesigned every call.
    if (std::abs (hz - lastBandCutoff) < 0.1f)
        return;

    lastBandCutoff = hz;
    auto lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, hz);

    for (int ch = 0; ch < 2; ++ch)
    {
        lowPass1[ch].setCoefficients (*lowPass);
        lowPass2[ch].setCoefficients (*lowPass);
    }

    // At 100 Hz and 176400 Hz this is about 0.00356.
    subLpfCoef = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * hz / (float) sampleRate);
}

float HysteresisBandTracker::bandOf (float x, int ch) noexcept
{
    // Two high-pass sections at 31.5 Hz, then two low-pass sections at the band cutoff (63.2 Hz
    // until setBandCutoff changes it).
    return lowPass2[ch].processSample (lowPass1[ch].processSample (highPass2[ch].processSample (highPass1[ch].processSample (x))));
}

float HysteresisBandTracker::subLowPass (float v, int ch, int subLpf) noexcept
{
    const auto c = subLpfCoef;

    // Any mode at or above subLpf2Pole runs two cascaded one-poles, and only subLpf4Pole adds two
    // more. Lower modes return v unchanged.
    if (subLpf >= subLpf2Pole)
    {
        subLpfState[0][ch] += (v - subLpfState[0][ch]) * c;
        subLpfState[1][ch] += (subLpfState[0][ch] - subLpfState[1][ch]) * c;
        v = subLpfState[1][ch];
    }

    if (subLpf == subLpf4Pole)
    {
        subLpfState[2][ch] += (v - subLpfState[2][ch]) * c;
        subLpfState[3][ch] += (subLpfState[2][ch] - subLpfState[3][ch]) * c;
        v = subLpfState[3][ch];
    }

    return v;
}

void HysteresisBandTracker::updateGate (float band, int ch) noexcept
{
    const auto level = std::abs (band);
    // Rising levels use the attack coefficient and falling levels the release.
    envelope[ch] += (level - envelope[ch]) * (level > envelope[ch] ? attack : release);

    if (envelope[ch] > gateOpenLevel)
        gate[ch] = true;
    else if (envelope[ch] < gateCloseLevel)
        gate[ch] = false;
}

float HysteresisBandTracker::applyBloom (float x, int ch, double bloom) noexcept
{
    // Bloom 1 with an envelope of 0.2 targets 5 + 115 × 0.2 = 28 Hz, reached over the smoother's
    // ramp.
    bloomSmoother[ch].setTargetValue (restingBloomHz + 115.0 * bloom * (double) envelope[ch]);
    const auto fc = bloomSmoother[ch].getNextValue();

    // The tangent is recomputed only when the corner moves by more than 0.01 Hz.
    if (std::abs (fc - lastBloomFreq[ch]) > 0.01)
    {
        lastBloomFreq[ch] = fc;
        const auto t = std::tan (juce::MathConstants<double>::pi * fc * invSampleRate);
        allPassCoef[ch] = (t - 1.0) / (t + 1.0);
    }

    const auto a = allPassCoef[ch];
    const auto in = (double) x;
    // A first-order all-pass: the magnitude stays 1 and only the phase shifts around the corner.
    const auto y = a * in + allPassX1[ch] - a * allPassY1[ch];
    allPassX1[ch] = in;
    allPassY1[ch] = y;
    return (float) y;
}

float HysteresisBandTracker::processSample (float x, int ch, int blockChannels, float amount, int subLpf, double bloom) noexcept
{
    const auto band = bandOf (x, ch);

    // The second channel follows the first one's sign so the stereo image stays put.
    if (ch > 0 && blockChannels > 1)
        signState[1] = signState[0];
    else if (band < 0.0f && prevBand[ch] >= 0.0f)
        signState[ch] = -signState[ch];

    // prevBand advances for every channel, including a second channel that copies its sign.
    prevBand[ch] = band;
    // Smoothing turns each sign flip into a ramp over roughly 0.5 ms instead of a step.
    smoothedSign[ch] += (1.0f - signPole) * (signState[ch] - smoothedSign[ch]);

    const auto v = subLowPass (smoothedSign[ch] * std::abs (band), ch, subLpf);
    updateGate (band, ch);

    // The term is added only while the gate is open, at half the amount.
    x += amount * (gate[ch] ? v : 0.0f) * 0.5f;
    return bloomStep (x, ch, bloom);
}

//==============================================================================
namespace
{
    // Lane 0 holds the left channel, lane 1 the right; the other two stay unused. Each lane
    // computes exactly what the scalar code computes (no fused operations on this target).
    using Lanes = float __attribute__ ((vector_size (16)));
    using LaneMask = int __attribute__ ((vector_size (16)));

    Lanes splat (float v) noexcept { return Lanes { v, v, v, v }; }

    // One second-order section per channel, in the operation order of BiquadSection.
    struct LaneBiquad
    {
        Lanes b0, b1, b2, a1, a2, s1, s2;

        // Coefficients are taken from the left section alone. State lane 0 comes from the left
        // section and lane 1 from the right.
        static LaneBiquad of (const BiquadSection<float>& left, const BiquadSection<float>& right) noexcept
        {
            const auto l = left.parts(), r = right.parts();
            return { splat (l.b0), splat (l.b1), splat (l.b2), splat (l.a1), splat (l.a2),
                     Lanes { l.s1, r.s1, 0.0f, 0.0f }, Lanes { l.s2, r.s2, 0.0f, 0.0f } };
        }

        Lanes process (Lanes x) noexcept
        {
            const auto y = (b0 * x) + s1;
            s1 = (b1 * x) - (a1 * y) + s2;
            s2 = (b2 * x) - (a2 * y);
            return y;
        }

        // Only the first numChannels lanes are written back, so a mono run leaves the right
        // sections' state as it was.
        void storeTo (BiquadSection<float>* sections, int numChannels) const noexcept
        {
            for (int ch = 0; ch < numChannels; ++ch)
                sections[ch].setState (s1[ch], s2[ch]);
        }
    };

    Lanes absolute (Lanes v) noexcept
    {
        // Clearing the sign bit gives the same value as std::abs in the scalar path.
        const auto bits = (LaneMask) v & LaneMask { 0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff };
        return (Lanes) bits;
    }
}

bool HysteresisBandTracker::bloomAtRest (int ch, double bloom) const noexcept
{
    // processSample would set a target of 0 that it already has and read a presence of 0.
    return bloom <= 0.0 && bloomPresence[ch].getTargetValue() == 0.0f && ! bloomPresence[ch].isSmoothing();
}

float HysteresisBandTracker::bloomStep (float x, int ch, double bloom) noexcept
{
    // Presence ramps toward 1 while bloom is positive and toward 0 otherwise. At 0 the all-pass is
    // not stepped, so its state holds.
    bloomPresence[ch].setTargetValue (bloom > 0.0 ? 1.0f : 0.0f);
    const auto presence = bloomPresence[ch].getNextValue();
    if (presence > 0.0f)
        x += presence * (applyBloom (x, ch, bloom) - x);
    return x;
}

void HysteresisBandTracker::processRun (double* const* data, int blockChannels, int numSamples, const float* amounts,
                                        int subLpf, double bloom) noexcept
{
    // Channels beyond two are ignored.
    if (numSamples <= 0 || blockChannels < 1)
        return;

    // Dispatching on the mode makes the sub low-pass choice a compile-time constant, so the loop
    // carries no branch for it.
    if (subLpf == subLpf4Pole)
        runBothChannels<subLpf4Pole> (data, std::min (blockChannels, 2), numSamples, amounts, bloom);
    else if (subLpf >= subLpf2Pole)
        runBothChannels<subLpf2Pole> (data, std::min (blockChannels, 2), numSamples, amounts, bloom);
    else
        runBothChannels<subLpfOff> (data, std::min (blockChannels, 2), numSamples, amounts, bloom);
}

// processSample for both channels at once, with the state in registers for the whole run.
template <int subLpf>
void HysteresisBandTracker::runBothChannels (double* const* data, int blockChannels, int numSamples, const float* amounts,
                                             double bloom) noexcept
{
    // A mono block feeds 0 into lane 1, and that lane's results are never written back.
    const auto stereo = blockChannels > 1;
    LaneBiquad hp1 = LaneBiquad::of (highPass1[0], highPass1[1]), hp2 = LaneBiquad::of (highPass2[0], highPass2[1]);
    LaneBiquad lp1 = LaneBiquad::of (lowPass1[0], lowPass1[1]), lp2 = LaneBiquad::of (lowPass2[0], lowPass2[1]);
    const auto pair = [] (const float (&v)[2]) { return Lanes { v[0], v[1], 0.0f, 0.0f }; };
    auto smoothed = pair (smoothedSign), previous = pair (prevBand), env = pair (envelope);
    // Both lanes share one sign, taken from the left channel's crossings, as processSample does
    // for stereo.
    float sign = signState[0];
    bool stepped = false;
    LaneMask open { gate[0] ? -1 : 0, gate[1] ? -1 : 0, 0, 0 };
    Lanes sub[4] {};
    for (int k = 0; k < 4; ++k)
        sub[k] = pair (subLpfState[k]);

    const auto signStep = splat (1.0f - signPole), attacks = splat (attack), releases = splat (release);
    const auto coefficient = splat (subLpfCoef), zero = splat (0.0f);
    // Bloom is fixed for the whole run, so a channel at rest at the start stays at rest, and
    // bloomStep can be skipped for it.
    const bool bloomRuns[2] { ! bloomAtRest (0, bloom), stereo && ! bloomAtRest (1, bloom) };

    for (int n = 0; n < numSamples; ++n)
    {
        // A sample whose amount is not above 0 (NaN included) is skipped entirely: no filter,
        // sign, envelope or gate advances, and the sample keeps its value.
        if (! (amounts[n] > 0.0f))
            continue;

        stepped = true;
        Lanes x { (float) data[0][n], stereo ? (float) data[1][n] : 0.0f, 0.0f, 0.0f };
        const auto band = lp2.process (lp1.process (hp2.process (hp1.process (x))));

        // The second channel follows the first one's sign so the stereo image stays put.
        if (band[0] < 0.0f && previous[0] >= 0.0f)
            sign = -sign;
        previous = band;
        smoothed += signStep * (Lanes { sign, sign, 0.0f, 0.0f } - smoothed);

        const auto level = absolute (band);
        auto v = smoothed * level;

        if constexpr (subLpf >= subLpf2Pole)
        {
            sub[0] += (v - sub[0]) * coefficient;
            sub[1] += (sub[0] - sub[1]) * coefficient;
            v = sub[1];
        }

        if constexpr (subLpf == subLpf4Pole)
        {
            sub[2] += (v - sub[2]) * coefficient;
            sub[3] += (sub[2] - sub[3]) * coefficient;
            v = sub[3];
        }

        env += (level - env) * (level > env ? attacks : releases);
        // Same rule as updateGate: a lane opens above the open level and otherwise stays open
        // unless it falls below the close level.
        open = (env > splat (gateOpenLevel)) | (open & ~(env < splat (gateCloseLevel)));
        x += splat (amounts[n]) * (open ? v : zero) * 0.5f;

        for (int ch = 0; ch < blockChannels; ++ch)
        {
            auto y = x[ch];
            if (bloomRuns[ch])
            {
                // applyBloom reads envelope[ch] for its corner, so the lane's envelope is stored
                // before the bloom step.
                envelope[ch] = env[ch];
                y = bloomStep (y, ch, bloom);
            }
            data[ch][n] = (double) y;
        }
    }

    hp1.storeTo (highPass1, blockChannels);
    hp2.storeTo (highPass2, blockChannels);
    lp1.storeTo (lowPass1, blockChannels);
    lp2.storeTo (lowPass2, blockChannels);
    signState[0] = sign;
    // The right sign follows the left only if a stereo sample actually ran, matching
    // processSample.
    if (stereo && stepped)
        signState[1] = sign;

    for (int ch = 0; ch < blockChannels; ++ch)
    {
        smoothedSign[ch] = smoothed[ch];
        prevBand[ch] = previous[ch];
        envelope[ch] = env[ch];
        gate[ch] = open[ch] != 0;
        for (int k = 0; k < 4; ++k)
            subLpfState[k][ch] = sub[k][ch];
    }
}
