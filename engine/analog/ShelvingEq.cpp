/*
 * Two-channel low and high shelving filters whose corners move outwards as their gain grows.
 * prepare installs unity shelves and forces a redesign. updateDesign, called once per block,
 * glides each gain towards its target. It redesigns a shelf only when the glided gain has moved by
 * more than 0.05 dB.
 */
#include "ShelvingEq.h"

#include <cmath>

double ShelvingEq::lowShelfCornerHz (float gainDb) noexcept
{
    // The corner halves for every 3 dB of boost or cut: 0 dB gives 125.8 Hz, and ±6 dB gives 31.45
    // Hz.
    return 125.8 * std::pow (2.0, -std::abs ((double) gainDb) / 3.0);
}

double ShelvingEq::highShelfCornerHz (float gainDb) noexcept
{
    // The corner doubles for every 3 dB: 0 dB gives 2212.5 Hz, and ±6 dB gives 8850 Hz.
    return 2212.5 * std::pow (2.0, std::abs ((double) gainDb) / 3.0);
}

double ShelvingEq::gainFactor (float gainDb) noexcept
{
    // Converts dB to linear amplitude; at or below -100 dB the factor is 0.
    return gainDb > -100.0f ? std::pow (10.0, (double) gainDb * 0.05) : 0.0;
}

void ShelvingEq::install (Filter (&filters)[2], Coefficients::Ptr coefficients)
{
    for (auto& f : filters)
        f.setCoefficients (*coefficients);
}

void ShelvingEq::prepare (double sampleRate)
{
    install (lowShelfFilters, Coefficients::makeLowShelf (sampleRate, lowShelfCornerHz (0.0f), lowShelfQ, 1.0));
    install (highShelfFilters, Coefficients::makeHighShelf (sampleRate, highShelfCornerHz (0.0f), highShelfQ, 1.0));
    reset();
    forceRedesign();
}

void ShelvingEq::reset() noexcept
{
    for (auto* filters : { lowShelfFilters, highShelfFilters })
        for (int ch = 0; ch < 2; ++ch)
            filters[ch].reset();
}

float ShelvingEq::glide (float lastGainDb, float targetGainDb) noexcept
{
    // After prepare or forceRedesign the shelf jumps straight to its target gain, with no glide.
    if (lastGainDb == forceRedesignGain)
        return targetGainDb;
    // Example: last 0 dB and target 6 dB give 1 dB, and the rest follows 1 dB per update.
    return lastGainDb + juce::jlimit (-maxGlideDb, maxGlideDb, targetGainDb - lastGainDb);
}

void ShelvingEq::updateDesign (float lowGainDb, float highGainDb, double sampleRate)
{
    lowGainDb = glide (lastLowShelfGain, lowGainDb);
    highGainDb = glide (lastHighShelfGain, highGainDb);

    // The filters keep their states across a redesign so a gain ramp does not click.
    if (std::abs (lowGainDb - lastLowShelfGain) > 0.05f)
    {
        lastLowShelfGain = lowGainDb;
        install (lowShelfFilters, Coefficients::makeLowShelf (sampleRate, lowShelfCornerHz (lowGainDb), lowShelfQ, gainFactor (lowGainDb)));
    }

    if (std::abs (highGainDb - lastHighShelfGain) > 0.05f)
    {
        lastHighShelfGain = highGainDb;
        install (highShelfFilters, Coefficients::makeHighShelf (sampleRate, highShelfCornerHz (highGainDb), highShelfQ, gainFactor (highGainDb)));
    }
}
