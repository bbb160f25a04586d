/*
 * Turns the clipper's block-rate controls into six shape values and keeps one smoother per value.
 * targetsFor computes the targets. forEach pairs each smoother with its ClipperShapeValues field,
 * so setTargets, setCurrentAndTargets and next move all six together, one step per call, while
 * current reads them without advancing.
 */
#include "ClipperShape.h"

#include <cmath>

ClipperShapeValues ClipperShape::targetsFor (const ClipperControls& controls) noexcept
{
    const auto ceiling = juce::Decibels::decibelsToGain (juce::jmap (controls.ceiling, 0.0f, 100.0f, -12.0f, 0.0f), -100.0f);
    const auto drive = juce::Decibels::decibelsToGain (controls.driveDb, -100.0f);
    const auto character = controls.muteCharacter ? 0.0f : controls.character;
    const auto symmetry = controls.muteSymmetry ? 0.0f : controls.symmetry;

    // Character 0 gives a 6 dB knee, so knee = 10^(-0.3) ≈ 0.501. Character 10 gives 0 dB, which
    // is below 0.01 and sets the knee to exactly 1.
    const auto kneeDb = (1.0f - character / 10.0f) * 6.0f;
    const auto knee = kneeDb < 0.01f ? 1.0f : std::pow (10.0f, -kneeDb * 0.05f);
    // Symmetry 0..100 maps asym to 1.0..1.1, so 50 gives 1.05.
    const auto asym = 1.0f + symmetry / 100.0f * (1.1f - 1.0f);

    const auto ceil = (double) ceiling, k = (double) knee, a = (double) asym;

    ClipperShapeValues v;
    // Ceiling 50 maps to -6 dB, about 0.501, so a 0 dB drive gives a pre-gain near 2.
    v.preGain = (double) drive / ceil;
    v.positiveScale = ceil;
    v.positiveKnee = k;

    // Bias mode divides the negative side's scale by asym. Otherwise the scale stays at the
    // ceiling, the negative ceiling drops to 1/asym, and the knee is capped at that ceiling.
    if (controls.biasMode)
    {
        v.negativeScale = ceil / a;
        v.negativeCeiling = 1.0;
        v.negativeKnee = k;
    }
    else
    {
        v.negativeScale = ceil;
        v.negativeCeiling = 1.0 / a;
        v.negativeKnee = std::min (k, 1.0 / a);
    }

    return v;
}

template <typename Fn>
void ClipperShape::forEach (Fn&& fn) noexcept
{
    fn (preGain, &ClipperShapeValues::preGain);
    fn (positiveScale, &ClipperShapeValues::positiveScale);
    fn (negativeScale, &ClipperShapeValues::negativeScale);
    fn (negativeCeiling, &ClipperShapeValues::negativeCeiling);
    fn (positiveKnee, &ClipperShapeValues::positiveKnee);
    fn (negativeKnee, &ClipperShapeValues::negativeKnee);
}

void ClipperShape::setRampLength (int numSteps) noexcept
{
    forEach ([numSteps] (auto& smoother, auto) { smoother.reset (numSteps); });
}

void ClipperShape::setTargets (const ClipperShapeValues& targets) noexcept
{
    forEach ([&targets] (auto& smoother, auto field) { smoother.setTargetValue (targets.*field); });
}

void ClipperShape::setCurrentAndTargets (const ClipperShapeValues& values) noexcept
{
    forEach ([&values] (auto& smoother, auto field) { smoother.setCurrentAndTargetValue (values.*field); });
}

ClipperShapeValues ClipperShape::next() noexcept
{
    ClipperShapeValues v;
    forEach ([&v] (auto& smoother, auto field) { v.*field = smoother.getNextValue(); });
    return v;
}

ClipperShapeValues ClipperShape::current() const noexcept
{
    ClipperShapeValues v;
    v.preGain = preGain.getCurrentValue();
    v.positiveScale = positiveScale.getCurrentValue();
    v.negativeScale = negativeScale.getCurrentValue();
    v.negativeCeiling = negativeCeiling.getCurrentValue();
    v.positiveKnee = positiveKnee.getCurrentValue();
    v.negativeKnee = negativeKnee.getCurrentValue();
    return v;
}
