/*
 * Tests RmsMeter and paintCpuLoad. For the meter it checks the mapping from decibels to needle
 * position, redraws of the cached dial image, needle movement over successive paints and tolerance
 * of bad levels. For the load readout it checks the bar colour and height, the percentage text and
 * the empty area. The RmsMeterDrawing fixture sizes a meter to 755×204 and paints it by taking a
 * snapshot. Each snapshot advances the needle smoothing by one step, so tests that compare images
 * depend on how many paints came before.
 */
#include "EditorImageSupport.h"
#include "editor/controls/CpuLoadPainter.h"
#include "editor/controls/RmsMeter.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/LevelColours.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
TEST (RmsMeter, DecibelsMapToNeedleAnglesWithinTheStops)
{
    const struct
    {
        float decibels, position;
    } cases[] = { { -100.0f, -0.5f }, { -36.0f, -0.5f }, { -18.0f, 0.0f }, { -9.0f, 0.25f }, { 0.0f, 0.5f }, { 6.0f, 0.5f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (RmsMeter::decibelsToPosition (c.decibels), c.position) << c.decibels;
}

class RmsMeterDrawing : public testing::Test
{
protected:
    RmsMeterDrawing() { meter.setSize (755, 204); } // the meter at the editor's design size

    juce::Image paint() { return meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f); }

    RmsMeter meter;
};

TEST_F (RmsMeterDrawing, DialsAreDrawnOnceAndReused)
{
    // Two paints with no change share one dial image.
    paint();
    paint();
    EXPECT_EQ (meter.getDialImageRedraws(), 1);

    // Several dial-gap changes between paints cost a single redraw.
    meter.setDialGap (20.0f);
    meter.setDialGap (20.4f);
    paint();
    EXPECT_EQ (meter.getDialImageRedraws(), 2);

    meter.setDialGap (21.0f);
    paint();
    EXPECT_EQ (meter.getDialImageRedraws(), 3);

    // A one-pixel change in width forces a new dial image.
    meter.setSize (756, 204);
    paint();
    EXPECT_EQ (meter.getDialImageRedraws(), 4);
}

TEST_F (RmsMeterDrawing, NeedlesMoveWithTheLevels)
{
    const auto silent = paint();
    meter.setLevels (1.0f, 1.0f, 0.1f, 0.1f);
    paint();
    // Only the paint after setLevels is measured. The extra paint before it brings the needles to
    // their targets.
    const auto loud = paint(); // the smoothers reach their targets on the second paint
    EXPECT_FALSE (editortest::identical (silent, loud));

    // A loud needle is reddish; at silence nothing red is drawn above the dial numbers.
    auto reddish = [] (juce::Colour c) { return c.getRed() > 200 && c.getBlue() < 180 && c.getAlpha() > 200; };
    EXPECT_GT (editortest::countPixels (loud, reddish), editortest::countPixels (silent, reddish));
}

TEST_F (RmsMeterDrawing, NeedlesGoHalfWayOnTheFirstPaintAndArriveOnTheSecond)
{
    // The reference meter targets half of each level the fixture's meter uses, and settles there
    // after two paints. The fixture's first paint must match that image, so its first step covers
    // half the distance from silence.
    RmsMeter halfWay;
    halfWay.setSize (meter.getWidth(), meter.getHeight());
    halfWay.setLevels (0.25f, 0.1f, 0.05f, 0.5f);
    halfWay.createComponentSnapshot (halfWay.getLocalBounds());
    const auto halfWaySettled = halfWay.createComponentSnapshot (halfWay.getLocalBounds());

    meter.setLevels (0.5f, 0.2f, 0.1f, 1.0f);
    const auto first = paint();
    const auto second = paint();
    EXPECT_TRUE (editortest::identical (first, halfWaySettled));
    EXPECT_FALSE (editortest::identical (second, first));
    EXPECT_TRUE (editortest::identical (paint(), second));
}

TEST_F (RmsMeterDrawing, SilenceAndNonsenseLevelsDoNotFail)
{
    // Zero, a negative value, NaN and a huge value, one per input.
    meter.setLevels (0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 1.0e30f);
    paint();
    const auto image = paint();
    EXPECT_EQ (image.getWidth(), 755);
}

// Renders only the readout on a canvas of the given size, 48×20 by default.
juce::Image cpuLoad (float load, int width = 48, int height = 20)
{
    return editortest::render (width, height, [&] (juce::Graphics& g) { paintCpuLoad (g, (float) width, (float) height, load); });
}

TEST (CpuLoad, BarGrowsFromTheBottomInTheLoadColour)
{
    // width 48: the bar is 6.72 wide at x = 41.28; height 20: the track spans y 2..18.
    const auto half = cpuLoad (0.5f);
    // With load 0.5 the bar fills the track from y 10 to y 18. Row 15 is inside the bar, and row 5
    // is above it on the bare track.
    const auto lower = half.getPixelAt (44, 15), upper = half.getPixelAt (44, 5);
    // A load of 0.5 maps to 0.5 × 36 − 36 = −18 dB.
    const auto expected = levelToColour (-18.0f);
    EXPECT_NEAR (lower.getRed(), expected.getRed(), 2);
    EXPECT_NEAR (lower.getGreen(), expected.getGreen(), 2);
    EXPECT_NEAR (lower.getBlue(), expected.getBlue(), 2);
    // The unfilled part of the track keeps exactly its faint white.
    EXPECT_EQ (upper.getARGB(), juce::Colour (0x20ffffff).getARGB());
}

TEST (CpuLoad, TinyLoadDrawsNoBar)
{
    for (int height : { 20, 129 })
    {
        const auto image = cpuLoad (0.004f, 48, height);
        // At load 0.004 no bar is drawn, so the pixel three rows above the bottom is bare track.
        EXPECT_EQ (image.getPixelAt (44, height - 3).getARGB(), juce::Colour (0x20ffffff).getARGB()) << height;
    }
}

TEST (CpuLoad, TextShowsTheTruncatedPercentage)
{
    // The text is drawn only through the component's graphics; compare against texts drawn alike.
    auto textOnly = [] (const juce::String& text, float load)
    {
        return editortest::render (48, 20, [&] (juce::Graphics& g)
                                   {
                                       // Colours the text the way the readout does: the load is
                                       // clamped to 0..1 and mapped to −36..0 dB. The text is
                                       // drawn right-aligned in the left 38 pixels.
                                       g.setColour (levelToColour (juce::jlimit (0.0f, 1.0f, load) * 36.0f - 36.0f));
                                       g.setFont (EmbeddedTypefaces::latinFont (12.0f));
                                       g.drawText (text, juce::Rectangle<int> (0, 0, 38, 20), juce::Justification::centredRight, false);
                                   });
    };
    auto textPart = [] (const juce::Image& image) { return image.getClippedImage ({ 0, 0, 38, 20 }); };

    EXPECT_TRUE (editortest::identical (textPart (cpuLoad (0.5f)), textPart (textOnly ("50%", 0.5f))));
    // 0.129 shows as 12 %, so the percentage is truncated, not rounded.
    EXPECT_TRUE (editortest::identical (textPart (cpuLoad (0.129f)), textPart (textOnly ("12%", 0.129f))));
    // A load of 25 shows 999 % while its colour is clamped to full load.
    EXPECT_TRUE (editortest::identical (textPart (cpuLoad (25.0f)), textPart (textOnly ("999%", 25.0f))));
    // A negative load shows 0 % in the colour for no load.
    EXPECT_TRUE (editortest::identical (textPart (cpuLoad (-1.0f)), textPart (textOnly ("0%", 0.0f))));
}

TEST (CpuLoad, EmptyAreaDrawsNothing)
{
    // Zero width with a valid height and load leaves the canvas untouched.
    const auto image = editortest::render (10, 10, [] (juce::Graphics& g) { paintCpuLoad (g, 0.0f, 10.0f, 0.5f); });
    EXPECT_TRUE (editortest::inkBounds (image).isEmpty());
}
} // namespace
