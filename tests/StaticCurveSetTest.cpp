/*
 * Builds small tanh curve sets by hand and checks how StaticCurveSet reads them: lookup blends
 * between the curves by gain position and clamps the input to the table, processAdaa averages a
 * curve over a step through its stored running integral, and the fallbacks cover sets with no
 * integral or no curves. The CurveGainTable tests check that buildCurveGainTable stores each
 * curve's inverse small-signal gain and that interpolateCurveGain blends those entries by
 * position. The last test checks that the optional AdaaMemory never changes a result.
 */
#include "engine/analog/StaticCurveSet.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
    // A set of tanh curves of rising drive; curveF1 is the trapezoid running integral over
    // the table coordinate (x + 1) / 2, as the documents carry it.
    StaticCurve makeCurve (float gainNorm, float drive, int tableSize, bool withF1 = true)
    {
        StaticCurve c;
        c.gainNorm = gainNorm;
        for (int i = 0; i < tableSize; ++i)
        {
            // Spreads the samples evenly over -1 to 1; with 1025 entries, entry 512 is x = 0.
            const auto x = 2.0f * (float) i / (float) (tableSize - 1) - 1.0f;
            c.curve.push_back (std::tanh (drive * x));
        }
        if (withF1)
        {
            c.curveF1.push_back (0.0f);
            for (int i = 1; i < tableSize; ++i)
                c.curveF1.push_back (c.curveF1.back() + (c.curve[(size_t) i - 1] + c.curve[(size_t) i]) / (2.0f * (float) (tableSize - 1)));
        }
        return c;
    }

    StaticCurveSet makeSet (int tableSize = 1025)
    {
        StaticCurveSet set;
        set.tableSize = tableSize;
        // Positions 0, 0.5 and 1 carry drives 0.5, 2 and 6, so a position of 0.25 should give the
        // mean of the first two curves.
        set.curves = { makeCurve (0.0f, 0.5f, tableSize), makeCurve (0.5f, 2.0f, tableSize), makeCurve (1.0f, 6.0f, tableSize) };
        set.loaded = true;
        set.hasAntiderivative = true;
        return set;
    }
}

TEST (StaticCurveSet, LookupFollowsTheCurveAtItsOwnPositionAndBlendsBetween)
{
    const auto set = makeSet();

    for (float x : { -0.9f, -0.3f, 0.0f, 0.2f, 0.77f })
    {
        EXPECT_NEAR (set.lookup (x, 0.0f), std::tanh (0.5f * x), 1e-5f) << x;
        EXPECT_NEAR (set.lookup (x, 0.5f), std::tanh (2.0f * x), 1e-4f) << x;
        EXPECT_NEAR (set.lookup (x, 1.0f), std::tanh (6.0f * x), 1e-3f) << x;
        // Halfway between the curves at 0 and 0.5, so the result is a straight blend of their
        // outputs.
        EXPECT_NEAR (set.lookup (x, 0.25f), 0.5f * (std::tanh (0.5f * x) + std::tanh (2.0f * x)), 1e-4f) << x;
        EXPECT_FLOAT_EQ (set.lookup (x, 1.7f), set.lookup (x, 1.0f)) << "above the last position: last curve";
    }
}

TEST (StaticCurveSet, InputsOutsideTheTableGiveItsEndValues)
{
    const auto set = makeSet();
    for (float pos : { 0.0f, 0.3f, 1.0f })
    {
        EXPECT_FLOAT_EQ (set.lookup (1.5f, pos), set.lookup (1.0f, pos));
        EXPECT_FLOAT_EQ (set.lookup (-7.0f, pos), set.lookup (-1.0f, pos));
        EXPECT_FLOAT_EQ (set.antiderivative (3.0f, pos), set.antiderivative (1.0f, pos));
    }
}

TEST (StaticCurveSet, AdaaGivesTheCurvesMeanOverTheStep)
{
    const auto set = makeSet (2048);
    const float pos = 0.5f; // tanh (2 x)
    const auto meanOfCurve = [] (float a, float b)
    {
        const auto F = [] (double x) { return std::log (std::cosh (2.0 * x)) / 2.0; };
        return (float) ((F (b) - F (a)) / (b - a));
    };

    // The current input comes first and the previous one second, so each pair is passed as (b, a).
    for (auto [a, b] : { std::pair { -0.8f, -0.1f }, { 0.1f, 0.6f }, { -0.5f, 0.5f }, { 0.3f, 0.31f } })
        EXPECT_NEAR (set.processAdaa (b, a, pos), meanOfCurve (a, b), 2e-3f) << a << " -> " << b;

    EXPECT_FLOAT_EQ (set.processAdaa (0.4f, 0.4f, pos), set.lookup (0.4f, pos));
    // For nearly equal inputs the result is the lookup at their midpoint, 0.4000005.
    EXPECT_FLOAT_EQ (set.processAdaa (0.4f, 0.400001f, pos), set.lookup (0.4000005f, pos));
}

TEST (StaticCurveSet, FallsBackToMidpointLookupsWithoutAntiderivativesAndToIdentityWhenEmpty)
{
    auto set = makeSet();
    set.hasAntiderivative = false;
    // Without the integral the step's midpoint is looked up: (0.7 + -0.2) / 2 = 0.25.
    EXPECT_FLOAT_EQ (set.processAdaa (0.7f, -0.2f, 0.5f), set.lookup (0.25f, 0.5f)) << "the midpoint keeps the half-sample lag";

    set.curves[1].curveF1.clear();
    EXPECT_EQ (set.antiderivative (0.3f, 0.5f), 0.0f);

    StaticCurveSet empty;
    EXPECT_EQ (empty.lookup (0.37f, 0.5f), 0.37f);
    // With no curves the input passes through unchanged, so the step's mean is (0.4 + 0.2) / 2 =
    // 0.3.
    EXPECT_FLOAT_EQ (empty.processAdaa (0.4f, 0.2f, 0.5f), 0.3f);
    EXPECT_EQ (empty.lookup (3.5f, 0.5f), 3.5f);
    EXPECT_EQ (empty.antiderivative (0.37f, 0.5f), 0.0f);
}

TEST (StaticCurveSet, DegenerateGainSpacingUsesTheLowerCurve)
{
    StaticCurveSet set;
    set.tableSize = 65;
    set.curves = { makeCurve (0.0f, 1.0f, 65), makeCurve (0.5f, 2.0f, 65), makeCurve (0.5000005f, 8.0f, 65), makeCurve (1.0f, 4.0f, 65) };
    // The two middle curves are only 0.0000005 apart; position 0.5000003 must use the drive-2
    // curve, giving tanh (2 * 0.3).
    EXPECT_NEAR (set.lookup (0.3f, 0.5000003f), std::tanh (0.6f), 2e-3f);
}

TEST (CurveGainTable, HoldsTheInverseSmallSignalGainOfEachCurve)
{
    StaticCurveSet set;
    set.tableSize = 513;
    for (auto [pos, gain] : { std::pair { 0.0f, 0.5f }, { 0.4f, 2.0f }, { 1.0f, 4.0f } })
    {
        StaticCurve c;
        c.gainNorm = pos;
        for (int i = 0; i < set.tableSize; ++i)
            c.curve.push_back (gain * (2.0f * (float) i / (float) (set.tableSize - 1) - 1.0f));
        set.curves.push_back (c);
    }
    set.loaded = true;

    std::vector<float> table;
    buildCurveGainTable (set, table);
    ASSERT_EQ (table.size(), 3u);
    EXPECT_NEAR (table[0], 2.0f, 1e-3f);
    EXPECT_NEAR (table[1], 0.5f, 1e-4f);
    EXPECT_NEAR (table[2], 0.25f, 1e-4f);

    // Position 0.2 is halfway between 0 and 0.4, so the entries blend to (2 + 0.5) / 2 = 1.25; 2.0
    // lies past the last curve and takes its 0.25.
    EXPECT_NEAR (interpolateCurveGain (set, table, 0.2f), 1.25f, 1e-3f);
    EXPECT_NEAR (interpolateCurveGain (set, table, 0.4f), 0.5f, 1e-4f);
    EXPECT_NEAR (interpolateCurveGain (set, table, 2.0f), 0.25f, 1e-4f);

    // An unloaded set yields an empty table, and interpolation then gives unity.
    set.loaded = false;
    buildCurveGainTable (set, table);
    EXPECT_TRUE (table.empty());
    EXPECT_EQ (interpolateCurveGain (set, table, 0.3f), 1.0f);
}

TEST (CurveGainTable, ASilentCurveGivesUnityAndASingleCurveAppliesEverywhere)
{
    StaticCurveSet set;
    set.tableSize = 9;
    StaticCurve silent;
    silent.gainNorm = 0.3f;
    // An all-zero curve has no gain to invert, so its entry is 1 rather than a division by zero.
    silent.curve.assign (9, 0.0f);
    set.curves.push_back (silent);
    set.loaded = true;

    std::vector<float> table;
    buildCurveGainTable (set, table);
    ASSERT_EQ (table.size(), 1u);
    EXPECT_EQ (table[0], 1.0f);

    table[0] = 0.7f;
    for (float pos : { 0.0f, 0.3f, 1.0f })
        EXPECT_EQ (interpolateCurveGain (set, table, pos), 0.7f);
}

// The antiderivative kept between steps is reused only for the same set, pair and input: a
// run that changes the position and the set gives what steps without the memory give.
TEST (StaticCurveSet, AdaaMemoryChangesNoResult)
{
    const auto setA = makeSet();
    auto setB = makeSet();
    setB.curves[1] = makeCurve (0.5f, 3.0f, setB.tableSize);
    StaticCurveSet::AdaaMemory memory;
    float previous = 0.0f;
    for (int n = 0; n < 300; ++n)
    {
        const auto& set = n < 200 ? setA : setB;
        // The position moves from 0.3 to 0.7 at step 100 and the set switches at step 200, so the
        // memory is checked across both kinds of change.
        const auto pair = set.choosePair (n < 100 ? 0.3f : 0.7f);
        const auto x = 0.9f * std::sin (0.07f * (float) n);
        ASSERT_EQ (set.processAdaa (x, previous, pair, memory), set.processAdaa (x, previous, pair)) << n;
        previous = x;
    }
}
