/*
 * Checks SlideToggle's click mapping, index changes, animation and painting. A click's x is split
 * evenly across the segments and reported through onSegmentClicked, or through onClick when that
 * is null, without changing currentIndex. setIndex and setOn clamp the index and either jump the
 * position or leave it for timerCallback to move. The tests call timerCallback directly to step
 * the animation. paint tints the thumb with the colour of the segment under it.
 */
#include "EditorImageSupport.h"
#include "MouseEvents.h"
#include "editor/controls/SlideToggle.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class SlideToggleTest : public testing::Test
{
protected:
    SlideToggleTest()
    {
        // At 90 px wide, three segments are 30 px each (x 29.9 → 0, 30 → 1, 60 → 2), and two
        // segments are 45 px each (x 80 → 1).
        toggle.setSize (90, 24);
        toggle.onSegmentClicked = [this] (int segment) { clicks.push_back (segment); };
    }

    // A y of 12 is the vertical middle of the 24 px height.
    void clickAt (float x) { toggle.mouseDown (editortest::mouseAt (toggle, { x, 12.0f })); }

    // Ticks until the timer stops; -1 when it does not within 100.
    int ticksToSettle()
    {
        // The 100-tick bound keeps an animation that never stops from looping forever.
        for (int tick = 1; tick <= 100; ++tick)
        {
            toggle.timerCallback();
            if (! toggle.isAnimating())
                return tick;
        }
        return -1;
    }

    SlideToggle toggle;
    std::vector<int> clicks;
};

TEST_F (SlideToggleTest, ClicksReportTheirSegmentAndLeaveTheIndexAlone)
{
    toggle.setLabels3 ("Standard", "Hybrid", "Professional");
    // x 90 is the right edge and still counts as segment 2.
    for (float x : { 0.0f, 29.9f, 30.0f, 59.0f, 60.0f, 90.0f })
        clickAt (x);
    EXPECT_EQ (clicks, (std::vector<int> { 0, 0, 1, 1, 2, 2 }));
    // Clicks only report a segment; the index stays where it was.
    EXPECT_EQ (toggle.currentIndex, 0);
}

TEST_F (SlideToggleTest, SegmentCallbackTakesPrecedenceOverOnClick)
{
    int plainClicks = 0;
    toggle.onClick = [&] { ++plainClicks; };
    clickAt (80.0f);
    EXPECT_EQ (plainClicks, 0);
    EXPECT_EQ (clicks, std::vector<int> { 1 });

    toggle.onSegmentClicked = nullptr;
    clickAt (80.0f);
    EXPECT_EQ (plainClicks, 1);
}

TEST_F (SlideToggleTest, DisabledToggleAndDisabledSegmentsIgnoreClicks)
{
    // The click at 80 falls on the disabled segment 1 and is dropped; the click at 5 reaches
    // segment 0.
    toggle.segmentEnabled[1] = false;
    clickAt (80.0f);
    clickAt (5.0f);
    EXPECT_EQ (clicks, std::vector<int> { 0 });

    // Disabling the whole toggle drops clicks even on an enabled segment.
    toggle.setEnabled (false);
    clickAt (5.0f);
    EXPECT_EQ (clicks, std::vector<int> { 0 });
}

TEST_F (SlideToggleTest, EmptyThirdLabelKeepsTwoSegments)
{
    // An empty third label gives two 45 px segments, so x 89 reports segment 1.
    toggle.setLabels3 ("Post", "Pre Trans", {});
    EXPECT_EQ (toggle.numPositions, 2);
    clickAt (89.0f);
    EXPECT_EQ (clicks, std::vector<int> { 1 });

    toggle.setLabels3 ("a", "b", "c");
    EXPECT_EQ (toggle.numPositions, 3);
    toggle.setLabels ("L/R", "M/S");
    EXPECT_EQ (toggle.numPositions, 2);
    EXPECT_TRUE (toggle.labels[2].isEmpty());
}

TEST_F (SlideToggleTest, SetIndexClampsAndJumpsWithoutAnimation)
{
    // With two positions, 5 clamps to 1, and without animation the position jumps to 1.0 at once.
    toggle.setIndex (5, false);
    EXPECT_EQ (toggle.currentIndex, 1);
    EXPECT_FLOAT_EQ (toggle.position, 1.0f);
    EXPECT_FALSE (toggle.isAnimating());

    // -3 clamps to 0, but with animation the position stays at 1.0 until the timer moves it.
    toggle.setIndex (-3, true);
    EXPECT_EQ (toggle.currentIndex, 0);
    EXPECT_TRUE (toggle.isAnimating());
    EXPECT_FLOAT_EQ (toggle.position, 1.0f);

    toggle.setOn (false, true); // already the index: nothing changes
    // Moving from 1.0 to 0.0 takes 18 ticks, the same count as the animated change in the next
    // test.
    EXPECT_EQ (ticksToSettle(), 18);
    EXPECT_EQ (toggle.position, 0.0f);
}

TEST_F (SlideToggleTest, AnimatedChangeSettlesOnTheEighteenthTick)
{
    toggle.setOn (true, true);
    toggle.timerCallback();
    // After the first tick the position is 0.28; 17 more ticks bring it to 1.0, 18 in all.
    EXPECT_NEAR (toggle.position, 0.28f, 1e-6f);
    EXPECT_EQ (ticksToSettle(), 17);
    EXPECT_EQ (toggle.position, 1.0f);
}

TEST_F (SlideToggleTest, JumpDuringAnimationStopsAtTheNextTick)
{
    toggle.setOn (true, true);
    toggle.timerCallback();
    // The jump sets the position at once, while the timer runs until its next tick sees there is
    // nothing left to move.
    toggle.setIndex (0, false);
    EXPECT_EQ (toggle.position, 0.0f);
    EXPECT_EQ (ticksToSettle(), 1);
}

TEST_F (SlideToggleTest, ThumbAndLabelsFollowThePosition)
{
    toggle.setLabels ("A", "B");
    toggle.segmentColours[0] = juce::Colours::blue;
    toggle.segmentColours[1] = juce::Colours::red;

    // Sets the position directly and samples row 20, in the lower part of the 24 px track.
    auto thumbPixel = [&] (float position, int x)
    {
        toggle.position = position;
        const auto image = editortest::render (90, 24, [&] (juce::Graphics& g) { toggle.paint (g); });
        return image.getPixelAt (x, 20);
    };

    // Below the sheen and away from the labels, the thumb tints the track.
    const auto left = thumbPixel (0.0f, 8), right = thumbPixel (1.0f, 53), half = thumbPixel (0.5f, 30);
    // At position 0 the thumb sits on the left (x 8) and is blue; at 1 it sits on the right (x 53)
    // and is red. Half-way, x 30 blends both colours, so both channels rise above the floor.
    EXPECT_GT (left.getBlue(), left.getRed() + 20);
    EXPECT_GT (right.getRed(), right.getBlue() + 20);
    EXPECT_GT (half.getRed(), 0x28);
    EXPECT_GT (half.getBlue(), 0x28);

    // Outside the thumb the track keeps its own colour.
    EXPECT_EQ (thumbPixel (0.0f, 80), thumbPixel (0.0f, 81));
}

TEST_F (SlideToggleTest, DisabledToggleFadesThumbAndLabels)
{
    toggle.segmentColours[0] = juce::Colours::blue;
    // Drawn on black so that the blue channel measures only the thumb's own ink.
    auto inkOfThumb = [&]
    {
        const auto image = editortest::render (90, 24, [&] (juce::Graphics& g) { toggle.paint (g); }, juce::Colours::black);
        return image.getPixelAt (8, 20).getBlue();
    };

    const int enabledBlue = inkOfThumb();
    toggle.setEnabled (false);
    const int disabledBlue = inkOfThumb();
    // Disabled, the thumb fades but stays visible above the floor.
    EXPECT_LT (disabledBlue, enabledBlue);
    EXPECT_GT (disabledBlue, 0x1c);
}
} // namespace
