/*
 * Turns linear gain into decibel text or clamped decibel values, maps clip reduction onto a 0..1
 * meter proportion, and decays a peak hold.
 */
#include "LevelText.h"

#include <cmath>

namespace LevelText
{
juce::String formatDecibels (float gain)
{
    static const juce::String silence ("-inf dB");
    if (gain <= 0.0f)
        return silence;
    const float db = std::max (-100.0f, 20.0f * std::log10 (gain));
    if (db <= -99.0f)
        return silence;
    return juce::String (db, 1) + " dB";
}

float gainToDecibels (float gain, float floorDb) noexcept
{
    return gain > 0.0f ? std::max (floorDb, 20.0f * std::log10 (gain)) : floorDb;
}

float clipReductionProportion (float reduction) noexcept
{
    if (reduction <= 0.000001f)
        return 0.0f;
    return juce::jlimit (0.0f, 1.0f, -(10.0f / 3.0f) * std::log10 (std::max (1.0f - reduction, 0.001f)));
}

void decayPeakHold (float& hold, float value) noexcept
{
    // A new peak at or above the hold replaces it; otherwise the hold falls 0.015 per call,
    // stopping at 0.
    hold = value >= hold ? value : std::max (hold - 0.015f, 0.0f);
}
} // namespace LevelText
