#include "HysteresisBandTracker.h"

#include <cmath>

namespace
{
    constexpr double restingBloomHz = 5.0;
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
    attack = 1.0f - std::exp (-1.0f / (0.0002f * fs));
    release = 1.0f - std::exp (-1.0f / (0.002f * fs));
    signPole = std::exp (-1.0f / (0.0005f * fs));

    auto highPass = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, 31.5f);
    auto lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, 63.2f);

    for (int ch = 0; ch < 2; ++ch)
    {
        highPass1[ch].setCoefficients (*highPass);
        highPass2[ch].setCoefficients (*highPass);
        lowPass1[ch].setCoefficients (*lowPass);
        lowPass2[ch].setCoefficients (*lowPass);

        bloomSmoother[ch].reset ((int) std::floor (0.02 * sampleRate));
        bloomSmoother[ch].setCurrentAndTargetValue (restingBloomHz);
        bloomPresence[ch].reset (sampleRate, 0.02);
        lastBloomFreq[ch] = -1.0;
    }

    lastBandCutoff = -1.0f;
    reset();
}

void HysteresisBandTracker::reset() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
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
        if (bloomPresence[ch].getCurrentValue() > 0.0f)
            continue;
        allPassX1[ch] = allPassY1[ch] = 0.0;
        lastBloomFreq[ch] = -1.0;
    }
}

void HysteresisBandTracker::setBandCutoff (float hz)
{
    if (std::abs (hz - lastBandCutoff) < 0.1f)
        return;

    lastBandCutoff = hz;
    auto lowPass = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, hz);

    for (int ch = 0; ch < 2; ++ch)
    {
        lowPass1[ch].setCoefficients (*lowPass);
        lowPass2[ch].setCoefficients (*lowPass);
    }

    subLpfCoef = 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * hz / (float) sampleRate);
}

float HysteresisBandTracker::bandOf (float x, int ch) noexcept
{
    return lowPass2[ch].processSample (lowPass1[ch].processSample (highPass2[ch].processSample (highPass1[ch].processSample (x))));
}

float HysteresisBandTracker::subLowPass (float v, int ch, int subLpf) noexcept
{
    const auto c = subLpfCoef;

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
    envelope[ch] += (level - envelope[ch]) * (level > envelope[ch] ? attack : release);

    if (envelope[ch] > gateOpenLevel)
        gate[ch] = true;
    else if (envelope[ch] < gateCloseLevel)
        gate[ch] = false;
}

float HysteresisBandTracker::applyBloom (float x, int ch, double bloom) noexcept
{
    bloomSmoother[ch].setTargetValue (restingBloomHz + 115.0 * bloom * (double) envelope[ch]);
    const auto fc = bloomSmoother[ch].getNextValue();

    if (std::abs (fc - lastBloomFreq[ch]) > 0.01)
    {
        lastBloomFreq[ch] = fc;
        const auto t = std::tan (juce::MathConstants<double>::pi * fc * invSampleRate);
        allPassCoef[ch] = (t - 1.0) / (t + 1.0);
    }

    const auto a = allPassCoef[ch];
    const auto in = (double) x;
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

    prevBand[ch] = band;
    smoothedSign[ch] += (1.0f - signPole) * (signState[ch] - smoothedSign[ch]);

    const auto v = subLowPass (smoothedSign[ch] * std::abs (band), ch, subLpf);
    updateGate (band, ch);

    x += amount * (gate[ch] ? v : 0.0f) * 0.5f;

    bloomPresence[ch].setTargetValue (bloom > 0.0 ? 1.0f : 0.0f);
    const auto presence = bloomPresence[ch].getNextValue();
    if (presence > 0.0f)
        x += presence * (applyBloom (x, ch, bloom) - x);

    return x;
}
