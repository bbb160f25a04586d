#include "EditorFixture.h"

#include <set>

using EditorHelpTest = EditorFixture;

TEST_F (EditorHelpTest, EveryKnobAndHelpedComponentHasItsText)
{
    auto& e = open();
    EXPECT_EQ (e.knobHelpTexts.size(), 17u);
    for (auto* knob : e.allKnobs())
        EXPECT_EQ (e.knobHelpTexts.count (knob), 1u) << knob->getName();
    EXPECT_EQ (e.componentHelpTexts.size(), 34u);
    EXPECT_EQ (e.componentHelpTexts.at (&e.inputPeakLabel), e.componentHelpTexts.at (&e.peakMeterArea));
    EXPECT_EQ (e.componentHelpTexts.at (&e.outputPeakLabel), e.componentHelpTexts.at (&e.peakMeterArea));

    std::set<juce::String> distinct;
    for (const auto& [component, text] : e.componentHelpTexts)
        distinct.insert (text);
    EXPECT_EQ (distinct.size(), 32u) << "only the three peak components share a text";
}

TEST_F (EditorHelpTest, BubbleShowsFromTheSixteenthTickAndFollowsTheHoveredKnob)
{
    auto& e = open();
    e.helpMode = true;
    e.readoutKnob = &e.tubeDriveKnob;
    ticks (15);
    EXPECT_FALSE (e.helpBubbleLabel.isVisible());
    ticks (1);
    ASSERT_TRUE (e.helpBubbleLabel.isVisible());
    EXPECT_EQ (e.helpBubbleLabel.getText(), e.knobHelpTexts.at (&e.tubeDriveKnob));
    EXPECT_EQ (e.helpBubbleLabel.getBounds().getCentreX(), e.getWidth() / 2);

    // A knob wins over the component under the mouse; moving to another knob swaps the text at once.
    e.helpTarget = &e.undoButton;
    e.readoutKnob = &e.clipDriveKnob;
    ticks (1);
    EXPECT_EQ (e.helpBubbleLabel.getText(), e.knobHelpTexts.at (&e.clipDriveKnob));

    // Off the knob onto the button under it: still a text in every tick, so it shows at once.
    e.readoutKnob = nullptr;
    ticks (1);
    EXPECT_EQ (e.helpBubbleLabel.getText(), e.componentHelpTexts.at (&e.undoButton));

    // Onto a component without help: the bubble fades out with its last text.
    e.helpTarget = &e.row2Button;
    ticks (1);
    EXPECT_TRUE (e.helpBubbleLabel.isVisible());
    EXPECT_EQ (e.helpBubbleLabel.getText(), e.componentHelpTexts.at (&e.undoButton));
    ticks (6);
    EXPECT_FALSE (e.helpBubbleLabel.isVisible());

    e.helpTarget = &e.undoButton;
    ticks (16 + 6);
    ASSERT_TRUE (e.helpBubbleLabel.isVisible());
    ASSERT_EQ (e.helpBubbleAlpha, 1.0f) << "fully faded in";
    // Switching help off hides the bubble in the same click.
    e.helpButton.setToggleState (false, juce::dontSendNotification);
    e.helpButton.onClick();
    EXPECT_FALSE (e.helpBubbleLabel.isVisible());
    // ... and it stays hidden: no tick brings it back to fade out again.
    for (int tick = 0; tick < 10; ++tick)
    {
        ticks (1);
        EXPECT_FALSE (e.helpBubbleLabel.isVisible()) << "tick " << tick;
        EXPECT_EQ (e.helpBubbleAlpha, 0.0f) << "tick " << tick;
    }
}

TEST_F (EditorHelpTest, SecondRowDisplaysFollowTheControls)
{
    processor->settings.row2Expanded = true;
    auto& e = open();
    ASSERT_TRUE (e.eqResponseOverlay.isVisible());
    ASSERT_TRUE (e.clipCharOverlay.isVisible());
    EXPECT_FALSE (e.eqResponseOverlay.getBounds().intersects (e.clipCharOverlay.getBounds()));
    EXPECT_TRUE (e.getLocalBounds().contains (e.eqResponseOverlay.getBounds().reduced (18)));

    setParameter ("lowShelfBypass", 0.0f);
    setParameter ("lowShelfGain", 6.0f);
    ticks (1);
    EXPECT_NEAR (e.eqResponseOverlay.getLowDb().front(), 6.0f, 0.05f);

    e.clipDriveKnob.setValue (12.0);
    ticks (1);
    EXPECT_GT (e.clipCharOverlay.harmonicDb[1], ClipCharOverlay::harmonicFloorDb);
    EXPECT_EQ (e.clipCharOverlay.driveDb, 12.0f);
}

// The whole path: the "?" button, the mouse entering controls, the timer's ticks.
TEST_F (EditorHelpTest, HoveringControlsInHelpModeShowsTheirTexts)
{
    auto& e = open();
    e.helpButton.setToggleState (true, juce::dontSendNotification);
    e.helpButton.onClick();

    e.mouseEnter (mouse (e.oversampleButton));
    ticks (16);
    ASSERT_TRUE (e.helpBubbleLabel.isVisible());
    EXPECT_EQ (e.helpBubbleLabel.getText(), e.componentHelpTexts.at (&e.oversampleButton));

    e.mouseEnter (mouse (e.hpfResonanceKnob));
    ticks (1);
    EXPECT_EQ (e.helpBubbleLabel.getText(), e.knobHelpTexts.at (&e.hpfResonanceKnob)) << "the knob's text at once";
}

// The two displays let clicks through, so the mouse never enters them: the editor itself gets the
// moves over them and must find them by position.
TEST_F (EditorHelpTest, DisplaysThatTakeNoClicksShowTheirHelpWhenHovered)
{
    processor->settings.row2Expanded = true;
    auto& e = open();
    e.helpButton.setToggleState (true, juce::dontSendNotification);
    e.helpButton.onClick();
    ASSERT_TRUE (e.eqResponseOverlay.isVisible());

    const auto moveOverEditorTo = [&e] (juce::Point<int> p)
    { e.mouseMove (mouse (e, juce::ModifierKeys(), 0, p.toFloat())); };

    for (auto* display : { static_cast<juce::Component*> (&e.eqResponseOverlay), static_cast<juce::Component*> (&e.clipCharOverlay) })
    {
        moveOverEditorTo (display->getBounds().getCentre());
        ticks (16);
        ASSERT_TRUE (e.helpBubbleLabel.isVisible()) << display->getName();
        EXPECT_EQ (e.helpBubbleLabel.getText(), e.componentHelpTexts.at (display));
    }

    // Off the displays onto the bare background: the bubble fades.
    moveOverEditorTo ({ 2, e.getHeight() - 2 });
    ticks (7);
    EXPECT_FALSE (e.helpBubbleLabel.isVisible());
}
