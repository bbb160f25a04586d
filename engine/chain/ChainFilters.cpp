#include "ChainFilters.h"
#include "LpfCutoff.h"

float ChainFilters::mappedQ (float resonance, float documentQ)
{
    const float r = juce::jlimit (0.0f, 1.0f, resonance / 100.0f);
    return 0.707f + r * (documentQ - 0.707f);
}

void ChainFilters::prepare (double rate, double oversampledRate, int lpfScale)
{
    hostRate = rate;
    maxLpfScaleIndex.store (maxLpfScaleIndexFor (rate));

    const auto lowPass = juce::dsp::IIR::Coefficients<double>::makeLowPass (rate, getLpfCutoff (rate, (float) lpfScale, maxLpfScaleIndex.load()),
                                                                            (double) specs.tubeLpf.currentQ);
    for (auto& f : lowPassFilters)
    {
        f.coefficients = lowPass;
        f.reset();
    }
    lastLpfScale = -1;

    designHighPass (rate, oversampledRate);
    resetHighPassStates();
}

void ChainFilters::designHighPass (double rate, double oversampledRate)
{
    const auto& spec = currentHighPassSpec();
    const auto oversampled = juce::dsp::IIR::Coefficients<double>::makeHighPass (oversampledRate, spec.cutoffHz, spec.currentQ);
    const auto atHostRate = juce::dsp::IIR::Coefficients<double>::makeHighPass (rate, spec.cutoffHz, spec.currentQ);
    for (auto& f : highPassFiltersOversampled)
        f.coefficients = oversampled;
    for (auto& f : highPassFilters)
        f.coefficients = atHostRate;
}

void ChainFilters::update (const Settings& s, double rate, double oversampledRate)
{
    if (std::abs (s.lpfResonance - lastLpfResonance) > 0.01f || s.lpfScale != lastLpfScale)
    {
        lastLpfResonance = s.lpfResonance;
        lastLpfScale = s.lpfScale;
        specs.tubeLpf.currentQ = mappedQ (s.lpfResonance, specs.tubeLpf.documentQ);
        const auto lowPass = juce::dsp::IIR::Coefficients<double>::makeLowPass (
            rate, getLpfCutoff (rate, (float) s.lpfScale, maxLpfScaleIndex.load (std::memory_order_relaxed)), specs.tubeLpf.currentQ);
        for (auto& f : lowPassFilters)
            f.coefficients = lowPass;
    }

    if (std::abs (s.hpfResonance - lastHpfResonance) > 0.01f || s.hpfTight != lastHpfTight)
    {
        lastHpfResonance = s.hpfResonance;
        lastHpfTight = s.hpfTight;
        auto& spec = s.hpfTight ? specs.tubeHpf : specs.xfmrHpf;
        spec.currentQ = mappedQ (s.hpfResonance, spec.documentQ);
        designHighPass (rate, oversampledRate);
    }
}

void ChainFilters::redesignOversampledHighPass (double oversampledRate)
{
    const auto& spec = currentHighPassSpec();
    const auto oversampled = juce::dsp::IIR::Coefficients<double>::makeHighPass (oversampledRate, spec.cutoffHz, spec.currentQ);
    for (auto& f : highPassFiltersOversampled)
        f.coefficients = oversampled;
}

void ChainFilters::resetHighPassStates()
{
    for (auto& f : highPassFiltersOversampled)
        f.reset();
    for (auto& f : highPassFilters)
        f.reset();
}

void ChainFilters::resetAllStates()
{
    resetHighPassStates();
    for (auto& f : lowPassFilters)
        f.reset();
}

namespace
{
template <typename SampleType>
void runFilters (ChainFilters::Filter (&filters)[2], juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        auto& filter = filters[c];
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = (SampleType) filter.processSample ((double) data[i]);
    }
}
} // namespace

template <typename SampleType>
void ChainFilters::applyHighPass (juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    runFilters (highPassFilters, buffer, numChannels);
}

template <typename SampleType>
void ChainFilters::applyLowPass (juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    runFilters (lowPassFilters, buffer, numChannels);
}

template void ChainFilters::applyHighPass<float> (juce::AudioBuffer<float>&, int);
template void ChainFilters::applyHighPass<double> (juce::AudioBuffer<double>&, int);
template void ChainFilters::applyLowPass<float> (juce::AudioBuffer<float>&, int);
template void ChainFilters::applyLowPass<double> (juce::AudioBuffer<double>&, int);
