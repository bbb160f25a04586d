/*
 * Designs and runs the chain's second-order low-pass and high-pass filters in double precision.
 * prepare designs both for a new rate and clears their states, while update redesigns only the
 * filter whose settings moved and leaves the running states alone. Each design is installed twice:
 * shared by the two JUCE filters that only hold it, and copied into the two inline sections that
 * process the samples. The high-pass also has a copy designed from the same spec at the
 * oversampled rate.
 */
#include "ChainFilters.h"
#include "LpfCutoff.h"

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<double>;

// Installs a design without clearing anything; callers that need fresh states call reset
// themselves.
void install (ChainFilters::Filter (&filters)[2], ChainFilters::Section (&sections)[2], const Coefficients::Ptr& design)
{
    for (auto& f : filters)
        f.coefficients = design;
    for (auto& s : sections)
        s.setCoefficients (*design);
}

// Only the sections run samples; the JUCE filters beside them hold no state worth clearing.
void reset (ChainFilters::Section (&sections)[2])
{
    for (auto& s : sections)
        s.reset();
}
} // namespace

// Resonance is a percentage clamped to 0..100 that moves Q linearly from 0.707 to documentQ; for
// example, 50 with documentQ 1.5 gives 0.707 + 0.5 * 0.793 = 1.1035.
float ChainFilters::mappedQ (float resonance, float documentQ)
{
    const float r = juce::jlimit (0.0f, 1.0f, resonance / 100.0f);
    return 0.707f + r * (documentQ - 0.707f);
}

void ChainFilters::prepare (double rate, double oversampledRate, int lpfScale)
{
    hostRate = rate;
    // Stored before the low-pass design below reads it back as the cutoff's scale limit.
    maxLpfScaleIndex.store (maxLpfScaleIndexFor (rate));

    const auto lowPass = Coefficients::makeLowPass (rate, getLpfCutoff (rate, (float) lpfScale, maxLpfScaleIndex.load()),
                                                                            (double) specs.tubeLpf.currentQ);
    install (lowPassFilters, lowPassSections, lowPass);
    reset (lowPassSections);
    // -1 never equals a choice index, so the next update redesigns the low-pass with its
    // resonance-mapped Q.
    lastLpfScale = -1;

    designHighPass (rate, oversampledRate);
    resetHighPassStates();
}

// Both high-pass designs follow the spec that lastHpfTight selects, so that flag must be current
// before this runs.
void ChainFilters::designHighPass (double rate, double oversampledRate)
{
    redesignOversampledHighPass (oversampledRate);
    const auto& spec = currentHighPassSpec();
    install (highPassFilters, highPassSections, Coefficients::makeHighPass (rate, spec.cutoffHz, spec.currentQ));
}

void ChainFilters::update (const Settings& s, double rate, double oversampledRate)
{
    // The last values start at -1, so the first update always redesigns; smaller resonance moves
    // than 0.01 are ignored.
    if (std::abs (s.lpfResonance - lastLpfResonance) > 0.01f || s.lpfScale != lastLpfScale)
    {
        lastLpfResonance = s.lpfResonance;
        lastLpfScale = s.lpfScale;
        specs.tubeLpf.currentQ = mappedQ (s.lpfResonance, specs.tubeLpf.documentQ);
        const auto lowPass = Coefficients::makeLowPass (
            rate, getLpfCutoff (rate, (float) s.lpfScale, maxLpfScaleIndex.load (std::memory_order_relaxed)), specs.tubeLpf.currentQ);
        install (lowPassFilters, lowPassSections, lowPass);
    }

    if (std::abs (s.hpfResonance - lastHpfResonance) > 0.01f || s.hpfTight != lastHpfTight)
    {
        lastHpfResonance = s.hpfResonance;
        // Set before designHighPass, whose currentHighPassSpec must return the spec changed just
        // below.
        lastHpfTight = s.hpfTight;
        auto& spec = s.hpfTight ? specs.tubeHpf : specs.xfmrHpf;
        spec.currentQ = mappedQ (s.hpfResonance, spec.documentQ);
        designHighPass (rate, oversampledRate);
    }
}

void ChainFilters::redesignOversampledHighPass (double oversampledRate)
{
    const auto& spec = currentHighPassSpec();
    install (highPassFiltersOversampled, highPassSectionsOversampled,
             Coefficients::makeHighPass (oversampledRate, spec.cutoffHz, spec.currentQ));
}

void ChainFilters::resetHighPassStates()
{
    reset (highPassSectionsOversampled);
    reset (highPassSections);
}

void ChainFilters::resetAllStates()
{
    resetHighPassStates();
    reset (lowPassSections);
}

namespace
{
// Only the first two channels run; each sample goes through its channel's section in double and is
// cast back.
template <typename SampleType>
void runFilters (ChainFilters::Section (&sections)[2], juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
    {
        auto* data = buffer.getWritePointer (c);
        auto& filter = sections[c];
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            data[i] = (SampleType) filter.processSample ((double) data[i]);
    }
}
} // namespace

template <typename SampleType>
void ChainFilters::applyHighPass (juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    runFilters (highPassSections, buffer, numChannels);
}

template <typename SampleType>
void ChainFilters::applyLowPass (juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    runFilters (lowPassSections, buffer, numChannels);
}

// The templates are defined in this file, so each sample type the chain uses is instantiated here.
template void ChainFilters::applyHighPass<float> (juce::AudioBuffer<float>&, int);
template void ChainFilters::applyHighPass<double> (juce::AudioBuffer<double>&, int);
template void ChainFilters::applyLowPass<float> (juce::AudioBuffer<float>&, int);
template void ChainFilters::applyLowPass<double> (juce::AudioBuffer<double>&, int);
