/*
 * Routes mouse events from the editor and its registered children into two pieces of shared state:
 * readoutKnob, the knob whose value the floating label shows, and helpTarget, the component whose
 * help text is used. Enter, move and exit keep these two up to date, and the timer's
 * updateHoverOverlays fades the readout and the hover panels from them. mouseDown closes open
 * menus, cycles the sub-LPF and oversampling buttons, arms the hover panels and toggles stage
 * mutes on right or Ctrl clicks. A double-click on the readout opens a text entry in a CallOutBox,
 * whose Return and Escape handlers commit the value or close the box.
 */
#include "VeldmereEditor.h"

#include "LevelText.h"
#include "look/LevelColours.h"
#include "look/Palette.h"

// The editor listens to its controls' mouse events (registered in the constructor) for what no
// single control handles: the value readout and typed entry, help targets, closing open menus,
// the two cycling displays, clicks that open the hover panels and the second-row mutes.
namespace
{
// True for the container itself or any of its descendants, so events from a knob's inner parts
// count as the knob.
bool isInside (const juce::Component* c, const juce::Component& container)
{
    return c == &container || container.isParentOf (c);
}

// Writes a choice index as one host gesture, so automation and undo record one step.
void writeChoiceAsGesture (juce::AudioProcessorValueTreeState& tree, const char* id, int index)
{
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (tree.getParameter (id));
    if (parameter == nullptr)
        return;
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
    parameter->endChangeGesture();
}

// A right click or a Ctrl click steps a cycle backwards; a plain click steps forwards.
bool cyclesBackwards (const juce::MouseEvent& e)
{
    return e.mods.isRightButtonDown() || e.mods.isCtrlDown();
}

// A point counts as taken if it lies in the panel or in a visible sub-panel with non-empty bounds.
bool panelTakes (const OptionsPanel& panel, juce::Point<int> p)
{
    if (panel.getBounds().contains (p))
        return true;
    const auto* sub = panel.getSubPanel();
    return sub != nullptr && sub->isVisible() && ! sub->getBounds().isEmpty() && sub->getBounds().contains (p);
}

// Scales a length given for a 1078-pixel-wide editor to the current width; at 539 pixels wide, 80
// becomes 40.
int scaled (float designLength, int editorWidth)
{
    return juce::roundToInt (designLength * (float) editorWidth / 1078.0f);
}
} // namespace

juce::Slider* VeldmereEditor::knobContaining (const juce::Component* c) noexcept
{
    for (auto* knob : allKnobs())
        if (isInside (c, *knob))
            return knob;
    return nullptr;
}

// Pairs each mutable knob with its mute flag in the processor's settings; mouseDown searches these
// pairs on a right or Ctrl click.
std::array<std::pair<juce::Slider*, std::atomic<bool>*>, 6> VeldmereEditor::mutableKnobs() noexcept
{
    auto& s = audioProcessor.settings;
    return { { { &analogExpansionKnob, &s.muteExpansion },
               { &amplitudeLfoKnob, &s.muteLfo },
               { &hysteresisKnob, &s.muteHyst },
               { &hysteresisBloomKnob, &s.muteBloom },
               { &clipCharacterKnob, &s.muteClipCh },
               { &clipSymmetryKnob, &s.muteClipSym } } };
}

void VeldmereEditor::mouseEnter (const juce::MouseEvent& e)
{
    const auto* c = e.eventComponent;
    // Events on the editor's own surface go to the passive help search, which finds children that
    // take no clicks and so send no events of their own.
    if (c == this)
    {
        updatePassiveHelpTarget (e.getPosition());
        return;
    }
    // Entering the label while it shows a knob changes nothing, so the pointer can move onto the
    // label without losing the readout.
    if (c == &valueReadoutLabel && readoutKnob != nullptr)
        return;
    if (auto* knob = knobContaining (c))
    {
        // The hover panels of the clip and output-trim knobs are brought forward, then the readout
        // label above them, so the label stays on top.
        readoutKnob = knob;
        updateValueReadout();
        if (knob == &clipDriveKnob || knob == &clipCeilingKnob)
            clipCeilingOverlay.toFront (false);
        if (knob == &outputTrimKnob)
            dryWetOverlay.toFront (false);
        valueReadoutLabel.toFront (false);
        return;
    }
    // The innermost component with a help text.
    for (auto* target = const_cast<juce::Component*> (c); target != nullptr && target != this;
         target = target->getParentComponent())
        if (componentHelpTexts.count (target) != 0)
        {
            // The walk goes up from the entered component and stops before the editor, so a child
            // inside a described control picks up that control's help text.
            helpTarget = target;
            return;
        }
}

void VeldmereEditor::mouseMove (const juce::MouseEvent& e)
{
    if (e.eventComponent == this)
        updatePassiveHelpTarget (e.getPosition());
}

void VeldmereEditor::updatePassiveHelpTarget (juce::Point<int> p)
{
    // A component counts as passive when it does not intercept clicks on itself; its children flag
    // is ignored.
    const auto takesNoClicks = [] (const juce::Component& c)
    {
        bool self = true, children = true;
        c.getInterceptsMouseClicks (self, children);
        return ! self;
    };
    juce::Component* under = nullptr;
    // Every passive, visible component under p is checked, and the last match in the map's
    // iteration order wins.
    for (const auto& [component, text] : componentHelpTexts)
        if (takesNoClicks (*component) && component->isVisible()
            && getLocalArea (component->getParentComponent(), component->getBounds()).contains (p))
            under = component;

    // With no passive component under p, a passive help target is cleared. A target that
    // mouseEnter set on a clickable control is kept.
    if (under != nullptr)
        helpTarget = under;
    else if (helpTarget != nullptr && takesNoClicks (*helpTarget))
        helpTarget = nullptr;
}

void VeldmereEditor::mouseExit (const juce::MouseEvent& e)
{
    const auto* c = e.eventComponent;
    // Off the editor's own surface (out of the window or onto a child): no display is under it.
    if (c == this)
        updatePassiveHelpTarget ({ -1, -1 });
    const auto inEditor = e.getEventRelativeTo (this).getPosition();
    // The help target is cleared only when the pointer has really left its bounds, so moving
    // between its own children leaves it set.
    if (helpTarget != nullptr && isInside (c, *helpTarget)
        && ! helpTarget->getLocalBounds().contains (e.getEventRelativeTo (helpTarget).getPosition()))
        helpTarget = nullptr;

    if (readoutKnob == nullptr)
        return;
    // With the show-values setting on, the readout keeps its knob after the pointer leaves, until
    // another knob is entered.
    const bool keepValues = audioProcessor.settings.showValues.load();
    // Leaving the label back onto its knob keeps the readout; leaving anywhere else clears it
    // unless values are kept.
    if (c == &valueReadoutLabel)
    {
        const auto target = getLocalArea (readoutKnob->getParentComponent(), readoutKnob->getBounds());
        if (! target.contains (inEditor) && ! keepValues)
            readoutKnob = nullptr;
        return;
    }
    // Leaving a knob onto the visible readout label keeps the target, so the label can still be
    // double-clicked for typed entry.
    if (isInside (c, *readoutKnob)
        && ! readoutKnob->getLocalBounds().contains (e.getEventRelativeTo (readoutKnob).getPosition()))
    {
        const bool ontoReadout = valueReadoutLabel.isVisible() && valueReadoutLabel.getBounds().contains (inEditor);
        if (! ontoReadout && ! keepValues)
            readoutKnob = nullptr;
    }
}

void VeldmereEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (this).getPosition();
    // A click elsewhere closes an open menu; a click on the menu's own opener is left to it, so
    // that the same click closes it instead of reopening it.
    const bool onGear = isInside (e.eventComponent, settingsButton);
    const bool onPresetBox = presetBox.getBounds().contains (p);
    // Each open panel closes on a click outside both it and its sub-panel, unless the click lands
    // on that panel's own opener.
    if (settingsPanel.isVisible() && ! panelTakes (settingsPanel, p) && ! onGear)
        settingsPanel.dismiss();
    if (presetPanel.isVisible() && ! panelTakes (presetPanel, p) && ! onPresetBox)
        presetPanel.dismiss();

    // A click on the preset box toggles the preset panel and ends the handling here.
    if (onPresetBox)
    {
        togglePresetPanel();
        return;
    }
    auto& tree = audioProcessor.getValueTreeState();
    if (e.eventComponent == &subLpfButton)
    {
        // The stored choice is rounded to an index. Adding 2 modulo 3 is one step back, so from 0
        // a backward click gives 2 and a forward click gives 1.
        const int index = hystSubLPFValue != nullptr ? (int) (hystSubLPFValue->load() + 0.5f) : 0;
        writeChoiceAsGesture (tree, "hystSubLPF", (index + (cyclesBackwards (e) ? 2 : 1)) % 3);
        return;
    }
    if (e.eventComponent == &oversampleButton)
    {
        // Oversampling cycles over 0..maxPower, with maxPower held to 0..2. With maxPower 2, a
        // backward click from 0 gives (0+2)%3 = 2; with maxPower 1, a forward click from 1 gives
        // (1+1)%2 = 0.
        const int maxPower = juce::jlimit (0, 2, audioProcessor.engine.maxOversamplingPower.load());
        const int index = oversampleValue != nullptr ? (int) (oversampleValue->load() + 0.5f) : 0;
        writeChoiceAsGesture (tree, "oversample", (index + (cyclesBackwards (e) ? maxPower : 1)) % (maxPower + 1));
        return;
    }

    // A click opens a hover panel at once; a click elsewhere lets it fade.
    const auto armOrDisarm = [p] (const juce::Component& anchor, const juce::Component& overlay, bool& shown, int& hold,
                                  int& hoverTicks)
    {
        if (anchor.getBounds().contains (p))
        {
            shown = true;
            hold = 45;
            hoverTicks = 0;
        }
        else if (shown && ! overlay.getBounds().contains (p))
            shown = false;
    };
    // Clicking an anchor knob shows its panel at once with a 45-tick hold and resets the hover
    // count that trackHover uses. A click outside both anchor and panel sets it hidden, and later
    // ticks fade it out.
    armOrDisarm (clipDriveKnob, clipCeilingOverlay, clipCeilingOverlayShown, clipCeilingOverlayHold, clipCeilingHoverTicks);
    armOrDisarm (outputTrimKnob, dryWetOverlay, dryWetOverlayShown, dryWetOverlayHold, dryWetHoverTicks);

    // Only right or Ctrl clicks go on to the mute toggles.
    if (! (e.mods.isCtrlDown() || e.mods.isRightButtonDown()))
        return;
    // A mute click on the readout label applies to the knob the label currently shows.
    const auto* k = e.eventComponent == &valueReadoutLabel && readoutKnob != nullptr ? readoutKnob : e.eventComponent;
    for (auto [knob, flag] : mutableKnobs())
        if (isInside (k, *knob))
        {
            toggleStageMute (*knob, *flag);
            return;
        }
}

void VeldmereEditor::toggleStageMute (juce::Slider& knob, std::atomic<bool>& flag)
{
    // The flag is inverted, and the knob stays enabled only while unmuted. Setting lastStageMask
    // to -1 makes the next timer tick refresh every stage group, and the ring is repainted at
    // once.
    const bool muted = ! flag.load();
    flag.store (muted);
    knob.setEnabled (! muted);
    lastStageMask = -1;
    repaintKnobRing (knob);
}

void VeldmereEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Typed entry opens only from the readout label, and only for an enabled knob.
    if (e.eventComponent != &valueReadoutLabel || readoutKnob == nullptr || ! readoutKnob->isEnabled())
        return;
    auto& knob = *readoutKnob;
    auto entry = std::make_unique<juce::TextEditor>();
    // The entry's size follows the editor width through scaled, giving 80 by 24 at 1078 pixels
    // wide.
    entry->setSize (scaled (80.0f, getWidth()), scaled (24.0f, getWidth()));
    entry->setFont (readoutFont);
    entry->setColour (juce::TextEditor::backgroundColourId, Palette::controlBackground);
    entry->setColour (juce::TextEditor::textColourId, Palette::accent);
    entry->setColour (juce::CaretComponent::caretColourId, Palette::accent);
    entry->setColour (juce::TextEditor::focusedOutlineColourId, Palette::accent);
    entry->setColour (juce::TextEditor::outlineColourId, Palette::accent.withAlpha ((juce::uint8) 128));
    entry->setColour (juce::TextEditor::highlightColourId, Palette::accent.withAlpha ((juce::uint8) 76));
    entry->setJustification (juce::Justification::centred);
    // Input is limited to at most 12 characters of digits, point and signs.
    entry->setInputRestrictions (12, "0123456789.-+");
    const auto shown = knob.getTextFromValue (knob.getValue());
    entry->setText (shown, false);
    entry->selectAll();
    auto* editor = entry.get();
    // The handlers live inside the entry and capture the knob by reference and the entry as a raw
    // pointer; the CallOutBox below takes ownership of the entry.
    entry->onReturnKey = [this, &knob, editor, shown] { commitValueEntry (knob, *editor, shown); };
    entry->onEscapeKey = [this, editor] { dismissValueEntry (*editor); };

    // The box points at the knob's area in editor coordinates and then takes the editor's
    // look-and-feel.
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (entry),
                                                        getLocalArea (knob.getParentComponent(), knob.getBounds()), this);
    box.setLookAndFeel (&customLookAndFeel);
}

// The typed text goes through the knob's own conversion (its parameter's), so "-6" and
// "-6.0 dBFS" mean the same; Return on the text as shown changes nothing.
void VeldmereEditor::commitValueEntry (juce::Slider& knob, juce::TextEditor& entry, const juce::String& shownText)
{
    const auto text = entry.getText();
    // The parsed value is clamped to the knob's range and set with a synchronous notification, so
    // listeners run before the box closes.
    if (text != shownText)
        knob.setValue (juce::jlimit (knob.getMinimum(), knob.getMaximum(), knob.getValueFromText (text)),
                       juce::sendNotificationSync);
    dismissValueEntry (entry);
}

void VeldmereEditor::dismissValueEntry (juce::TextEditor& entry)
{
    // The box is found by walking up from the entry; if there is none, nothing happens.
    if (auto* box = entry.findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void VeldmereEditor::updateValueReadout()
{
    if (readoutKnob == nullptr)
        return;
    auto& knob = *readoutKnob;
    // The text comes from the knob's own value formatting; the colour then depends on the kind of
    // knob.
    valueReadoutLabel.setFont (readoutFont);
    valueReadoutLabel.setText (knob.getTextFromValue (knob.getValue()), juce::dontSendNotification);

    // Maps 0..1 onto -36..0 dB for levelToColour, so 0.5 gives -18.
    const auto proportionColour = [] (float p) { return levelToColour (36.0f * juce::jlimit (0.0f, 1.0f, p) - 36.0f); };
    const int knobType = knob.getProperties().getWithDefault ("knobType", 0);
    juce::Colour colour = Palette::accent;
    // Shelf knobs colour by absolute gain over 6, so ±3 gives 0.5. knobType 2 uses the louder RMS
    // channel of input or output. The clip knobs use the last clip reduction. knobType 1 uses
    // value over maximum, skipped when the maximum is 0.
    if (&knob == &lowShelfKnob || &knob == &highShelfKnob)
        colour = proportionColour ((float) std::abs (knob.getValue()) / 6.0f);
    else if (knobType == 2)
    {
        const auto& rms = &knob == &inputTrimKnob ? audioProcessor.engine.levels.inputRms : audioProcessor.engine.levels.outputRms;
        const float level = std::max (rms[0].load(), rms[1].load());
        colour = levelToColour (LevelText::gainToDecibels (level, -100.0f));
    }
    else if (&knob == &clipDriveKnob || &knob == &clipCeilingKnob)
        colour = proportionColour (LevelText::clipReductionProportion (lastClipReduction));
    else if (knobType == 1 && knob.getMaximum() != 0.0)
        colour = proportionColour ((float) (knob.getValue() / knob.getMaximum()));
    valueReadoutLabel.setColour (juce::Label::textColourId, colour);

    // A knob inside a sub-component is shifted by that parent's position to reach editor
    // coordinates. The label is centred under the knob, 8 units below it, at 70 by 18 for a
    // 1078-pixel-wide editor.
    auto target = knob.getBoundsInParent();
    if (auto* parent = knob.getParentComponent(); parent != nullptr && parent != this)
        target += parent->getPosition();
    const int w = scaled (70.0f, getWidth()), h = scaled (18.0f, getWidth());
    valueReadoutLabel.setBounds (target.getX() + target.getWidth() / 2 - w / 2, target.getBottom() + scaled (8.0f, getWidth()), w, h);
}
