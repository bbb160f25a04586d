#pragma once

#include <juce_core/juce_core.h>

// Gains shown as text and held as decaying peaks by the editor's meters.
namespace LevelText
{
// "-inf dB" for silence (at or below -99 dB), otherwise the level with one decimal, "-12.3 dB".
juce::String formatDecibels (float gain);

// Level in dB with a floor: the floor for a gain of 0 or below.
float gainToDecibels (float gain, float floorDb) noexcept;

// Clipper gain reduction (0..1 of the signal taken away) as a 0..1 share of 6 dB.
float clipReductionProportion (float reduction) noexcept;

// A new maximum is taken at once; otherwise the hold falls by 0.015 per call, not below 0.
void decayPeakHold (float& hold, float value) noexcept;
} // namespace LevelText
