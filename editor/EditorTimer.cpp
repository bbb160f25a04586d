/*
 * Runs the editor's periodic refresh. timerCallback reads the processor's atomics and parameter
 * values on each tick and hands them to a fixed sequence of steps that set enabled states,
 * colours, texts and hover fades. Most steps keep the value they last acted on in an editor field
 * and do work only when it differs. Peaks and clip reduction are read with exchange(0), so each
 * tick consumes what the audio side gathered since the last one. Controls of a stage that is off
 * are disabled or, with edit-while-bypassed on, left enabled but marked visuallyDisabled.
 */
#include "VeldmereEditor.h"

#include "LevelText.h"
#include "look/LevelColours.h"
#include "look/Palette.h"
#include "panels/FixedAlertWindow.h"

// Every step compares with a value cached in the editor and touches components only when
// something changed, so an idle tick repaints the RMS meter and nothing else. Texts and property
// names that an idle tick uses are constants: a tick allocates nothing and takes no lock.
namespace
{
const juce::Identifier visuallyDisabledId ("visuallyDisabled");
const juce::Identifier levelColourId ("levelColour");

// A missing value counts as not above.
bool above (const std::atomic<float>* value, float threshold) noexcept
{
    return value != nullptr && value->load (std::memory_order_relaxed) > threshold;
}

// A missing value counts as below, so a missing bypass parameter leaves its stage on.
bool below (const std::atomic<float>* value, float threshold) noexcept
{
    return value == nullptr || value->load (std::memory_order_relaxed) < threshold;
}

// Rounds a stored choice to its index, or 0 when the value is missing; 1.6 gives 2.
int choiceIndex (const std::atomic<float>* value) noexcept
{
    return value != nullptr ? (int) (value->load (std::memory_order_relaxed) + 0.5f) : 0;
}

// Stage conditions, one bit each.
enum Condition
{
    masterOn = 1 << 0,
    tubeOn = 1 << 1,
    transOn = 1 << 2,
    expansionOn = 1 << 3,
    clipOn = 1 << 4,
    hysteresisOn = 1 << 5,
    lpfOn = 1 << 6,
    hpfOn = 1 << 7,
    lowShelfOn = 1 << 8,
    highShelfOn = 1 << 9,
    // Set when the delta monitor is on or dry/wet is below 99.5; several knobs read as inactive
    // while it is set.
    dryInMix = 1 << 10,
    // Mirrors the edit-while-bypassed setting, and through group() any change in it refreshes
    // every group.
    editBypassed = 1 << 11
};

} // namespace

void VeldmereEditor::setVisuallyDisabled (bool editWhileBypassed, juce::Component& component, bool active)
{
    // An inactive component stays enabled only with edit-while-bypassed on, and it is then flagged
    // visuallyDisabled so drawing can still dim it.
    component.setEnabled (active || editWhileBypassed);
    component.getProperties().set (visuallyDisabledId, ! active && editWhileBypassed);
}

void VeldmereEditor::tickButtonFlash (int& ticks, juce::TextButton& button)
{
    // The accent colour holds while ticks stay above 0, and the normal colour returns on the tick
    // that reaches 0.
    if (ticks <= 0)
        return;
    --ticks;
    button.setColour (juce::TextButton::buttonColourId, ticks > 0 ? Palette::accent : Palette::controlBackground);
}

void VeldmereEditor::timerCallback()
{
    // On a reopen tick nothing else is updated; the remaining steps run on the next tick.
    if (reopenPresetPopup)
    {
        reopenPresetPopup = false;
        presetBox.showPopup();
        return;
    }
    // Keeps any current fixed alert box centred on the editor.
    FixedAlertWindow::centreCurrentBoxOn (*this);
    // exchange(false) clears the flag, so the list is rebuilt once per change.
    if (audioProcessor.presetListChanged.exchange (false))
        refreshPresetComboBox();
    updateCpuLoad();
    if (row2Animating)
        stepSecondRowAnimation();
    updateStageGroups();
    updateSubLpfDisplay();
    refreshModelModeSelector();
    updateOversampleDisplay();
    updateRmsMeters();
    updatePeaks();
    tickButtonFlash (undoFlashTicks, undoButton);
    tickButtonFlash (redoFlashTicks, redoButton);
    // The A/B display updates when the slot or the flash count changes, so the flash ends with one
    // update at 0.
    if (copyFlashTicks > 0)
        --copyFlashTicks;
    const bool slotB = audioProcessor.slotBActive.load();
    if (slotB != lastSlotBActive || copyFlashTicks != lastCopyFlashTicks)
    {
        lastSlotBActive = slotB;
        lastCopyFlashTicks = copyFlashTicks;
        updateABDisplay();
    }
    updateTwoWayToggles();
    updateChoiceLimits();
    updateAutoLevelText();
    updateClipReduction();
    updateClipCharOverlay();
    updateEqResponseOverlay();
    updateHoverOverlays();
    updateHelpBubble();
    updateKnobEnabledMask();
    updateKnobLevelColours();
    // The meter repaints on every tick because its levels come in fresh each tick.
    rmsMeter.repaint();
    updatePeakArea();
}

void VeldmereEditor::updateCpuLoad()
{
    float load = audioProcessor.engine.levels.cpuLoad.load (std::memory_order_relaxed);
    // A non-finite load reads as 0 and the rest is held to 0..2; changes below 0.005 cause no
    // repaint.
    load = std::isfinite (load) ? juce::jlimit (0.0f, 2.0f, load) : 0.0f;
    if (std::abs (load - cpuLoadIndicator.load) >= 0.005f)
    {
        cpuLoadIndicator.load = load;
        cpuLoadIndicator.repaint();
    }
}

void VeldmereEditor::updateStageGroups()
{
    auto& mutes = audioProcessor.settings;
    // M is true when the master bypass is off, and every stage bit depends on it. Expansion also
    // needs the tube stage, and hysteresis needs the trans stage.
    const bool M = below (bypassValue, 0.5f);
    const bool tubeEnabled = below (tubeBypassValue, 0.5f);
    const bool transEnabled = below (transBypassValue, 0.5f);
    int mask = 0;
    const auto setIf = [&mask] (bool condition, int bit) { mask |= condition ? bit : 0; };
    setIf (M, masterOn);
    setIf (M && tubeEnabled, tubeOn);
    setIf (M && transEnabled, transOn);
    setIf (M && tubeEnabled && below (expansionBypassValue, 0.5f), expansionOn);
    setIf (M && below (clipBypassValue, 0.5f), clipOn);
    setIf (M && transEnabled && below (hysteresisBypassValue, 0.5f), hysteresisOn);
    setIf (M && below (lpfBypassValue, 0.5f), lpfOn);
    setIf (M && below (hpfBypassValue, 0.5f), hpfOn);
    setIf (M && below (lowShelfBypassValue, 0.5f), lowShelfOn);
    setIf (M && below (highShelfBypassValue, 0.5f), highShelfOn);
    setIf (above (deltaMonitorValue, 0.5f) || below (dryWetValue, 99.5f), dryInMix);
    setIf (mutes.editWhileBypassed.load(), editBypassed);

    // A mute change reported by the processor, or lastStageMask below 0 as set by toggleStageMute,
    // marks every bit changed.
    const bool refreshAll = audioProcessor.muteFlagsChanged.exchange (false) || lastStageMask < 0;
    // Otherwise only flipped bits count. Mask 0b11 after 0b01 gives 0b10, which refreshes only the
    // tube group.
    const int changed = refreshAll ? ~0 : (mask ^ lastStageMask);
    lastStageMask = mask;
    const bool W = (mask & editBypassed) != 0;
    const bool D = (mask & dryInMix) != 0;
    const auto on = [mask] (int bit) { return (mask & bit) != 0; };
    // A group refreshes when any of its bits changed or the edit-while-bypassed bit did, since
    // that bit changes how every inactive control is shown.
    const auto group = [changed] (int bits) { return (changed & (bits | editBypassed)) != 0; };
    // Sets a knob and its caption active or inactive together, and fades an inactive caption to
    // 0.75 alpha.
    const auto knob = [W] (juce::Slider& k, juce::Label& caption, bool active)
    {
        setVisuallyDisabled (W, k, active);
        setVisuallyDisabled (W, caption, active);
        caption.setAlpha (active ? 1.0f : 0.75f);
    };

    // These buttons are re-enabled whenever the master or dry-in-mix bit changes, and the filter
    // bypass buttons get full alpha back.
    if (group (masterOn | dryInMix))
        for (auto* button : { &masterBypassButton, &bypassLinkedButton, &lpfBypassButton, &hpfBypassButton })
        {
            button->setEnabled (true);
            if (button == &lpfBypassButton || button == &hpfBypassButton)
                button->setAlpha (1.0f);
        }
    if (group (masterOn))
    {
        // While the master bypass is on, the filter bypass buttons take no clicks at all.
        lpfBypassButton.setInterceptsMouseClicks (M, M);
        hpfBypassButton.setInterceptsMouseClicks (M, M);
        knob (inputTrimKnob, inputTrimLabel, M);
        knob (outputTrimKnob, outputTrimLabel, M);
        knob (dryWetKnob, dryWetLabel, M);
        for (auto* c : std::initializer_list<juce::Component*> { &unityButton, &compensateGainButton, &polarityButton,
                                                                 &lpfScaleBox })
            setVisuallyDisabled (W, *c, M);
    }
    // Runs on every tick, outside any group: auto level is active only with the master on and the
    // clipper not set to post output.
    setVisuallyDisabled (W, autoLevelButton, M && ! clipPostOutputButton.getToggleState());
    if (group (tubeOn | dryInMix))
    {
        knob (tubeDriveKnob, tubeDriveLabel, on (tubeOn));
        // A muted stage or dry in the mix shows the knob inactive even while its stage is on.
        knob (amplitudeLfoKnob, amplitudeLfoLabel, on (tubeOn) && ! mutes.muteLfo.load() && ! D);
    }
    if (group (transOn))
        knob (transToleranceKnob, transToleranceLabel, on (transOn));
    if (group (clipOn))
    {
        const bool cl = on (clipOn);
        knob (clipCharacterKnob, clipCharacterLabel, cl && ! mutes.muteClipCh.load());
        knob (clipCeilingKnob, clipCeilingLabel, cl);
        knob (clipDriveKnob, clipDriveLabel, cl);
        knob (clipSymmetryKnob, clipSymmetryLabel, cl && ! mutes.muteClipSym.load());
        setVisuallyDisabled (W, clipPostOutputButton, cl);
    }
    if (group (hysteresisOn | dryInMix))
    {
        knob (hysteresisKnob, hysteresisLabel, on (hysteresisOn) && ! mutes.muteHyst.load() && ! D);
        knob (hysteresisBloomKnob, hysteresisBloomLabel, on (hysteresisOn) && ! mutes.muteBloom.load() && ! D);
    }
    if (group (hpfOn))
        knob (hpfResonanceKnob, hpfResonanceLabel, on (hpfOn));
    if (group (lpfOn))
        knob (lpfResonanceKnob, lpfResonanceLabel, on (lpfOn));
    if (group (expansionOn))
        knob (analogExpansionKnob, analogExpansionLabel, on (expansionOn) && ! mutes.muteExpansion.load());
    if (group (lowShelfOn))
    {
        knob (lowShelfKnob, lowShelfLabel, on (lowShelfOn));
        setVisuallyDisabled (W, lowShelfPositionToggle, on (lowShelfOn));
    }
    if (group (highShelfOn))
    {
        knob (highShelfKnob, highShelfLabel, on (highShelfOn));
        setVisuallyDisabled (W, highShelfPositionToggle, on (highShelfOn));
    }
    // Any change repaints the whole editor so the rings follow the new enabled states.
    if (changed != 0)
        repaint();

    // These run on every tick, and each keeps its own last states.
    updateFilterBypassColours (M);
    updateStageBypassColours (M);
}

void VeldmereEditor::updateFilterBypassColours (bool M)
{
    // lastStageStates holds these 3 values first, then the 8 from updateStageBypassColours from
    // offset 3; each method compares and overwrites only its own part.
    const bool states[3] { M, below (lpfBypassValue, 0.5f), below (hpfBypassValue, 0.5f) };
    if (! std::equal (states, states + 3, lastStageStates))
    {
        std::copy (states, states + 3, lastStageStates);
        const auto colour = [] (juce::TextButton& button, bool active)
        {
            const auto body = active ? Palette::buttonBackground : Palette::alert;
            const auto text = active ? Palette::text : juce::Colours::white;
            button.setColour (juce::TextButton::buttonColourId, body);
            button.setColour (juce::TextButton::buttonOnColourId, body);
            button.setColour (juce::TextButton::textColourOffId, text);
            button.setColour (juce::TextButton::textColourOnId, text);
        };
        // A filter bypass button shows the alert colour when either its filter or the master is
        // bypassed.
        colour (lpfBypassButton, M && states[1]);
        colour (hpfBypassButton, M && states[2]);
    }
    // The LPF scale box fades to 0.75 while the LPF is bypassed.
    const float alpha = states[1] ? 1.0f : 0.75f;
    if (alpha != lastLpfScaleAlpha)
    {
        lastLpfScaleAlpha = alpha;
        lpfScaleBox.setAlpha (alpha);
    }
}

void VeldmereEditor::updateStageBypassColours (bool M)
{
    // true means bypassed, master first. Expansion and hysteresis take part in change detection
    // but have no button below.
    const bool states[8] { ! M,
                           ! below (tubeBypassValue, 0.5f),
                           ! below (transBypassValue, 0.5f),
                           ! below (expansionBypassValue, 0.5f),
                           ! below (clipBypassValue, 0.5f),
                           ! below (hysteresisBypassValue, 0.5f),
                           ! below (lowShelfBypassValue, 0.5f),
                           ! below (highShelfBypassValue, 0.5f) };
    if (std::equal (states, states + 8, lastStageStates + 3))
        return;
    std::copy (states, states + 8, lastStageStates + 3);
    const std::pair<juce::TextButton*, bool> buttons[] { { &tubeBypassButton, states[1] },
                                                         { &transBypassButton, states[2] },
                                                         { &clipBypassButton, states[4] },
                                                         { &lowShelfBypassButton, states[6] },
                                                         { &highShelfBypassButton, states[7] } };
    // While the master bypass is on, every stage button that is off shows red too.
    for (const auto& [button, bypassed] : buttons)
    {
        button->setColour (juce::TextButton::buttonOnColourId, Palette::alert);
        // A stage button turns red when its stage or the master is bypassed, unless it is toggled
        // on; its on colour is the alert colour in any case.
        const bool red = (! M || bypassed) && ! button->getToggleState();
        button->setColour (juce::TextButton::buttonColourId, red ? Palette::alert : Palette::buttonBackground);
        button->setColour (juce::TextButton::textColourOffId, red ? juce::Colours::white : Palette::text);
    }
}

void VeldmereEditor::updateSubLpfDisplay()
{
    // Only a new index recolours the button; index 0, 1 or 2 picks normal, accent or red.
    const int index = choiceIndex (hystSubLPFValue);
    if (index == lastSubLpfIndex)
        return;
    lastSubLpfIndex = index;
    const juce::Colour bodies[] { Palette::buttonBackground, Palette::accent, juce::Colour (0xffe53935) };
    const juce::Colour texts[] { Palette::text, juce::Colours::white, juce::Colours::white };
    const int i = juce::jlimit (0, 2, index);
    subLpfButton.setColour (juce::TextButton::buttonColourId, bodies[i]);
    subLpfButton.setColour (juce::TextButton::textColourOffId, texts[i]);
}

void VeldmereEditor::updateOversampleDisplay()
{
    static const juce::String texts[] { "1x", "2x", "4x" };
    const int choice = juce::jlimit (0, 2, choiceIndex (oversampleValue));
    // The button text serves as the cached state, so a matching text means there is nothing to do.
    if (oversampleButton.getButtonText() == texts[choice])
        return;
    const juce::Colour bodies[] { Palette::buttonBackground, juce::Colour (0xffffd740), juce::Colour (0xffe53935) };
    oversampleButton.setButtonText (texts[choice]);
    oversampleButton.setColour (juce::TextButton::buttonColourId, bodies[choice]);
    oversampleButton.setColour (juce::TextButton::textColourOffId, choice == 0 ? Palette::text : juce::Colours::white);
}

void VeldmereEditor::updateRmsMeters()
{
    const auto& levels = audioProcessor.engine.levels;
    const float values[4] { levels.inputRms[0].load (std::memory_order_relaxed),
                            levels.inputRms[1].load (std::memory_order_relaxed),
                            levels.outputRms[0].load (std::memory_order_relaxed),
                            levels.outputRms[1].load (std::memory_order_relaxed) };
    rmsMeter.setLevels (values[0], values[1], values[2], values[3]);
    ++tickCount;
    // The numeric labels change only every 10th tick, while the meter takes every tick's values.
    if (tickCount % 10u != 0)
        return;
    juce::Label* labels[] { &rmsInLeftValueLabel, &rmsInRightValueLabel, &rmsOutLeftValueLabel, &rmsOutRightValueLabel };
    for (int i = 0; i < 4; ++i)
    {
        labels[i]->setText (LevelText::formatDecibels (values[i]), juce::dontSendNotification);
        labels[i]->setColour (juce::Label::textColourId, levelToColour (LevelText::gainToDecibels (values[i], -100.0f)));
    }
}

void VeldmereEditor::updatePeaks()
{
    auto& levels = audioProcessor.engine.levels;
    // exchange(0) takes the peaks gathered since the last tick and resets them, and decayPeakHold
    // folds them into the held levels drawn by the peak columns.
    const float values[4] { levels.inputPeak[0].exchange (0.0f), levels.inputPeak[1].exchange (0.0f),
                            levels.outputPeak[0].exchange (0.0f), levels.outputPeak[1].exchange (0.0f) };
    for (int i = 0; i < 4; ++i)
        LevelText::decayPeakHold (peakLevels[i], values[i]);
    // Uses the tickCount that updateRmsMeters advanced on this tick, so both sets of labels change
    // on the same ticks.
    if (tickCount % 10u != 0)
        return;
    // The labels show the louder channel of this tick's raw peaks, not the held levels.
    const float in = std::max (values[0], values[1]), out = std::max (values[2], values[3]);
    inputPeakLabel.setText (LevelText::formatDecibels (in), juce::dontSendNotification);
    inputPeakLabel.setColour (juce::Label::textColourId, levelToColour (LevelText::gainToDecibels (in, -100.0f)));
    outputPeakLabel.setText (LevelText::formatDecibels (out), juce::dontSendNotification);
    outputPeakLabel.setColour (juce::Label::textColourId, levelToColour (LevelText::gainToDecibels (out, -100.0f)));
}

// Keeps the two-way toggles right after preset loads, undo, A/B switches and host automation.
void VeldmereEditor::updateTwoWayToggles()
{
    // Records a new on/off state and reports the change, so each sync runs once per flip.
    const auto changed = [] (const std::atomic<float>* value, bool& last)
    {
        const bool now = above (value, 0.5f);
        if (now == last)
            return false;
        last = now;
        return true;
    };
    if (changed (transPatternValue, lastTransPattern))
        syncTransPatternToggle();
    if (changed (hpfTightValue, lastHpfTight))
        syncHpfTightToggle();
    if (changed (clipperPosValue, lastClipperPos))
        syncClipperPosToggle();
    if (changed (analogExpansionMSValue, lastExpansionMS))
        syncExpansionModeToggle();
    for (auto [value, last, toggle] : { std::tuple (lowShelfPreTransValue, &lastLowShelfPreTrans, &lowShelfPositionToggle),
                                        std::tuple (highShelfPreTransValue, &lastHighShelfPreTrans, &highShelfPositionToggle) })
        if (changed (value, *last))
        {
            // The index is 1 for pre-trans and 0 otherwise, capped to the toggle's positions;
            // setIndex runs only when it differs.
            const int index = std::min (*last ? 1 : 0, toggle->numPositions - 1);
            if (index != toggle->currentIndex)
                toggle->setIndex (index, true);
        }
}

void VeldmereEditor::updateChoiceLimits()
{
    const int oversample = choiceIndex (oversampleValue);
    const int maxPower = audioProcessor.engine.maxOversamplingPower.load();
    // Clamping and list updates run only when the chosen index or the engine's maximum changes.
    if (oversample != lastOversampleIndex || maxPower != lastMaxOversampleIndex)
    {
        lastOversampleIndex = oversample;
        lastMaxOversampleIndex = maxPower;
        clampOversampleToMaximum();
    }
    const int lpfScale = choiceIndex (lpfScaleValue);
    const int maxScale = audioProcessor.engine.filters.maxLpfScaleIndex.load();
    if (lpfScale != lastLpfScaleIndex || maxScale != lastMaxLpfScaleIndex)
    {
        lastLpfScaleIndex = lpfScale;
        lastMaxLpfScaleIndex = maxScale;
        updateLpfScaleChoices();
    }
}

void VeldmereEditor::updateAutoLevelText()
{
    // The static strings keep the idle and capturing states from building new text. State 2 shows
    // the measured delta with one decimal, so 1.27 reads "+1.3 dB" and -0.4 reads "-0.4 dB".
    static const juce::String idle ("AUTO LEVEL"), capturing ("Capturing...");
    const auto& levels = audioProcessor.engine.levels;
    const int state = levels.loudnessState.load (std::memory_order_relaxed);
    if (state == 1)
        autoLevelButton.setButtonText (capturing);
    else if (state == 2)
    {
        const float delta = levels.loudnessDelta.load (std::memory_order_relaxed);
        autoLevelButton.setButtonText ((delta >= 0.0f ? "+" : "") + juce::String (delta, 1) + " dB");
    }
    else
        autoLevelButton.setButtonText (idle);
}

void VeldmereEditor::updateClipReduction()
{
    auto& levels = audioProcessor.engine.levels;
    // Takes the louder channel's reduction since the last tick and resets both channels; changes
    // of 0.002 or less are ignored.
    const float v = std::max (levels.clipReduction[0].exchange (0.0f), levels.clipReduction[1].exchange (0.0f));
    if (std::abs (v - lastClipReduction) <= 0.002f)
        return;
    lastClipReduction = v;
    // The same colour goes into both knobs' levelColour property. When the ceiling knob sits in a
    // visible parent other than the editor, that parent's area widened by ringMargin is repainted
    // too.
    const auto colour = levelToColour (36.0f * LevelText::clipReductionProportion (v) - 36.0f);
    const auto argb = (juce::int64) colour.getARGB();
    clipDriveKnob.getProperties().set (levelColourId, argb);
    clipCeilingKnob.getProperties().set (levelColourId, argb);
    repaintKnobRing (clipDriveKnob);
    if (clipCeilingKnob.getParentComponent() != this && clipCeilingKnob.getParentComponent() != nullptr
        && clipCeilingKnob.getParentComponent()->isVisible())
        repaint (clipCeilingKnob.getParentComponent()->getBounds().expanded (ringMargin));
}

void VeldmereEditor::updateKnobEnabledMask()
{
    int mask = 0, bit = 1;
    // One bit per knob in list order; any change in enabled state repaints the whole editor.
    for (const auto* k : { &tubeDriveKnob, &hysteresisKnob, &transToleranceKnob, &clipDriveKnob, &clipSymmetryKnob,
                           &lpfResonanceKnob, &hpfResonanceKnob })
    {
        mask |= k->isEnabled() ? bit : 0;
        bit <<= 1;
    }
    if (mask == lastKnobEnabledMask)
        return;
    lastKnobEnabledMask = mask;
    repaint();
}

void VeldmereEditor::updateKnobLevelColours()
{
    const auto& levels = audioProcessor.engine.levels;
    const std::tuple<const std::atomic<float>*, juce::Slider*, float*> trims[] {
        { levels.inputRms, &inputTrimKnob, &lastLevelValues[0] },
        { levels.outputRms, &outputTrimKnob, &lastLevelValues[1] },
    };
    for (const auto& [rms, knob, last] : trims)
    {
        const float level = std::max (rms[0].load (std::memory_order_relaxed), rms[1].load (std::memory_order_relaxed));
        // The louder channel in dB with a -60 floor. A change of more than 0.1 dB stores the new
        // colour and repaints the knob plus 4 pixels around it.
        const float db = LevelText::gainToDecibels (level, -60.0f);
        if (std::abs (db - *last) <= 0.1f)
            continue;
        *last = db;
        knob->getProperties().set (levelColourId, (juce::int64) levelToColour (db).getARGB());
        repaint (knob->getBounds().expanded (4));
    }
}

void VeldmereEditor::updatePeakArea()
{
    // lastLevelValues from index 2 holds the four peak levels last drawn; the meter repaints when
    // any of them moves by more than 0.01.
    if (peakMeterBounds.isEmpty())
        return;
    bool moved = false;
    for (int i = 0; i < 4; ++i)
        moved = moved || std::abs (peakLevels[i] - lastLevelValues[2 + i]) > 0.01f;
    if (! moved)
        return;
    std::copy (peakLevels, peakLevels + 4, lastLevelValues + 2);
    repaint (peakMeterBounds);
}

namespace
{
// An overlay arms after 45 ticks of hovering its anchor (or at once on a click, see mouseDown)
// and stays 45 ticks after the hover ends; hovering the panel itself keeps it.
void trackHover (bool overPanel, bool overAnchor, bool& armed, int& hold, int& hoverTicks)
{
    // Hovering the panel, or the anchor while armed, refreshes the hold. With the pointer resting
    // on the anchor, the panel arms on the 45th tick.
    if (overPanel || (armed && overAnchor))
        hold = 45;
    else if (overAnchor)
    {
        if (++hoverTicks >= 45)
        {
            armed = true;
            hold = 45;
        }
    }
    else
    {
        // Leaving both resets the hover count, and an armed panel disarms once hold runs out, 45
        // ticks after its last refresh.
        hoverTicks = 0;
        if (armed && --hold <= 0)
            armed = false;
    }
}

// Moves value toward target by at most step without overshooting; 0.9 toward 1 by 1/6 gives 1.
float approach (float value, float target, float step)
{
    return value < target ? std::min (target, value + step) : std::max (target, value - step);
}

void fade (juce::Component& component, float& alpha, float target, float step)
{
    alpha = approach (alpha, target, step);
    // An alpha of 0.001 or less hides the component, so it receives no mouse events; otherwise it
    // is shown at that alpha.
    if (alpha > 0.001f)
    {
        component.setAlpha (alpha);
        component.setVisible (true);
    }
    else
        component.setVisible (false);
}
} // namespace

void VeldmereEditor::updateHoverOverlays()
{
    // The hover panels follow readoutKnob, so hovering either knob of a pair keeps that pair's
    // panel.
    const bool hoverClip = readoutKnob == &clipDriveKnob || readoutKnob == &clipCeilingKnob;
    const bool hoverDryWet = readoutKnob == &outputTrimKnob || readoutKnob == &dryWetKnob;
    trackHover (clipCeilingOverlay.hovered, hoverClip, clipCeilingOverlayShown, clipCeilingOverlayHold, clipCeilingHoverTicks);
    trackHover (dryWetOverlay.hovered, hoverDryWet, dryWetOverlayShown, dryWetOverlayHold, dryWetHoverTicks);

    // The readout stays wanted while a panel is armed or still fading out.
    const bool readoutWanted = readoutKnob != nullptr || clipCeilingOverlayShown || dryWetOverlayShown
                               || clipCeilingOverlayAlpha > 0.001f || dryWetOverlayAlpha > 0.001f;
    // The panels fade in or out over 6 ticks, and the readout over 10.
    fade (clipCeilingOverlay, clipCeilingOverlayAlpha, clipCeilingOverlayShown ? 1.0f : 0.0f, 1.0f / 6.0f);
    fade (dryWetOverlay, dryWetOverlayAlpha, dryWetOverlayShown ? 1.0f : 0.0f, 1.0f / 6.0f);
    fade (valueReadoutLabel, readoutAlpha, readoutWanted ? 1.0f : 0.0f, 0.1f);
    // While visible, the readout's text and colour are refreshed on every tick so live levels stay
    // current.
    if (valueReadoutLabel.isVisible())
        updateValueReadout();
}
