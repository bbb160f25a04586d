/*
 * Connects the editor's buttons, slide toggles and mode selector that have no attachment to
 * processor actions, and keeps those controls matching the processor's values.
 * installActionCallbacks installs every click handler once. Each two-way toggle first flips its
 * parameter, then reads the parameter's atomic mirror back through syncToggle, so what it shows
 * comes from the processor and not from the click. The A/B controls read slotBActive and the
 * copyFlashTicks counter that the copy click sets. The LPF scale and oversampling helpers hold the
 * choices inside maxima that the engine publishes.
 */
#include "VeldmereEditor.h"

#include "LinkOpener.h"
#include "look/Palette.h"

// What the buttons and toggles that are not bound by attachments do, and the functions that keep
// those controls showing what the processor holds.
namespace
{
// Two-way parameters flip without a change gesture: one click is one value, not a drag.
void flipParameter (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    // getValue is the normalised position, so above 0.5 counts as on and the parameter jumps to
    // the opposite end. An unknown id is ignored.
    if (auto* parameter = tree.getParameter (id))
        parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
}

void syncToggle (SlideToggle& toggle, const std::atomic<float>* value)
{
    // A missing value pointer counts as off.
    const bool on = value != nullptr && value->load() > 0.5f;
    // The index is clamped to the toggle's positions, so a one-position toggle stays at 0 even
    // when the value is on.
    const int index = std::min (on ? 1 : 0, toggle.numPositions - 1);
    // setIndex is called only when the index differs, so an unchanged value leaves the toggle
    // untouched.
    if (index != toggle.currentIndex)
        toggle.setIndex (index, true);
}
} // namespace

void VeldmereEditor::syncHpfTightToggle() { syncToggle (hpfTightToggle, hpfTightValue); }
void VeldmereEditor::syncClipperPosToggle() { syncToggle (clipperPosToggle, clipperPosValue); }
void VeldmereEditor::syncExpansionModeToggle() { syncToggle (expansionModeToggle, analogExpansionMSValue); }
void VeldmereEditor::syncTransPatternToggle() { syncToggle (transPatternToggle, transPatternValue); }

void VeldmereEditor::updateABDisplay()
{
    // slotBActive is read once, so the toggle, the button text and the copy direction shown all
    // agree.
    const bool slotB = audioProcessor.slotBActive.load();
    if (abSlotToggle.currentIndex != (slotB ? 1 : 0))
        abSlotToggle.setIndex (slotB ? 1 : 0, true);
    copySlotButton.setButtonText (slotB ? "B > A" : "A > B");
    // While copyFlashTicks is above zero the copy button shows the accent colours; the copy click
    // sets it to 10.
    const bool flashing = copyFlashTicks > 0;
    copySlotButton.setColour (juce::TextButton::buttonColourId, flashing ? Palette::accent : Palette::controlBackground);
    copySlotButton.setColour (juce::TextButton::textColourOffId, flashing ? juce::Colours::white : Palette::text);
}

void VeldmereEditor::updateLpfScaleChoices()
{
    // Item ids 1..3 map to indices 0..2, and an id is enabled when maxIndex ≥ id − 1. With
    // maxIndex 1, ids 1 and 2 are enabled, and a selection at index 2 drops to 1. A negative
    // maxIndex disables all items and leaves the selection as it is.
    const int maxIndex = audioProcessor.engine.filters.maxLpfScaleIndex.load();
    for (int id = 1; id <= 3; ++id)
        lpfScaleBox.setItemEnabled (id, maxIndex >= id - 1);
    if (lpfScaleBox.getSelectedItemIndex() > maxIndex && maxIndex >= 0)
        lpfScaleBox.setSelectedItemIndex (maxIndex, juce::sendNotificationSync);
}

void VeldmereEditor::clampOversampleToMaximum()
{
    // The engine maximum is read before the null check, but it is used only when both the
    // parameter and its value exist.
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (audioProcessor.getValueTreeState().getParameter ("oversample"));
    const int maxPower = audioProcessor.engine.maxOversamplingPower.load();
    if (parameter == nullptr || oversampleValue == nullptr)
        return;
    // Choice values are indices; the host is told their normalised position.
    if (juce::jlimit (0, 2, juce::roundToInt (oversampleValue->load())) > maxPower)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) maxPower));
}

void VeldmereEditor::installActionCallbacks()
{
    auto& tree = audioProcessor.getValueTreeState();
    // Each toggle flips its parameter and then reads the value back, so the toggle shows the
    // processor's state.
    hpfTightToggle.onClick = [this, &tree] { flipParameter (tree, "hpfTight"); syncHpfTightToggle(); };
    clipperPosToggle.onClick = [this, &tree] { flipParameter (tree, "clipperPos"); syncClipperPosToggle(); };
    expansionModeToggle.onClick = [this, &tree] { flipParameter (tree, "analogExpansionMS"); syncExpansionModeToggle(); };
    transPatternToggle.onClick = [this, &tree] { flipParameter (tree, "transPattern"); syncTransPatternToggle(); };
    lowShelfPositionToggle.onClick = [this, &tree]
    {
        // The shelf-position toggles have no sync member, so they call syncToggle directly with
        // their own value pointers.
        flipParameter (tree, "lowShelfPreTrans");
        syncToggle (lowShelfPositionToggle, lowShelfPreTransValue);
    };
    highShelfPositionToggle.onClick = [this, &tree]
    {
        flipParameter (tree, "highShelfPreTrans");
        syncToggle (highShelfPositionToggle, highShelfPreTransValue);
    };

    abSlotToggle.onClick = [this]
    {
        // Switches to whichever slot is not active now.
        audioProcessor.switchABSlot (! audioProcessor.slotBActive.load());
        updateABDisplay();
    };
    copySlotButton.onClick = [this]
    {
        // The copy direction follows the active slot and matches the button text: B active copies
        // B to A.
        if (audioProcessor.slotBActive.load())
            audioProcessor.copySlotBToA();
        else
            audioProcessor.copySlotAToB();
        // Ten ticks of flash, shown through updateABDisplay.
        copyFlashTicks = 10;
        updateABDisplay();
    };
    savePresetButton.onClick = [this] { audioProcessor.showSavePresetDialog(); };
    loadPresetButton.onClick = [this] { audioProcessor.showLoadPresetDialog(); };
    undoButton.onClick = [this]
    {
        audioProcessor.undoParameterEdit();
        undoFlashTicks = 10;
    };
    redoButton.onClick = [this]
    {
        audioProcessor.redoParameterEdit();
        redoFlashTicks = 10;
    };
    helpButton.onClick = [this]
    {
        // Help mode follows the button's toggle state and is stored in the settings; turning it
        // off also hides any open help bubble.
        helpMode = helpButton.getToggleState();
        audioProcessor.settings.helpMode.exchange (helpMode);
        if (! helpMode)
            helpBubbleLabel.setVisible (false);
    };
    modelModeSelector.onSegmentClicked = [this] (int segment) { modelModeSegmentClicked (segment); };
    homeButton.onClick = []
    {
        // The link opens only when a maker site is configured.
        if (LinkOpener::makerSite().isNotEmpty())
            LinkOpener::open (LinkOpener::makerPage ("/products"));
    };
}
