/*
 * Drives the editor's timer through the fixture's ticks and checks what each tick carries from
 * processor state into the controls: knob enabled and greyed state, button colours and texts,
 * toggle indices, meter values, dB labels, peak holds and click flashes. Tests set parameters or
 * settings and write the engine's published levels directly, then open the editor and tick.
 * RepaintLog attaches a RepaintSpy cached image to the editor and each direct child to record
 * repaint areas; the idle-tick test pairs it with AllocationCounter to require a tick that
 * allocates nothing and repaints only the RMS meter.
 */
#include "EditorFixture.h"

#include "../AllocationCounter.h"
#include "editor/LevelText.h"
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

namespace
{
class EditorTimerTest : public EditorFixture
{
protected:
    // The levels the engine publishes for the editor; tests write them as the audio side would.
    PublishedLevels& levels() { return processor->engine.levels; }
};

TEST_F (EditorTimerTest, FirstTickAppliesEveryGroupWhateverTheParameters)
{
    // Set before open, so the editor starts from it.
    processor->settings.row2Expanded = true;
    setParameter ("bypass", 1.0f);
    setParameter ("hystSubLPF", 2.0f);
    auto& e = open();
    // Before the first tick nothing has looked at the stage conditions yet.
    EXPECT_TRUE (e.tubeDriveKnob.isEnabled());
    // The first tick applies every group even though nothing has changed since open, so bypass on
    // from the start still disables the stage knobs.
    ticks (1);
    for (auto* knob : { &e.tubeDriveKnob, &e.transToleranceKnob, &e.hysteresisKnob, &e.clipDriveKnob,
                        &e.lowShelfKnob, &e.hpfResonanceKnob, &e.inputTrimKnob, &e.analogExpansionKnob })
        EXPECT_FALSE (knob->isEnabled()) << knob->getName();
    // Labels of disabled stages fade to alpha 0.75.
    EXPECT_NEAR (e.tubeDriveLabel.getAlpha(), 0.75f, 0.005f);
    // The sub-LPF button colour follows hystSubLPF; choice 2 gives this colour, and the later
    // table also covers choices 1 and 0.
    EXPECT_EQ (e.subLpfButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0xffe53935));
    // With the master bypass on, every stage button that is off is red.
    EXPECT_EQ (e.transBypassButton.findColour (juce::TextButton::buttonColourId), Palette::alert);
    EXPECT_EQ (e.lpfBypassButton.findColour (juce::TextButton::buttonColourId), Palette::alert);
    // Both trim knobs get a level colour on the first tick, before any level is published.
    EXPECT_TRUE (e.inputTrimKnob.getProperties().contains ("levelColour"));
    EXPECT_TRUE (e.outputTrimKnob.getProperties().contains ("levelColour"));
}

TEST_F (EditorTimerTest, EditingWhileBypassedKeepsControlsUsableButMarked)
{
    // With editWhileBypassed the master bypass leaves knobs enabled but marked as visually
    // disabled, with the label faded as in the disabled case.
    processor->settings.editWhileBypassed = true;
    setParameter ("bypass", 1.0f);
    auto& e = open();
    ticks (1);
    EXPECT_TRUE (e.tubeDriveKnob.isEnabled());
    EXPECT_TRUE (isVisuallyDisabled (e.tubeDriveKnob));
    EXPECT_NEAR (e.tubeDriveLabel.getAlpha(), 0.75f, 0.005f);
}

// A host change shows on the very next tick.
TEST_F (EditorTimerTest, HostChangesShowWithinOneTick)
{
    setParameter ("tubeBypass", 0.0f);
    auto& e = open();
    // A few ticks let the startup state settle before the changes under test.
    ticks (3);
    ASSERT_TRUE (e.tubeDriveKnob.isEnabled());

    setParameter ("bypass", 1.0f);
    ticks (1);
    EXPECT_FALSE (e.tubeDriveKnob.isEnabled());
    setParameter ("bypass", 0.0f);
    ticks (1);
    EXPECT_TRUE (e.tubeDriveKnob.isEnabled());

    const struct
    {
        float choice;
        juce::Colour colour;
    } subLpf[] { { 1.0f, Palette::accent }, { 2.0f, juce::Colour (0xffe53935) }, { 0.0f, Palette::buttonBackground } };
    for (const auto& c : subLpf)
    {
        setParameter ("hystSubLPF", c.choice);
        ticks (1);
        EXPECT_EQ (e.subLpfButton.findColour (juce::TextButton::buttonColourId), c.colour) << c.choice;
    }

    // Choices 0, 1 and 2 show 1x, 2x and 4x.
    for (const auto& [choice, text] : { std::pair (1.0f, "2x"), std::pair (2.0f, "4x"), std::pair (0.0f, "1x") })
    {
        setParameter ("oversample", choice);
        ticks (1);
        EXPECT_EQ (e.oversampleButton.getButtonText(), text);
    }

    for (const auto& [id, toggle] : { std::pair ("lowShelfPreTrans", &e.lowShelfPositionToggle),
                                      std::pair ("highShelfPreTrans", &e.highShelfPositionToggle),
                                      std::pair ("transPattern", &e.transPatternToggle),
                                      std::pair ("hpfTight", &e.hpfTightToggle),
                                      std::pair ("clipperPos", &e.clipperPosToggle),
                                      std::pair ("analogExpansionMS", &e.expansionModeToggle) })
    {
        // Each toggle's parameter is flipped from its current index, so the check holds whatever
        // the default, and the index must follow within one tick.
        const int before = toggle->currentIndex;
        setParameter (id, before == 0 ? 1.0f : 0.0f);
        ticks (1);
        EXPECT_EQ (toggle->currentIndex, 1 - before) << id;
    }
}

TEST_F (EditorTimerTest, MuteFlagsSetElsewhereShowThroughTheChangeFlag)
{
    processor->settings.row2Expanded = true;
    setParameter ("transBypass", 0.0f);
    setParameter ("hysteresisBypass", 0.0f);
    // Full wet, so mixing in dry signal (next test) is not what disables the knob.
    setParameter ("dryWet", 100.0f);
    auto& e = open();
    ticks (2);
    ASSERT_TRUE (e.hysteresisKnob.isEnabled());

    // A preset load sets the flag without touching any parameter the timer compares.
    processor->settings.muteHyst = true;
    ticks (1);
    EXPECT_TRUE (e.hysteresisKnob.isEnabled());
    processor->muteFlagsChanged = true;
    ticks (1);
    EXPECT_FALSE (e.hysteresisKnob.isEnabled());
    EXPECT_FALSE (processor->muteFlagsChanged.load());
}

TEST_F (EditorTimerTest, DryInTheMixDimsTheHysteresisKnobsBelowFullWet)
{
    processor->settings.row2Expanded = true;
    setParameter ("transBypass", 0.0f);
    setParameter ("hysteresisBypass", 0.0f);
    setParameter ("tubeBypass", 0.0f);
    setParameter ("deltaMonitor", 0.0f);
    auto& e = open();
    // The cut-off lies between 99.4 and 99.5: below it both hysteresis knobs are disabled. The LFO
    // knob also needs muteLfo off.
    for (const auto& [dryWet, enabled] : { std::pair (99.4f, false), std::pair (99.5f, true), std::pair (100.0f, true) })
    {
        setParameter ("dryWet", dryWet);
        ticks (1);
        EXPECT_EQ (e.hysteresisKnob.isEnabled(), enabled) << dryWet;
        EXPECT_EQ (e.hysteresisBloomKnob.isEnabled(), enabled) << dryWet;
        EXPECT_EQ (e.amplitudeLfoKnob.isEnabled(), enabled && ! processor->settings.muteLfo.load()) << dryWet;
    }
}

TEST_F (EditorTimerTest, PublishedValuesShowWithinOneTick)
{
    auto& e = open();
    ticks (10);

    levels().cpuLoad = 0.5f;
    ticks (1);
    EXPECT_FLOAT_EQ (e.cpuLoadIndicator.load, 0.5f);
    // A NaN load shows as 0.
    levels().cpuLoad = std::numeric_limits<float>::quiet_NaN();
    ticks (1);
    EXPECT_FLOAT_EQ (e.cpuLoadIndicator.load, 0.0f);

    // loudnessState 0 shows the idle label, 1 the capturing text, and 2 the delta with a sign and
    // one decimal, including +0.0.
    const struct
    {
        int state;
        float delta;
        const char* text;
    } loudness[] { { 1, 0.0f, "Capturing..." }, { 2, 2.5f, "+2.5 dB" }, { 2, -1.0f, "-1.0 dB" },
                   { 2, 0.0f, "+0.0 dB" }, { 0, 3.0f, "AUTO LEVEL" } };
    for (const auto& c : loudness)
    {
        levels().loudnessState = c.state;
        levels().loudnessDelta = c.delta;
        ticks (1);
        EXPECT_EQ (e.autoLevelButton.getButtonText(), c.text);
    }

    // Levels colour the trim knobs at once; the dB texts follow on the next tenth tick.
    levels().inputRms[0] = 0.5f;
    levels().inputRms[1] = 0.25f;
    ticks (1);
    // The property holds the ARGB value as a 64-bit integer inside a var, so the cast through
    // int64 recovers it. 0.5 is about -6.02 dB, with -60 dB as the floor.
    EXPECT_EQ ((juce::uint32) (juce::int64) e.inputTrimKnob.getProperties()["levelColour"],
               levelToColour (LevelText::gainToDecibels (0.5f, -60.0f)).getARGB());
    // The dB labels change only on ticks where tickCount is a multiple of 10, so ticking continues
    // until the next one.
    while (e.tickCount % 10u != 0)
        ticks (1);
    // 20 * log10(0.5) is about -6.02 and prints as -6.0; 0.25 gives -12.0; output left was never
    // written, so its 0 prints as -inf.
    EXPECT_EQ (e.rmsInLeftValueLabel.getText(), "-6.0 dB");
    EXPECT_EQ (e.rmsInRightValueLabel.getText(), "-12.0 dB");
    EXPECT_EQ (e.rmsOutLeftValueLabel.getText(), "-inf dB");

    // Peaks are read and reset each tick; the hold then falls.
    levels().outputPeak[1] = 1.0f;
    ticks (1);
    // The timer resets the published peak to zero once read, so each peak is shown once.
    EXPECT_FLOAT_EQ (levels().outputPeak[1].load(), 0.0f);
    EXPECT_FLOAT_EQ (e.peakLevels[3], 1.0f);
    // The hold falls 0.015 per tick, as decayPeakHold shows below: 1.0 - 66 * 0.015 = 0.01 is
    // still above zero, and the next tick would go below zero, so it clamps to 0.
    ticks (66);
    EXPECT_GT (e.peakLevels[3], 0.0f);
    ticks (1);
    EXPECT_FLOAT_EQ (e.peakLevels[3], 0.0f);

    levels().clipReduction[0] = 0.5f;
    ticks (1);
    // The clip reduction is stored and colours the clip drive knob on the same tick.
    EXPECT_FLOAT_EQ (e.lastClipReduction, 0.5f);
    EXPECT_TRUE (e.clipDriveKnob.getProperties().contains ("levelColour"));
}

TEST_F (EditorTimerTest, LevelTextFormatsGainsAndHoldsPeaks)
{
    EXPECT_EQ (LevelText::formatDecibels (0.0f), "-inf dB");
    EXPECT_EQ (LevelText::formatDecibels (-1.0f), "-inf dB");
    // A tiny gain such as 1e-6 (-120 dB) prints as -inf, like 0 and negative gains.
    EXPECT_EQ (LevelText::formatDecibels (1.0e-6f), "-inf dB");
    EXPECT_EQ (LevelText::formatDecibels (1.0f), "0.0 dB");
    EXPECT_EQ (LevelText::formatDecibels (2.0f), "6.0 dB");
    float hold = 0.0f;
    // A peak above the hold replaces it; otherwise the hold falls by 0.015 (0.8 to 0.785) and
    // stops at zero (0.01 to 0).
    LevelText::decayPeakHold (hold, 0.8f);
    EXPECT_FLOAT_EQ (hold, 0.8f);
    LevelText::decayPeakHold (hold, 0.1f);
    EXPECT_FLOAT_EQ (hold, 0.785f);
    hold = 0.01f;
    LevelText::decayPeakHold (hold, 0.0f);
    EXPECT_FLOAT_EQ (hold, 0.0f);
}

TEST_F (EditorTimerTest, CopyFlashLastsTenTicksAndUndoRedoFlash)
{
    auto& e = open();
    ticks (1);
    // The copy flash stays in accent for nine ticks after the click and returns to the control
    // background on the tenth.
    e.copySlotButton.onClick();
    for (int i = 0; i < 9; ++i)
    {
        ticks (1);
        EXPECT_EQ (e.copySlotButton.findColour (juce::TextButton::buttonColourId), Palette::accent) << i;
    }
    ticks (1);
    EXPECT_EQ (e.copySlotButton.findColour (juce::TextButton::buttonColourId), Palette::controlBackground);

    e.undoButton.onClick();
    ticks (1);
    EXPECT_EQ (e.undoButton.findColour (juce::TextButton::buttonColourId), Palette::accent);
    // Undo flashes for the same ten ticks.
    ticks (9);
    EXPECT_EQ (e.undoButton.findColour (juce::TextButton::buttonColourId), Palette::controlBackground);
}

// The editor and every child record what they ask to have repainted.
class RepaintLog
{
public:
    // Spies on the editor and its direct children only, so repaints from deeper components are not
    // recorded.
    explicit RepaintLog (VeldmereEditor& e) : editor (e)
    {
        spy (editor);
        for (auto* child : editor.getChildren())
            spy (*child);
        // Installing a cached image repaints the component.
        clear();
    }
    ~RepaintLog()
    {
        // Removes the spies before the log they write into is destroyed.
        for (auto& [component, areas] : log)
            component->setCachedComponentImage (nullptr);
    }
    void clear()
    {
        for (auto& [component, areas] : log)
            areas.clear();
    }
    // Children, not the editor itself, with at least one recorded area, in map order, which is
    // ordered by address.
    std::vector<juce::Component*> childrenAsking() const
    {
        std::vector<juce::Component*> asking;
        for (const auto& [component, areas] : log)
            if (component != &editor && ! areas.empty())
                asking.push_back (component);
        return asking;
    }
    // An unspied component gets an empty entry and so returns no areas.
    const std::vector<juce::Rectangle<int>>& of (juce::Component& c) { return log[&c]; }

private:
    // Room reserved up front, so recording allocates nothing while allocations are counted.
    void spy (juce::Component& c)
    {
        // The spy records into this vector, and reserving room means up to 64 areas are stored
        // without allocating.
        log[&c].reserve (64);
        c.setCachedComponentImage (new RepaintSpy (log[&c]));
    }

    VeldmereEditor& editor;
    std::map<juce::Component*, std::vector<juce::Rectangle<int>>> log;
};

TEST_F (EditorTimerTest, IdleTickAllocatesNothingAndRepaintsOnlyTheMeter)
{
    auto& e = open();
    // Made visible so repaint requests are raised and reach the spies.
    e.setVisible (true);
    levels().inputRms[0] = 0.3f;
    levels().outputRms[1] = 0.2f;
    levels().cpuLoad = 0.25f;
    ticks (25);
    // The tick under test must not be a tenth tick, whose label updates would add other work and
    // repaints.
    ASSERT_NE (e.tickCount % 10u, 0u);

    RepaintLog repaints (e);
    AllocationCounter::ScopedCount allocations;
    // Called directly instead of through ticks, so the counted scope covers exactly one timer
    // call.
    e.timerCallback();
    EXPECT_EQ (allocations.allocations(), 0);
    // Only the RMS meter asks for a repaint, and every area the editor asks for lies inside the
    // meter's bounds.
    EXPECT_EQ (repaints.childrenAsking(), std::vector<juce::Component*> { &e.rmsMeter });
    for (const auto& area : repaints.of (e))
        EXPECT_TRUE (e.rmsMeter.getBounds().contains (area)) << area.toString();
}

// The ring glow reaches past the knob, so a value change repaints the knob's margin too.
TEST_F (EditorTimerTest, KnobValueChangeRepaintsItsRingMargin)
{
    auto& e = open();
    e.setVisible (true);
    RepaintLog repaints (e);
    // Sets the knob 30% of the way from its minimum to its maximum.
    e.tubeDriveKnob.setValue (e.tubeDriveKnob.getMaximum() * 0.3 + e.tubeDriveKnob.getMinimum() * 0.7,
                             juce::sendNotificationSync);
    // Some single repaint area of the editor must cover the whole knob bounds widened by
    // ringMargin.
    const auto ring = e.tubeDriveKnob.getBounds().expanded (e.ringMargin);
    bool covered = false;
    for (const auto& area : repaints.of (e))
        covered = covered || area.contains (ring);
    EXPECT_TRUE (covered);
}
} // namespace
