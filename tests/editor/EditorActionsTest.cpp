/*
 * Tests of what the editor does in response to clicks and typing, built on EditorFixture. Value
 * entry opens as a CallOutBox from a double-click on the readout of the hovered knob. Typed text
 * goes through the knob's own text conversion, and Return, Escape, disabled knobs and a closing
 * editor are each covered. Other tests check that display buttons cycle as one host gesture each,
 * that right-clicks mute knobs and the mute survives saved state, and that hover readouts and
 * overlays appear after set numbers of timer ticks. Toggles, the A/B copy, undo and redo, help
 * mode, menu openers and the home link are also covered.
 */
#include "EditorFixture.h"

#include "editor/LinkOpener.h"
#include "editor/look/Palette.h"

namespace
{
// Counts what a host sees: value changes and change gestures.
struct HostRecorder : juce::AudioProcessorListener
{
    // Each callback only bumps its counter. Assigning host = {} resets all three to zero between
    // cases.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    int changes = 0, begins = 0, ends = 0;
};

class EditorActionsTest : public EditorFixture
{
protected:
    // Hovering the knob first makes the readout label speak for it. The double-click then goes to
    // that label with a click count of 2. The result is the new entry box, or null if none opened.
    juce::CallOutBox* openValueEntry (juce::Slider& knob)
    {
        editor->mouseEnter (mouse (knob));
        editor->mouseDoubleClick (mouse (editor->valueReadoutLabel, juce::ModifierKeys::leftButtonModifier, 2));
        return openEntryBox();
    }

    juce::CallOutBox* openEntryBox() const
    {
        // The entry box is searched for among the editor's direct children, and the first one
        // found is returned.
        for (auto* child : editor->getChildren())
            if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
                return box;
        return nullptr;
    }

    static juce::TextEditor& entryOf (juce::CallOutBox& box)
    {
        // The text editor is expected as the box's first child. Throwing makes a missing one fail
        // the test instead of dereferencing null.
        auto* entry = dynamic_cast<juce::TextEditor*> (box.getChildComponent (0));
        if (entry == nullptr)
            throw std::runtime_error ("no text editor in the value entry");
        return *entry;
    }

    // Lets a dismissed entry box go away.
    void pump() const
    {
        // A dismissed box is removed asynchronously, so messages are pumped until it is gone. The
        // assert then fails the test if it never went away.
        pumpMessagesUntil ([this] { return openEntryBox() == nullptr; });
        ASSERT_EQ (openEntryBox(), nullptr);
    }
};

TEST_F (EditorActionsTest, TypedValuesGoThroughTheKnobsOwnTextAndAreClamped)
{
    auto& e = open();
    const struct
    {
        juce::Slider& knob;
        const char* typed;
        const char* shown;
    } cases[] { { e.clipCeilingKnob, "-6", "-6.0 dBFS" }, { e.dryWetKnob, "150", "100.0 %" },
                { e.clipCeilingKnob, "-40", "-12.0 dBFS" }, { e.inputTrimKnob, "-3.5", "-3.5" } };
    for (const auto& c : cases)
    {
        auto* box = openValueEntry (c.knob);
        ASSERT_NE (box, nullptr) << c.typed;
        auto& entry = entryOf (*box);
        entry.setText (c.typed);
        // The Return handler is called directly, as pressing Return in the entry would.
        entry.onReturnKey();
        pump();
        EXPECT_EQ (c.knob.getTextFromValue (c.knob.getValue()), juce::String (c.shown)) << c.typed;
    }
}

// Return on the text as offered, or Escape, changes no knob.
TEST_F (EditorActionsTest, UntouchedEntryAndEscapeChangeNothing)
{
    // The second row is expanded so that every knob in the list can be hovered and opened.
    processor->settings.row2Expanded = true;
    // Every stage in, so the editor's own timer keeps every knob enabled while messages are pumped.
    for (const auto* id : { "tubeBypass", "transBypass", "expansionBypass", "clipBypass", "hysteresisBypass",
                            "lowShelfBypass", "highShelfBypass", "lpfBypass", "hpfBypass", "deltaMonitor" })
        setParameter (id, 0.0f);
    setParameter ("dryWet", 100.0f);
    auto& e = open();
    // One tick lets the editor's timer apply enablement before any knob is tried.
    ticks (1);
    for (auto* knob : e.allKnobs())
    {
        const auto before = knob->getTextFromValue (knob->getValue());
        const double value = knob->getValue();
        auto* box = openValueEntry (*knob);
        ASSERT_NE (box, nullptr) << knob->getName();
        // Accepting the text as offered must round-trip to the identical value, not just the same
        // display text.
        entryOf (*box).onReturnKey();
        pump();
        EXPECT_EQ (knob->getTextFromValue (knob->getValue()), before) << knob->getName();
        EXPECT_EQ (knob->getValue(), value) << knob->getName();

        box = openValueEntry (*knob);
        ASSERT_NE (box, nullptr);
        // Text is typed and then Escape is pressed, so discarding is shown even when the entry
        // holds a different value.
        entryOf (*box).setText ("1");
        entryOf (*box).onEscapeKey();
        pump();
        EXPECT_EQ (knob->getValue(), value) << knob->getName();
    }
}

// The entry box outlives a closed editor for a moment; it must neither act on the editor nor
// keep its look-and-feel, and it goes away on its own.
TEST_F (EditorActionsTest, ClosingTheEditorWithAnEntryOpen)
{
    auto& e = open();
    // The SafePointer becomes null when the box is deleted, which lets the test watch the box go
    // away on its own.
    juce::Component::SafePointer<juce::CallOutBox> box (openValueEntry (e.clipCeilingKnob));
    ASSERT_NE (box, nullptr);
    auto* entry = &entryOf (*box);
    editor.reset();
    ASSERT_NE (box, nullptr);
    // An empty onReturnKey means the entry no longer holds a handler that could reach the
    // destroyed editor.
    EXPECT_FALSE (entry->onReturnKey);
    // The box is detached from any parent once the editor is gone.
    EXPECT_EQ (box->getParentComponent(), nullptr);
    pumpMessagesUntil ([&box] { return box == nullptr; });
    EXPECT_EQ (box, nullptr);
}

TEST_F (EditorActionsTest, DisabledKnobOpensNoEntry)
{
    // With the whole processor bypassed, one tick disables the tube drive knob, and a disabled
    // knob must offer no entry.
    setParameter ("bypass", 1.0f);
    auto& e = open();
    ticks (1);
    ASSERT_FALSE (e.tubeDriveKnob.isEnabled());
    EXPECT_EQ (openValueEntry (e.tubeDriveKnob), nullptr);
}

TEST_F (EditorActionsTest, DisplaysCycleAsOneGestureEach)
{
    auto& e = open();
    HostRecorder host;
    processor->addListener (&host);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

    setParameter ("hystSubLPF", 2.0f);
    const struct
    {
        juce::ModifierKeys mods;
        float expected;
    } subLpf[] { { left, 0.0f }, { left, 1.0f }, { left, 2.0f }, { right, 1.0f }, { right, 0.0f }, { right, 2.0f } };
    for (const auto& c : subLpf)
    {
        host = {};
        e.mouseDown (mouse (e.subLpfButton, c.mods));
        EXPECT_FLOAT_EQ (parameter ("hystSubLPF"), c.expected);
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
    }

    const struct
    {
        int maxPower;
        juce::ModifierKeys mods;
        float from, expected;
    } oversample[] { { 2, left, 2.0f, 0.0f }, { 2, left, 0.0f, 1.0f }, { 2, right, 0.0f, 2.0f },
                     { 1, left, 1.0f, 0.0f }, { 1, left, 0.0f, 1.0f }, { 1, right, 0.0f, 1.0f } };
    for (const auto& c : oversample)
    {
        processor->engine.maxOversamplingPower = c.maxPower;
        setParameter ("oversample", c.from);
        host = {};
        e.mouseDown (mouse (e.oversampleButton, c.mods));
        EXPECT_FLOAT_EQ (parameter ("oversample"), c.expected) << c.maxPower << " from " << c.from;
        EXPECT_EQ (host.begins, 1);
        EXPECT_EQ (host.ends, 1);
    }
    processor->removeListener (&host);
}

TEST_F (EditorActionsTest, RightOrCtrlClickMutesSecondRowKnobsAndTheFlagSurvivesTheState)
{
    processor->settings.row2Expanded = true;
    auto& e = open();
    // Each entry pairs a knob with its atomic mute flag. A right-click sets the flag and disables
    // the knob at once, and a timer tick must not re-enable it.
    for (auto [knob, flag] : e.mutableKnobs())
    {
        ASSERT_FALSE (flag->load());
        e.mouseDown (mouse (*knob, juce::ModifierKeys::rightButtonModifier));
        EXPECT_TRUE (flag->load()) << knob->getName();
        EXPECT_FALSE (knob->isEnabled());
        ticks (1);
        EXPECT_FALSE (knob->isEnabled()) << knob->getName();
    }
    // A plain click does nothing to the flag; a Ctrl-click on the readout of a muted knob unmutes it.
    e.mouseDown (mouse (e.hysteresisKnob));
    EXPECT_TRUE (processor->settings.muteHyst.load());
    e.mouseEnter (mouse (e.hysteresisKnob));
    // With the hysteresis knob hovered, a Ctrl-click on the readout clears that knob's mute.
    e.mouseDown (mouse (e.valueReadoutLabel, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier)));
    EXPECT_FALSE (processor->settings.muteHyst.load());

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    // A separate processor restores the saved state. Two flags still set and the cleared
    // hysteresis flag show that the mute flags are part of that state.
    VeldmereProcessor restored { juce::String() };
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (restored.settings.muteExpansion.load());
    EXPECT_FALSE (restored.settings.muteHyst.load());
    EXPECT_TRUE (restored.settings.muteClipSym.load());
}

TEST_F (EditorActionsTest, ReadoutFollowsTheHoveredKnobAndHoverPanelsArm)
{
    auto& e = open();
    e.mouseEnter (mouse (e.tubeDriveKnob));
    EXPECT_EQ (e.readoutKnob, &e.tubeDriveKnob);
    // Ten ticks are enough for the readout to show the hovered knob's value text.
    ticks (10);
    EXPECT_TRUE (e.valueReadoutLabel.isVisible());
    EXPECT_EQ (e.valueReadoutLabel.getText(), e.tubeDriveKnob.getTextFromValue (e.tubeDriveKnob.getValue()));
    // Onto its readout keeps it; leaving elsewhere clears it.
    const auto away = juce::Point<float> (-500.0f, -500.0f);
    // Leaving to a point far outside every control clears the readout knob. With showValues on,
    // leaving keeps it.
    e.mouseExit (mouse (e.tubeDriveKnob, {}, 1, away));
    EXPECT_EQ (e.readoutKnob, nullptr);
    processor->settings.showValues = true;
    e.mouseEnter (mouse (e.tubeDriveKnob));
    e.mouseExit (mouse (e.tubeDriveKnob, {}, 1, away));
    EXPECT_EQ (e.readoutKnob, &e.tubeDriveKnob);
    processor->settings.showValues = false;

    // Hovering the clip-drive knob arms the clip-ceiling panel on the 45th tick.
    e.mouseEnter (mouse (e.clipDriveKnob));
    ticks (44);
    EXPECT_FALSE (e.clipCeilingOverlay.isVisible());
    ticks (1);
    EXPECT_TRUE (e.clipCeilingOverlay.isVisible());
    // The panel's alpha rises by 1/6 per tick: 1/6 on the 45th tick, reaching 1 after five more.
    EXPECT_NEAR (e.clipCeilingOverlayAlpha, 1.0f / 6.0f, 1.0e-6f);
    ticks (5);
    EXPECT_FLOAT_EQ (e.clipCeilingOverlayAlpha, 1.0f);

    // A click on the output trim opens the dry/wet panel at once; a click elsewhere lets it go.
    e.mouseDown (mouse (e.outputTrimKnob, juce::ModifierKeys::leftButtonModifier, 1,
                        e.outputTrimKnob.getLocalBounds().getCentre().toFloat()));
    EXPECT_TRUE (e.dryWetOverlayShown);
    ticks (1);
    EXPECT_TRUE (e.dryWetOverlay.isVisible());
    e.mouseDown (mouse (e.titleLabel));
    EXPECT_FALSE (e.dryWetOverlayShown);
}

TEST_F (EditorActionsTest, TogglesFlipOnlyTheirOwnParameter)
{
    auto& e = open();
    ticks (1);
    const std::pair<SlideToggle*, const char*> toggles[] {
        { &e.transPatternToggle, "transPattern" }, { &e.hpfTightToggle, "hpfTight" },
        { &e.clipperPosToggle, "clipperPos" }, { &e.expansionModeToggle, "analogExpansionMS" },
        { &e.lowShelfPositionToggle, "lowShelfPreTrans" }, { &e.highShelfPositionToggle, "highShelfPreTrans" },
    };
    for (const auto& [toggle, id] : toggles)
    {
        std::vector<float> before;
        // Every parameter value is snapshotted before the click so the test can count how many
        // changed. Exactly one may.
        for (auto* p : processor->getParameters())
            before.push_back (p->getValue());
        const bool wasOn = parameter (id) > 0.5f;
        toggle->onClick();
        EXPECT_EQ (parameter (id) > 0.5f, ! wasOn) << id;
        // The toggle's displayed index follows the new state: 1 when turned on, 0 when turned off.
        EXPECT_EQ (toggle->currentIndex, wasOn ? 0 : 1) << id;
        int changed = 0;
        for (size_t i = 0; i < before.size(); ++i)
            changed += processor->getParameters()[(int) i]->getValue() != before[i] ? 1 : 0;
        EXPECT_EQ (changed, 1) << id;
    }
    // Exactly half-way counts as off.
    processor->getValueTreeState().getParameter ("transPattern")->setValueNotifyingHost (0.5f);
    e.transPatternToggle.onClick();
    EXPECT_FLOAT_EQ (parameter ("transPattern"), 1.0f);
}

TEST_F (EditorActionsTest, CopyWithSlotBActiveCopiesBIntoAAndSaysSo)
{
    auto& e = open();
    // The copy button's text and colour follow the active slot, so B is made active first.
    e.abSlotToggle.onClick();
    ASSERT_TRUE (processor->slotBActive.load());
    // The change is made while slot B is active. Reading it back after switching to A shows it was
    // copied from B into A.
    setParameter ("tubeDrive", 77.0f);
    e.copySlotButton.onClick();
    EXPECT_EQ (e.copySlotButton.getButtonText(), "B > A");
    EXPECT_EQ (e.copySlotButton.findColour (juce::TextButton::buttonColourId), Palette::accent);
    e.abSlotToggle.onClick();
    EXPECT_FALSE (processor->slotBActive.load());
    EXPECT_NEAR (parameter ("tubeDrive"), 77.0f, 1.0e-3f);
    // Back on slot A the button offers the opposite copy and the slot toggle shows index 0.
    EXPECT_EQ (e.copySlotButton.getButtonText(), "A > B");
    EXPECT_EQ (e.abSlotToggle.currentIndex, 0);
}

TEST_F (EditorActionsTest, UndoAndRedoStepTheHistory)
{
    auto& e = open();
    const float before = parameter ("tubeDrive");
    // Opening a transaction before the change makes the change its own undo step.
    processor->undoManager.beginNewTransaction();
    // Picking a target far from the current value guarantees the change is a real one.
    setParameter ("tubeDrive", before > 50.0f ? 10.0f : 90.0f);
    const float after = parameter ("tubeDrive");
    // The parameter tree takes the change (and records it for undo) on its own timer.
    pumpMessagesUntil ([this] { return processor->undoManager.canUndo(); });
    ASSERT_TRUE (processor->undoManager.canUndo());
    // A fresh transaction keeps later actions out of the step being undone.
    processor->undoManager.beginNewTransaction();
    e.undoButton.onClick();
    EXPECT_FLOAT_EQ (parameter ("tubeDrive"), before);
    e.redoButton.onClick();
    EXPECT_FLOAT_EQ (parameter ("tubeDrive"), after);
}

TEST_F (EditorActionsTest, HelpOffHidesTheBubbleAtOnceAndIsRemembered)
{
    auto& e = open();
    // The toggle state is set silently and onClick is then called, as a real click would flip the
    // state before running the handler.
    e.helpButton.setToggleState (true, juce::dontSendNotification);
    e.helpButton.onClick();
    EXPECT_TRUE (processor->settings.helpMode.load());
    // The bubble is shown by hand so that turning help off can be seen hiding it immediately.
    e.helpBubbleLabel.setVisible (true);
    e.helpButton.setToggleState (false, juce::dontSendNotification);
    e.helpButton.onClick();
    EXPECT_FALSE (e.helpBubbleLabel.isVisible());
    EXPECT_FALSE (processor->settings.helpMode.load());
}

// The editor sees a click before the clicked control acts on it: a click on a menu's own opener
// must close the open menu, not close and reopen it.
TEST_F (EditorActionsTest, MenuOpenersCloseTheirOpenMenu)
{
    auto& e = open();
    e.setVisible (true);
    e.settingsButton.onClick();
    ASSERT_TRUE (e.settingsPanel.isVisible());
    // The editor's mouseDown runs first and onClick second, matching the order of a real click on
    // the opener.
    e.mouseDown (mouse (e.settingsButton));
    e.settingsButton.onClick();
    EXPECT_FALSE (e.settingsPanel.isVisible());

    // The preset panel opens and closes from mouseDown on the preset box alone.
    e.mouseDown (mouse (e.presetBox));
    ASSERT_TRUE (e.presetPanel.isVisible());
    e.mouseDown (mouse (e.presetBox));
    EXPECT_FALSE (e.presetPanel.isVisible());

    // Anywhere else closes it too.
    e.settingsButton.onClick();
    e.mouseDown (mouse (e.titleLabel));
    EXPECT_FALSE (e.settingsPanel.isVisible());
}

TEST_F (EditorActionsTest, HomeButtonOpensTheProductPageOnTheMakersSite)
{
    // The maker site is set only for this test's scope.
    const ScopedMakerSite site ("http://127.0.0.1:9");
    auto& e = open();
    std::vector<juce::String> opened;
    // The link opener is swapped for one that records URLs. The previous opener is restored right
    // after the click.
    const auto previous = LinkOpener::replace ([&opened] (const juce::URL& url) { opened.push_back (url.toString (true)); });
    e.homeButton.onClick();
    LinkOpener::replace (previous);
    ASSERT_EQ (opened.size(), 1u);
    // Exactly one URL is opened: the product page path appended to the maker site.
    EXPECT_EQ (opened[0], "http://127.0.0.1:9/products");
}
} // namespace
