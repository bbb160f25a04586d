#pragma once

#include "SoftClipper.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** Clipper controls as read once per block. */
struct ClipperControls
{
    float ceiling = 100.0f;     // analogClipCeil, 0..100 -> -12..0 dBFS
    float driveDb = 0.0f;       // analogClipTone, 0..24 dB
    float character = 0.0f;     // analogClipChar, 0 "Cold" .. 10 "Hot"
    float symmetry = 50.0f;     // clipSymmetry, 0..100 %
    bool biasMode = false;      // clipBiasMode
    bool muteCharacter = false; // muteClipCh
    bool muteSymmetry = false;  // muteClipSym
};

/** The clipper's six shape values, each smoothed per oversampled sample. */
class ClipperShape
{
public:
    static ClipperShapeValues targetsFor (const ClipperControls& controls) noexcept;

    /** Values the chain leaves the shape at while the analog stage does not run. */
    static ClipperShapeValues restingValues() noexcept { return {}; }

    /** Sets the ramp length and jumps every value to its target. */
    void setRampLength (int numSteps) noexcept;
    void setTargets (const ClipperShapeValues& targets) noexcept;
    void setCurrentAndTargets (const ClipperShapeValues& values) noexcept;

    /** Advances every value by one step and returns them. */
    ClipperShapeValues next() noexcept;
    ClipperShapeValues current() const noexcept;

private:
    template <typename Fn>
    void forEach (Fn&& fn) noexcept;

    juce::SmoothedValue<double> preGain { 1.0 }, positiveScale { 1.0 }, negativeScale { 1.0 },
                                negativeCeiling { 1.0 }, positiveKnee { 0.501 }, negativeKnee { 0.501 };
};
