#pragma once

#include "FilterCoefficients.h"
#include "../analog/BiquadSection.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

// The amplifier's low-pass corner near the top of the band and its high-pass corner of a few
// hertz, both second order with measured Q. Coefficients are redesigned only when a setting moves
// past its threshold; a redesign keeps the filter states.
class ChainFilters
{
public:
    using Filter = juce::dsp::IIR::Filter<double>;

    struct Settings
    {
        float lpfResonance = 0.0f, hpfResonance = 0.0f;
        bool hpfTight = false;
        int lpfScale = 0; // truncated choice index
    };

    static float mappedQ (float resonance, float documentQ);

    void prepare (double hostRate, double oversampledRate, int lpfScale);
    void update (const Settings& s, double hostRate, double oversampledRate);

    // After an oversampling change: the oversampled high-pass for the new rate, states reset.
    void redesignOversampledHighPass (double oversampledRate);
    void resetHighPassStates();
    void resetAllStates();

    template <typename SampleType>
    void applyHighPass (juce::AudioBuffer<SampleType>& buffer, int numChannels);
    template <typename SampleType>
    void applyLowPass (juce::AudioBuffer<SampleType>& buffer, int numChannels);

    const FilterSpec& currentHighPassSpec() const noexcept { return lastHpfTight ? specs.tubeHpf : specs.xfmrHpf; }

    using Section = BiquadSection<double>;

    FilterSpecs specs;
    // The JUCE filters only hold the current designs (one shared by both channels), which the
    // drawn curves are checked against; the samples run through the inline sections beside
    // them, which compute the same and are called once per sample.
    Filter lowPassFilters[2], highPassFilters[2], highPassFiltersOversampled[2];
    Section lowPassSections[2], highPassSections[2], highPassSectionsOversampled[2];
    std::atomic<int> maxLpfScaleIndex { 2 };
    double hostRate = 44100.0;

private:
    void designHighPass (double hostRateToUse, double oversampledRate);

    float lastLpfResonance = -1.0f;
    int lastLpfScale = -1;
    float lastHpfResonance = -1.0f;
    bool lastHpfTight = false;
};
