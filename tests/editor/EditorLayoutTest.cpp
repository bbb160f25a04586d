/*
 * Checks the editor's layout against a table of design rectangles at three widths, with the second
 * row shown or hidden. It also checks how the stored scale setting, host resizes, applyWindowScale
 * and the row toggle change the size, the resize limits and the stored percentage. Settings are
 * written before open(), since each test builds its editor after choosing them. The parameterized
 * test tolerates rounding drift away from the design width and demands exact bounds at 1078. The
 * fixed-case tests pin exact sizes worked out for particular percents.
 */
#include "EditorFixture.h"

namespace
{
using Rect = juce::Rectangle<int>;

// The design table at width 1078 with the second row shown; the footer entries move 260 up when
// it is hidden.
struct Placement
{
    // Spelling of the member, used only in trace messages.
    const char* name;
    // Reaches that member on a given editor, so one table serves every editor the tests open.
    juce::Component& (*component) (VeldmereEditor&);
    Rect bounds;
    // footer entries move with the second row; secondRow entries are skipped when it is hidden.
    bool footer = false;
    bool secondRow = false;
};

// Expands to a Placement whose name is the stringized member and whose accessor is a captureless
// lambda, which converts to the function pointer field. Trailing arguments fill footer and then
// secondRow; when they are left out, both stay false.
#define PLACE(member, x, y, w, h, ...) \
    Placement { #member, [] (VeldmereEditor& e) -> juce::Component& { return e.member; }, { x, y, w, h }, __VA_ARGS__ }

// At 1078 wide each entry must match exactly; at other widths each entry must fall within the
// tolerance computed in the test below.
const Placement designTable[] {
    PLACE (masterBypassButton, 10, 6, 32, 28),
    PLACE (polarityButton, 46, 6, 32, 28),
    PLACE (undoButton, 90, 6, 32, 28),
    PLACE (redoButton, 126, 6, 32, 28),
    PLACE (presetBox, 170, 6, 196, 28),
    PLACE (savePresetButton, 378, 6, 32, 28),
    PLACE (loadPresetButton, 414, 6, 32, 28),
    PLACE (abSlotToggle, 458, 6, 56, 28),
    PLACE (copySlotButton, 518, 6, 41, 28),
    PLACE (modelModeSelector, 592, 6, 276, 28),
    PLACE (subLpfButton, 892, 6, 61, 28),
    PLACE (oversampleButton, 977, 6, 31, 28),
    PLACE (helpButton, 1012, 6, 26, 28),
    PLACE (settingsButton, 1042, 6, 26, 28),
    PLACE (inputTrimKnob, 24, 76, 119, 82),
    PLACE (outputTrimKnob, 930, 76, 119, 82),
    PLACE (inputTrimLabel, 24, 166, 119, 18),
    PLACE (outputTrimLabel, 930, 166, 119, 18),
    PLACE (compensateGainButton, 26, 190, 115, 26),
    PLACE (autoLevelButton, 932, 190, 115, 26),
    PLACE (unityButton, 26, 220, 115, 26),
    PLACE (clipPostOutputButton, 932, 220, 115, 26),
    PLACE (bypassLinkedButton, 26, 250, 115, 26),
    PLACE (deltaButton, 932, 250, 115, 26),
    PLACE (rmsMeter, 159, 50, 755, 204),
    PLACE (rmsInLeftValueLabel, 250, 50, 52, 26),
    PLACE (rmsInRightValueLabel, 318, 50, 52, 26),
    PLACE (rmsOutLeftValueLabel, 703, 50, 52, 26),
    PLACE (rmsOutRightValueLabel, 771, 50, 52, 26),
    PLACE (rmsInLabel, 282, 262, 56, 14),
    PLACE (rmsOutLabel, 735, 262, 56, 14),
    PLACE (inputPeakLabel, 486, 50, 48, 26),
    PLACE (outputPeakLabel, 538, 50, 48, 26),
    PLACE (peakMeterArea, 469, 76, 135, 178),
    PLACE (inLabel, 492, 262, 36, 14),
    PLACE (outLabel, 544, 262, 36, 14),
    PLACE (tubeDriveKnob, 16, 314, 135, 82),
    PLACE (tubeDriveLabel, 16, 404, 135, 18),
    PLACE (expansionModeToggle, 18, 428, 131, 26),
    PLACE (tubeBypassButton, 18, 458, 131, 26),
    PLACE (tubeLinkButton, 18, 488, 131, 26),
    PLACE (transToleranceKnob, 167, 314, 135, 82),
    PLACE (transPatternToggle, 169, 428, 131, 26),
    PLACE (lowShelfKnob, 318, 314, 135, 82),
    PLACE (lowShelfPositionToggle, 320, 428, 131, 26),
    PLACE (highShelfLinkButton, 471, 488, 131, 26),
    PLACE (clipDriveKnob, 620, 314, 135, 82),
    PLACE (clipperPosToggle, 622, 428, 131, 26),
    PLACE (hpfResonanceLabel, 771, 404, 135, 18),
    PLACE (hpfTightToggle, 773, 428, 131, 26),
    PLACE (filterLinkButton, 773, 488, 131, 26),
    PLACE (lpfResonanceKnob, 922, 314, 135, 82),
    PLACE (lpfScaleBox, 924, 428, 131, 26),
    PLACE (lpfBypassButton, 924, 458, 131, 26),
    PLACE (dryWetOverlay, 906, 172, 166, 156),
    PLACE (clipCeilingOverlay, 604, 410, 166, 156),
    PLACE (row2Button, 519, 522, 40, 22),
    PLACE (analogExpansionKnob, 16, 550, 135, 82, false, true),
    PLACE (analogExpansionLabel, 16, 640, 135, 18, false, true),
    PLACE (amplitudeLfoKnob, 16, 664, 135, 82, false, true),
    PLACE (amplitudeLfoLabel, 16, 754, 135, 18, false, true),
    PLACE (hysteresisKnob, 167, 550, 135, 82, false, true),
    PLACE (hysteresisBloomKnob, 167, 664, 135, 82, false, true),
    PLACE (clipCharacterKnob, 620, 550, 135, 82, false, true),
    PLACE (clipSymmetryLabel, 620, 754, 135, 18, false, true),
    PLACE (homeButton, 10, 816, 26, 28, true),
    PLACE (titleLabel, 198, 816, 700, 28, true),
    PLACE (cpuLoadIndicator, 898, 816, 52, 28, true),
};
#undef PLACE

// The parameter is (width, second row shown); the TEST_F cases below use this class as a plain
// fixture and never call GetParam.
class EditorLayoutTest : public EditorFixture,
                         public ::testing::WithParamInterface<std::tuple<int, bool>>
{
};

// Example: homeButton's y of 816 becomes 556 with the row hidden, the same 260 that separates the
// 850 tall design from the 590 short one.
Rect expectedAtDesign (const Placement& p, bool row2Shown)
{
    return p.footer && ! row2Shown ? p.bounds.translated (0, -260) : p.bounds;
}

// At other widths each length is rounded on its own and positions add up those lengths, so a
// position drifts up to a few percent from the scaled design position, never by a column or a row.
TEST_P (EditorLayoutTest, EveryControlFollowsTheDesignTableAtEachWidth)
{
    const auto [width, row2Shown] = GetParam();
    processor->settings.row2Expanded = row2Shown;
    auto& e = open();
    // Example: 808 wide with the row hidden gives s of about 0.7495 and a height of round(590 ×
    // 0.7495) = 442.
    const int designHeight = row2Shown ? 850 : 590;
    const double s = width / 1078.0;
    e.setSize (width, juce::roundToInt (designHeight * s));

    for (const auto& p : designTable)
    {
        if (p.secondRow && ! row2Shown)
            continue;
        const auto actual = p.component (e).getBounds();
        const auto design = expectedAtDesign (p, row2Shown);
        SCOPED_TRACE (juce::String (p.name) + " at " + juce::String (width) + (row2Shown ? " shown" : " hidden"));
        if (width == 1078)
        {
            EXPECT_EQ (actual, design);
            continue;
        }
        // The tolerance is 2 pixels plus 2.5% of the scaled design value. At 1617 wide, where s is
        // exactly 1.5, a design x of 930 may be off by 2 + 0.025 × 930 × 1.5 ≈ 36.9 pixels.
        const auto near = [s] (int value) { return 2.0 + 0.025 * value * s; };
        EXPECT_NEAR (actual.getX(), design.getX() * s, near (design.getX()));
        EXPECT_NEAR (actual.getY(), design.getY() * s, near (design.getY()));
        EXPECT_NEAR (actual.getWidth(), design.getWidth() * s, near (design.getWidth()));
        EXPECT_NEAR (actual.getHeight(), design.getHeight() * s, near (design.getHeight()));
    }
    // The resize corner is a 16-pixel square at the bottom right at every width. The setSize call
    // stores round(s × 100): 75 at 808 and 150 at 1617.
    ASSERT_NE (e.resizer, nullptr);
    EXPECT_EQ (e.resizer->getBounds(), Rect (e.getWidth() - 16, e.getHeight() - 16, 16, 16));
    EXPECT_EQ (processor->settings.editorScale.load(), juce::roundToInt (s * 100.0));
}

INSTANTIATE_TEST_SUITE_P (Widths, EditorLayoutTest,
                          ::testing::Combine (::testing::Values (808, 1078, 1617), ::testing::Bool()));

// Worked out by hand from the rounding rules: R(36) = 27, R(8) = 6 and R(2) = 1 at 808 wide;
// the side column's button sits under a knob of R(82) = 61 and a caption of R(18) = 13.
TEST_F (EditorLayoutTest, LengthsAreRoundedOneByOne)
{
    // Each case opens a new editor at a stored percent and expects exact bounds for two controls
    // and an exact ringMargin. open() replaces the previous editor, so the cases don't share a
    // layout.
    const struct
    {
        int percent;
        Rect master, compensate;
        int ringMargin;
    } cases[] { { 75, { 7, 4, 25, 22 }, { 19, 140, 87, 19 }, 10 },
                { 150, { 15, 9, 48, 42 }, { 39, 285, 173, 39 }, 21 } };
    for (const auto& c : cases)
    {
        processor->settings.editorScale = c.percent;
        auto& e = open();
        EXPECT_EQ (e.masterBypassButton.getBounds(), c.master);
        EXPECT_EQ (e.compensateGainButton.getBounds(), c.compensate);
        EXPECT_EQ (e.ringMargin, c.ringMargin);
    }
}

// Stored values above 150 open at the 150% size and read back as 150; values below 75, negative
// ones included, do the same at 75. Example: 125 gives round(1078 × 1.25) = 1348 by round(590 ×
// 1.25) = 738.
TEST_F (EditorLayoutTest, StoredScaleOpensAtThatSizeAndOutOfRangeValuesAreClamped)
{
    const struct
    {
        int stored, width, height, readBack;
    } cases[] { { 100, 1078, 590, 100 }, { 125, 1348, 738, 125 }, { 150, 1617, 885, 150 }, { 75, 808, 442, 75 },
                { 400, 1617, 885, 150 }, { 10, 808, 442, 75 }, { -5, 808, 442, 75 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        processor->settings.editorScale = c.stored;
        auto& e = open();
        EXPECT_EQ (e.getWidth(), c.width);
        EXPECT_EQ (e.getHeight(), c.height);
        EXPECT_EQ (processor->settings.editorScale.load(), c.readBack);
    }
}

// 1500 wide gives 1500 / 1078 × 100 ≈ 139.1, stored as 139; applyWindowScale(125) then sets the
// width to 1348 and stores 125 exactly.
TEST_F (EditorLayoutTest, HostResizeWritesTheRoundedPercentage)
{
    auto& e = open();
    e.setSize (1500, 821);
    EXPECT_EQ (processor->settings.editorScale.load(), 139);
    e.applyWindowScale (125);
    EXPECT_EQ (e.getWidth(), 1348);
    EXPECT_EQ (processor->settings.editorScale.load(), 125);
}

TEST_F (EditorLayoutTest, OpeningWithTheSecondRowShownUsesTheTallDesignAndLimits)
{
    processor->settings.row2Expanded = true;
    auto& e = open();
    EXPECT_EQ (e.getHeight(), 850);
    EXPECT_FLOAT_EQ (e.row2Progress, 1.0f);
    EXPECT_TRUE (e.hysteresisKnob.isVisible());
    EXPECT_EQ (e.row2Button.getButtonText(), juce::String::fromUTF8 ("\xe2\x96\xb2"));
    EXPECT_EQ (e.constrainer.getMinimumWidth(), 808);
    EXPECT_EQ (e.constrainer.getMinimumHeight(), 638);
    EXPECT_EQ (e.constrainer.getMaximumWidth(), 1617);
    EXPECT_EQ (e.constrainer.getMaximumHeight(), 1275);
}

// The toggle hides the row at once; the height follows over nine ticks and the limits end at
// the short design.
TEST_F (EditorLayoutTest, CollapsingAnimatesTheHeightAndEndsOnTheShortDesign)
{
    // The cap of 20 steps ends the loop if the animation never stops; the test expects exactly 9
    // ticks, each lowering the height.
    processor->settings.row2Expanded = true;
    auto& e = open();
    // Captured before the toggle, to compare with the knob's height once the collapse has run.
    const auto lowerKnobBefore = e.amplitudeLfoKnob.getBounds();
    e.row2Button.onClick();
    EXPECT_FALSE (e.hysteresisKnob.isVisible());
    EXPECT_FALSE (processor->settings.row2Expanded.load());
    int previousHeight = e.getHeight();
    int steps = 0;
    while (e.row2Animating && steps < 20)
    {
        e.timerCallback();
        EXPECT_LT (e.getHeight(), previousHeight);
        previousHeight = e.getHeight();
        ++steps;
    }
    // At 100% the short design ends at a height of 590 and a minimum height of 442 (590 × 0.75
    // rounded), with the home button at 816 − 260 = 556.
    EXPECT_EQ (steps, 9);
    EXPECT_EQ (e.getHeight(), 590);
    EXPECT_EQ (e.constrainer.getMinimumHeight(), 442);
    EXPECT_EQ (e.homeButton.getY(), 556);
    // Placed in a shrinking row while the progress was above 0.01, then left alone.
    EXPECT_LT (e.amplitudeLfoKnob.getHeight(), lowerKnobBefore.getHeight());
}
} // namespace
