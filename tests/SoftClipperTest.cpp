/*
 * Tests the soft-clip curve and its antiderivative, their combined one-exponential form, logCosh,
 * the mapping from clipper controls to shape targets, the ramping of those targets, and
 * shapeSoftClipper. That last function runs either the plain curve or an antialiased one averaged
 * over the step from the previous input. Per-channel ClipperSlotState carries the previous input
 * and a kept antiderivative between calls, and the last test checks that keeping it changes no
 * output.
 */
#include "engine/analog/ClipperShape.h"

#include <gtest/gtest.h>
#include <cmath>
#include <vector>

namespace
{
    // The tests treat the first two fields as where the curve stops being linear on the positive
    // and negative side, and the third as the bound on negative outputs.
    struct Knees { double kp, kn, cn; };
    const Knees kneeCases[] { { 0.501187, 0.501187, 1.0 }, { 0.7, 0.6, 0.9 }, { 1.0, 1.0 / 1.1, 1.0 / 1.1 }, { 0.5, 0.45, 1.0 / 1.05 } };
}

TEST (SoftClip, IsLinearInsideTheKneesAndBoundedOutside)
{
    for (const auto& k : kneeCases)
    {
        // Inside the linear part the input must come back bit for bit.
        EXPECT_EQ (softClip (0.8 * k.kp, k.kp, k.kn, k.cn), 0.8 * k.kp);
        EXPECT_EQ (softClip (-0.8 * k.kn, k.kp, k.kn, k.cn), -0.8 * k.kn);

        double previous = -1e9;
        // The sweep over ±20 in 0.01 steps requires outputs within [-cn, 1] that never decrease.
        for (double x = -20.0; x <= 20.0; x += 0.01)
        {
            const auto y = softClip (x, k.kp, k.kn, k.cn);
            EXPECT_LE (y, 1.0);
            EXPECT_GE (y, -k.cn);
            EXPECT_GE (y, previous) << "monotonic at " << x;
            previous = y;
        }
    }
}

TEST (SoftClip, HardClipsWhenTheKneeReachesTheLimit)
{
    EXPECT_EQ (softClip (1.7, 1.0, 1.0, 1.0), 1.0);
    EXPECT_EQ (softClip (-3.0, 1.0, 1.0, 1.0), -1.0);
    // Computes 1 / 1.1 in float before widening, and the clipped output must equal exactly that
    // value.
    const auto asym = 1.0 / (double) (1.0f + 100.0f / 100.0f * (1.1f - 1.0f));
    EXPECT_EQ (softClip (-2.0, 1.0, asym, asym), -asym);
}

TEST (SoftClipAntiderivative, IsContinuousAndDifferentiatesToTheCurve)
{
    for (const auto& k : kneeCases)
    {
        const auto F = [&] (double x) { return softClipAntiderivative (x, k.kp, k.kn, k.cn); };
        // Linear up to the knee, the curve integrates from 0 to kp²/2 there.
        EXPECT_NEAR (F (k.kp), k.kp * k.kp / 2.0, 1e-12);
        // Values a hair either side of each knee agree within 1e-8, so the pieces join without a
        // jump.
        EXPECT_NEAR (F (k.kp + 1e-9), F (k.kp - 1e-9), 1e-8);
        EXPECT_NEAR (F (-k.kn - 1e-9), F (-k.kn + 1e-9), 1e-8);

        for (double x = -30.0; x <= 30.0; x += 0.037)
        {
            const auto h = 1e-5;
            // A central difference with h = 1e-5 must reproduce the curve everywhere from -30 to
            // 30.
            EXPECT_NEAR ((F (x + h) - F (x - h)) / (2.0 * h), softClip (x, k.kp, k.kn, k.cn), 1e-5) << x;
        }
    }
}

// The clipper's one-exponential form gives what the separate curve and antiderivative give,
// across the knees, the degenerate spans and far into saturation on both sides.
TEST (SoftClipAntiderivative, OneExponentialFormMatchesTheSeparateFunctions)
{
    // Knees at the ceiling leave the saturating span with zero width.
    const Knees degenerate[] { { 1.0, 1.0, 1.0 }, { 1.0, 0.9, 0.9 } };
    for (const auto& cases : { std::vector<Knees> (std::begin (kneeCases), std::end (kneeCases)), std::vector<Knees> (std::begin (degenerate), std::end (degenerate)) })
        for (const auto& k : cases)
            for (double x = -30.0; x <= 30.0; x += 0.0123)
            {
                const auto p = softClipWithAntiderivative (x, k.kp, k.kn, k.cn);
                const auto y = softClip (x, k.kp, k.kn, k.cn), f = softClipAntiderivative (x, k.kp, k.kn, k.cn);
                // The value may differ by 4e-16 relative, about two units in the last place.
                ASSERT_NEAR (p.value, y, 4e-16 * std::max (1.0, std::abs (y))) << x;
                // Equal to the last bit: the clipper reuses one step's end as the next step's start.
                ASSERT_EQ (p.antiderivative, f) << x;
            }
}

TEST (LogCosh, StaysFiniteForLargeInputs)
{
    // Large inputs follow |x| − ln 2, and values just either side of 20 must still match
    // log(cosh(x)) directly.
    EXPECT_DOUBLE_EQ (logCosh (25.0), 25.0 - std::log (2.0));
    EXPECT_DOUBLE_EQ (logCosh (-25.0), 25.0 - std::log (2.0));
    EXPECT_NEAR (logCosh (19.99), std::log (std::cosh (19.99)), 1e-12);
    EXPECT_NEAR (logCosh (20.01), std::log (std::cosh (20.01)), 1e-12);
    EXPECT_TRUE (std::isfinite (logCosh (1e6)));
}

TEST (ClipperShape, TargetsFollowCeilingDriveCharacterAndSymmetry)
{
    ClipperControls cold;
    cold.symmetry = 0.0f;
    // Defaults with symmetry at 0 give pre-gain 1 and a negative ceiling of 1.
    const auto c = ClipperShape::targetsFor (cold);
    EXPECT_NEAR (c.positiveKnee, 0.501187, 1e-6);
    EXPECT_NEAR (c.preGain, 1.0, 1e-12);
    EXPECT_EQ (c.negativeCeiling, 1.0);

    ClipperControls hot = cold;
    hot.character = 10.0f;
    hot.symmetry = 100.0f;
    hot.ceiling = 0.0f;  // -12 dBFS
    hot.driveDb = 12.0f;
    const auto h = ClipperShape::targetsFor (hot);
    const auto ceiling = std::pow (10.0, -12.0 / 20.0);
    EXPECT_EQ (h.positiveKnee, 1.0);
    EXPECT_NEAR (h.positiveScale, ceiling, 1e-6);
    // 12 dB of drive plus the 12 dB the ceiling removes gives 24 dB of pre-gain.
    EXPECT_NEAR (h.preGain, std::pow (10.0, 24.0 / 20.0), 1e-4) << "drive over ceiling";
    // Full symmetry lowers the negative ceiling to 1 / 1.1.
    EXPECT_NEAR (h.negativeCeiling, 1.0 / 1.1, 1e-6);
    EXPECT_EQ (h.negativeKnee, h.negativeCeiling) << "the knee meets the lowered ceiling";

    auto biased = hot;
    biased.biasMode = true;
    const auto b = ClipperShape::targetsFor (biased);
    // Bias mode keeps the negative ceiling and knee at 1 and moves the lowering into the negative
    // scale instead.
    EXPECT_EQ (b.negativeCeiling, 1.0);
    EXPECT_EQ (b.negativeKnee, 1.0);
    EXPECT_NEAR (b.negativeScale, ceiling / 1.1, 1e-6);

    auto muted = hot;
    muted.muteCharacter = muted.muteSymmetry = true;
    // Muting character and symmetry brings back the cold knee and ceiling despite the hot
    // settings.
    const auto m = ClipperShape::targetsFor (muted);
    EXPECT_NEAR (m.positiveKnee, 0.501187, 1e-6);
    EXPECT_EQ (m.negativeCeiling, 1.0);
}

TEST (ClipperShape, SmoothersRampOverTheGivenLengthAndRestOnRequest)
{
    ClipperShape shape;
    shape.setRampLength (10);
    shape.setCurrentAndTargets (ClipperShape::restingValues());
    ClipperShapeValues target;
    target.preGain = 3.0;
    target.positiveKnee = 1.0;
    shape.setTargets (target);

    const auto first = shape.next();
    // Ten steps from 1 to 3 move 0.2 each, so the first gives 1.2 and the tenth lands exactly on
    // 3.
    EXPECT_NEAR (first.preGain, 1.2, 1e-12);
    for (int i = 1; i < 10; ++i)
        shape.next();
    EXPECT_EQ (shape.current().preGain, 3.0);
    EXPECT_EQ (shape.current().positiveKnee, 1.0);
    // The target left this field at its default, which is expected to be 0.501.
    EXPECT_EQ (shape.current().negativeKnee, 0.501);
}

TEST (SoftClipperRun, PlainCurveAt1xWithMeterAndScales)
{
    ClipperControls controls;
    controls.symmetry = 0.0f;
    const auto shape = ClipperShape::targetsFor (controls);
    ClipperSlotState state;

    // The second argument is the channel; a last argument of 0 gives the plain curve and 1 the
    // antialiased one.
    auto r = shapeSoftClipper (0.25, 0, shape, state, 0);
    EXPECT_DOUBLE_EQ (scaleSoftClipper (r.output, shape), 0.25) << "below the knee the sample passes";
    EXPECT_EQ (r.reduction, 0.0);

    auto hardShape = shape;
    hardShape.positiveKnee = hardShape.negativeKnee = 1.0;
    hardShape.positiveScale = 0.5;
    hardShape.negativeScale = 0.25;
    // Hard knees clip 2 to 1, scaled by 0.5, and -4 to -1, scaled by 0.25; the reductions match 1
    // − 1/2 and 1 − 1/4.
    r = shapeSoftClipper (2.0, 1, hardShape, state, 0);
    EXPECT_DOUBLE_EQ (scaleSoftClipper (r.output, hardShape), 0.5);
    EXPECT_DOUBLE_EQ (r.reduction, 0.5);
    r = shapeSoftClipper (-4.0, 1, hardShape, state, 0);
    EXPECT_DOUBLE_EQ (scaleSoftClipper (r.output, hardShape), -0.25);
    EXPECT_DOUBLE_EQ (r.reduction, 0.75);
}

TEST (SoftClipperRun, AntialiasedRunAveragesTheCurveOverTheStep)
{
    auto shape = ClipperShape::restingValues();
    shape.positiveKnee = shape.negativeKnee = 0.5;
    ClipperSlotState state;

    // The first call only sets the previous input, so the second sees a step of zero width.
    shapeSoftClipper (0.9, 0, shape, state, 1);
    const auto steady = shapeSoftClipper (0.9, 0, shape, state, 1);
    EXPECT_DOUBLE_EQ (steady.output, softClip (0.9, 0.5, 0.5, 1.0)) << "a constant input gives the plain curve";

    // A step from 0.9 to 0.1 must equal the curve's mean over [0.1, 0.9], here taken by a
    // 100000-point midpoint sum.
    const auto step = shapeSoftClipper (0.1, 0, shape, state, 1);
    double mean = 0.0;
    const int n = 100000;
    for (int i = 0; i < n; ++i)
        mean += softClip (0.1 + 0.8 * (i + 0.5) / n, 0.5, 0.5, 1.0) / n;
    EXPECT_NEAR (step.output, mean, 1e-9);

    EXPECT_DOUBLE_EQ (state.previousInput[0], 0.1);
    EXPECT_EQ (state.previousInput[1], 0.0) << "channels keep their own memories";
}

// The antiderivative kept from the step before is only reused for the same input and shape:
// a run whose shape changes mid-way, with an outside reset of the previous input, gives what
// a run that computes every antiderivative afresh gives.
TEST (SoftClipperRun, KeptAntiderivativeNeverOutlivesItsInputOrShape)
{
    auto shape = ClipperShape::restingValues();
    ClipperSlotState kept, fresh;
    // At 150 the knees change, at 260 the negative ceiling and at 300 the previous input is reset
    // from outside; outputs are compared exactly throughout.
    for (int n = 0; n < 400; ++n)
    {
        if (n == 150)
            shape.positiveKnee = shape.negativeKnee = 0.3;
        if (n == 260)
            shape.negativeCeiling = 0.8;
        if (n == 300)
            kept.previousInput[0] = fresh.previousInput[0] = 0.0;
        const double x = 1.5 * std::sin (0.05 * n);
        // Clearing fresh's kept antiderivative before each call makes it compute every step anew.
        fresh.lastAntiderivative[0] = {};
        const auto a = shapeSoftClipper (x, 0, shape, kept, 1);
        const auto b = shapeSoftClipper (x, 0, shape, fresh, 1);
        ASSERT_EQ (a.output, b.output) << n;
    }
}
