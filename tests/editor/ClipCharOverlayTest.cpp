/*
 * Tests the clip character overlay: its transfer curve from computeCurveParameters and shape, the
 * harmonic levels that updateFromControls derives from the knob inputs, and what a 360 x 170
 * snapshot draws. inputs builds an Inputs at a fixed ceiling of 100, and render sizes the overlay
 * and snapshots it at scale 1. The pixel tests work out plot positions from fixed layout numbers.
 * updateFromControls returns whether it recomputed the harmonics. It recomputes on the first
 * change, then on every third change in a row, and as soon as the controls come to rest.
 */
#include "editor/overlays/ClipCharOverlay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Drive (dB) that gives the display gain g at a ceiling of 100.
float driveForGain (float g) { return 20.0f * std::log10 (g); }

// The ceiling is fixed at 100, which driveForGain assumes, so driveDb alone sets the display gain.
ClipCharOverlay::Inputs inputs (float character, float driveDb, float symmetry, float reductionDb = 0.0f)
{
    ClipCharOverlay::Inputs in;
    in.character = character;
    in.driveDb = driveDb;
    in.ceiling = 100.0f;
    in.symmetry = symmetry;
    in.reductionDb = reductionDb;
    return in;
}

juce::Image render (ClipCharOverlay& o)
{
    // Pixel coordinates in the tests below are component units, since the snapshot is taken at
    // scale 1.
    o.setSize (360, 170);
    return o.createComponentSnapshot (o.getLocalBounds(), true, 1.0f);
}

// Counts the rows in [y0, y1) where the two images differ at column x.
int differingPixelsInColumn (const juce::Image& a, const juce::Image& b, int x, int y0, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}
} // namespace

TEST (ClipCharOverlay, HotCharacterIsTheIdentityUpToOneAndFlatBeyond)
{
    ClipCharOverlay o;
    // Character 10 is the hot end. A knee of 1 turns shape into a hard clip, so 0.3 stays 0.3 and
    // 2.0 becomes 1.
    o.character = 10.0f;
    const auto p = o.computeCurveParameters();
    EXPECT_EQ (p.knee, 1.0f);
    for (float v : { -2.0f, -1.5f, -1.0f, -0.6f, 0.0f, 0.3f, 0.999f, 1.0f, 1.2f, 2.0f })
        EXPECT_FLOAT_EQ (ClipCharOverlay::shape (v, p.knee, 1.0f), juce::jlimit (-1.0f, 1.0f, v)) << v;
}

TEST (ClipCharOverlay, KneeSoftensTowardsTheCeilingForColdCharacters)
{
    ClipCharOverlay o;
    o.character = 0.0f;
    const auto p = o.computeCurveParameters();
    // At character 0 the knee is about 0.501. Input 0.4, below the knee, passes unchanged, while
    // 2.0 gives less than 1 but more than input 1 does, so the curve keeps rising softly.
    EXPECT_NEAR (p.knee, 0.501f, 0.001f);
    EXPECT_FLOAT_EQ (ClipCharOverlay::shape (0.4f, p.knee, 1.0f), 0.4f);
    const auto atTwo = ClipCharOverlay::shape (2.0f, p.knee, 1.0f);
    EXPECT_LT (atTwo, 1.0f);
    EXPECT_GT (atTwo, ClipCharOverlay::shape (1.0f, p.knee, 1.0f));
    o.symmetry = 100.0f;
    const auto asym = o.computeCurveParameters().asymmetry;
    // Full symmetry gives an asymmetry factor that scales the negative side, so shape (-2) equals
    // -shape (2) / asym.
    EXPECT_NEAR (ClipCharOverlay::shape (-2.0f, p.knee, asym), -atTwo / asym, 1e-6f);
}

TEST (ClipCharOverlay, SymmetricCurveHasOnlyOddHarmonics)
{
    ClipCharOverlay o;
    o.updateFromControls (inputs (0.0f, 12.0f, 0.0f));
    // With symmetry 0 the curve is odd, so the second and fourth harmonics (indices 0 and 2) sit
    // exactly at the floor.
    EXPECT_EQ (o.harmonicDb[0], ClipCharOverlay::harmonicFloorDb);
    EXPECT_EQ (o.harmonicDb[2], ClipCharOverlay::harmonicFloorDb);
    EXPECT_GT (o.harmonicDb[1], -40.0f) << "a driven soft clip makes a clear third harmonic";

    ClipCharOverlay skewed;
    skewed.updateFromControls (inputs (0.0f, 12.0f, 100.0f));
    EXPECT_GT (skewed.harmonicDb[0], ClipCharOverlay::harmonicFloorDb) << "asymmetry adds even harmonics";
}

TEST (ClipCharOverlay, HarmonicsFollowEveryThirdKnobChange)
{
    ClipCharOverlay o;
    auto third = [&o] { return o.harmonicDb[1]; };

    // The first change computes at once and reports true.
    ASSERT_TRUE (o.updateFromControls (inputs (0.0f, 6.0f, 0.0f)));
    const auto afterFirst = third();
    EXPECT_GT (afterFirst, ClipCharOverlay::harmonicFloorDb) << "the first knob change computes";

    // The two changes after a computed one only count; the harmonics keep their earlier value.
    o.updateFromControls (inputs (0.0f, 18.0f, 0.0f));
    o.updateFromControls (inputs (0.0f, 12.0f, 0.0f, 3.0f));
    EXPECT_EQ (third(), afterFirst) << "two knob changes in a row leave the harmonics";

    o.updateFromControls (inputs (0.0f, 18.0f, 0.0f, 3.0f));
    EXPECT_NE (third(), afterFirst) << "the third knob change recomputes";

    // Moves of 0.0005 in character, 0.005 dB in drive, 0.005 in symmetry and 0.05 dB in reduction
    // all count as no change, so nothing is recomputed and false is returned.
    EXPECT_FALSE (o.updateFromControls (inputs (0.0005f, 18.005f, 0.005f, 3.05f))) << "within every threshold";
}

// A preset load, an undo or a typed value is one change: the bars must not wait for two more.
TEST (ClipCharOverlay, HarmonicsCatchUpOnceTheKnobsRest)
{
    struct Case
    {
        const char* what;
        ClipCharOverlay::Inputs rest;
    };
    // In the second case only the reduction moves, yet this still counts as rest. The harmonics
    // come out as a fresh overlay's at reduction 0, so they do not depend on the reduction.
    const Case cases[] { { "the next tick with the same values", inputs (0.0f, 18.0f, 0.0f) },
                         { "the next tick with only the reduction moved", inputs (0.0f, 18.0f, 0.0f, 3.0f) } };
    for (const auto& c : cases)
    {
        ClipCharOverlay o;
        o.updateFromControls (inputs (0.0f, 6.0f, 0.0f));
        const auto before = o.harmonicDb;
        o.updateFromControls (inputs (0.0f, 18.0f, 0.0f));
        ASSERT_EQ (o.harmonicDb, before) << "a single change is not computed at once";

        // The resting tick computes the pending change at once and reports true.
        EXPECT_TRUE (o.updateFromControls (c.rest)) << c.what;
        ClipCharOverlay fresh;
        fresh.updateFromControls (inputs (0.0f, 18.0f, 0.0f));
        EXPECT_EQ (o.harmonicDb, fresh.harmonicDb) << c.what;
        // Another resting tick finds nothing pending and returns false.
        EXPECT_FALSE (o.updateFromControls (c.rest)) << "nothing left to do: " << c.what;
    }
}

TEST (ClipCharOverlay, DriveMarkersShowOnlyBelowAGainOfFour)
{
    // The plot's right edge, where markers for gains of 2 and more stand.
    const int width = 360;
    // h0 = 360 - 36 - 18 = 306 and plot = 0.58 * 306 - 4 = 173.48. edgeX = round (18 + 8 + 173.48)
    // - 1 = 198.
    const float h0 = (float) width - 36.0f - 18.0f, plot = 0.58f * h0 - 4.0f;
    const int edgeX = juce::roundToInt (18.0f + 8.0f + plot) - 1;

    ClipCharOverlay below, at, above;
    // All three use character 5; gains of 3.9, 4 and 10 lie on both sides of the limit of 4.
    below.updateFromControls (inputs (5.0f, driveForGain (3.9f), 0.0f));
    at.updateFromControls (inputs (5.0f, driveForGain (4.0f), 0.0f));
    above.updateFromControls (inputs (5.0f, driveForGain (10.0f), 0.0f));
    const auto imageBelow = render (below), imageAt = render (at), imageAbove = render (above);

    // Gain 3.9 draws a marker at the right edge and gain 4 does not, so more than five pixels
    // differ across the two edge columns.
    EXPECT_GT (differingPixelsInColumn (imageBelow, imageAt, edgeX, 40, 120) + differingPixelsInColumn (imageBelow, imageAt, edgeX + 1, 40, 120), 5);
    // Only the harmonic bars may differ: the drive changed, but no marker is drawn for either.
    const int barsStart = juce::roundToInt (18.0f + 0.58f * h0 + 12.0f);
    int curveDifferences = 0;
    for (int x = 0; x < barsStart - 2; ++x)
        curveDifferences += differingPixelsInColumn (imageAt, imageAbove, x, 0, 170);
    EXPECT_EQ (curveDifferences, 0);
}

TEST (ClipCharOverlay, NoReductionLeavesTheGainReductionBarEmpty)
{
    const int width = 360, height = 170;
    // b = (0.42 * 306 - 8) * 0.2 = 24.104, so barX = round (18 + 177.48 + 12 + 12.052) = 220. Rows
    // 35 through 132 of that column are checked.
    const float h0 = (float) width - 36.0f - 18.0f, b = (0.42f * h0 - 8.0f) * 0.2f;
    const int barX = juce::roundToInt (18.0f + 0.58f * h0 + 12.0f + b / 2.0f);
    const int top = 18 + 17, bottom = height - 18 - 18 - 1;

    // A column of one colour means the bar has no fill, and 6 dB of reduction must break it.
    auto barColumnIsUniform = [&] (float reductionDb) {
        ClipCharOverlay o;
        o.updateFromControls (inputs (5.0f, 6.0f, 0.0f, reductionDb));
        const auto image = render (o);
        for (int y = top; y < bottom; ++y)
            if (image.getPixelAt (barX, y) != image.getPixelAt (barX, top))
                return false;
        return true;
    };
    EXPECT_TRUE (barColumnIsUniform (0.0f));
    EXPECT_FALSE (barColumnIsUniform (6.0f));
}
