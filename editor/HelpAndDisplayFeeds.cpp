// The editor's help maps and the timer steps that feed the help bubble and the two second-row
// displays (EQ curve and clipper character).
#include "VeldmereEditor.h"

#include "overlays/EqCurveSettings.h"
#include "overlays/HelpTexts.h"

// Fills knobHelpTexts and componentHelpTexts, keyed by control pointer, with help strings looked
// up in helpTextTable() by ID. Running it again overwrites the same keys rather than adding
// duplicates.
void VeldmereEditor::buildHelpMaps()
{
    const auto table = helpTextTable();
    // Each ID is paired with its slider by position in this list, so the ID decides the text and
    // the member name does not.
    const std::pair<const char*, juce::Slider*> knobs[] {
        { "inputTrim", &inputTrimKnob }, { "tubeDrive", &tubeDriveKnob }, { "transTolerance", &transToleranceKnob },
        { "analogExpansion", &analogExpansionKnob }, { "hysteresis", &hysteresisKnob },
        { "hysteresisBloom", &hysteresisBloomKnob }, { "lpfResonance", &lpfResonanceKnob },
        { "hpfResonance", &hpfResonanceKnob }, { "analogClipChar", &clipCharacterKnob },
        { "analogClipTone", &clipDriveKnob }, { "analogClipCeil", &clipCeilingKnob }, { "clipSymmetry", &clipSymmetryKnob },
        { "dryWet", &dryWetKnob }, { "outputTrim", &outputTrimKnob }, { "amplitudeLfo", &amplitudeLfoKnob },
        { "lowShelfGain", &lowShelfKnob }, { "highShelfGain", &highShelfKnob },
    };
    // "peakMeter" appears three times, so the input peak label, the output peak label and the peak
    // meter area all show the same help text.
    const std::pair<const char*, juce::Component*> components[] {
        { "compensateGain", &compensateGainButton }, { "unityMode", &unityButton }, { "loudnessMatch", &autoLevelButton },
        { "clipPostOutput", &clipPostOutputButton }, { "deltaMonitor", &deltaButton }, { "hystSubLPF", &subLpfButton },
        { "oversample", &oversampleButton }, { "rmsMeter", &rmsMeter }, { "peakMeter", &inputPeakLabel },
        { "peakMeter", &outputPeakLabel }, { "peakMeter", &peakMeterArea }, { "eqResponse", &eqResponseOverlay },
        { "clipCharOverlay", &clipCharOverlay }, { "undo", &undoButton }, { "redo", &redoButton },
        { "presetSave", &savePresetButton }, { "presetLoad", &loadPresetButton }, { "factoryPreset", &presetBox },
        { "presetAB", &abSlotToggle }, { "presetCopy", &copySlotButton }, { "modelMode", &modelModeSelector },
        { "masterBypass", &masterBypassButton }, { "bypassLinked", &bypassLinkedButton },
        { "invertPolarity", &polarityButton }, { "settings", &settingsButton }, { "helpToggle", &helpButton },
        { "home", &homeButton }, { "lowShelfPreTrans", &lowShelfPositionToggle },
        { "highShelfPreTrans", &highShelfPositionToggle }, { "hpfTight", &hpfTightToggle },
        { "transPattern", &transPatternToggle }, { "clipperPos", &clipperPosToggle },
        { "analogExpansionMS", &expansionModeToggle }, { "lpfScale", &lpfScaleBox },
    };

    // An ID missing from the table leaves its control without help.
    for (const auto& [id, knob] : knobs)
        if (const auto it = table.find (id); it != table.end())
            knobHelpTexts[knob] = it->second;
    for (const auto& [id, component] : components)
        if (const auto it = table.find (id); it != table.end())
            componentHelpTexts[component] = it->second;
}

// Fonts are built from the look and feel's typefaces at the current design unit, so bubble sizing
// in updateHelpBubble follows the editor's scale.
HelpBubble::Fonts VeldmereEditor::helpBubbleFonts() const
{
    return HelpBubble::fontsFor (customLookAndFeel.getPlayTypeface(), customLookAndFeel.getJapaneseTypeface(), designUnit());
}

// Called from the timer, this does no work while the overlay is hidden.
void VeldmereEditor::updateClipCharOverlay()
{
    if (! clipCharOverlay.isVisible())
        return;
    ClipCharOverlay::Inputs in;
    // Turns the fraction of gain removed into decibels of reduction. For example, 0.5 gives
    // -20·log10(0.5) ≈ 6.02 dB. The 0.001 floor caps the result at 60 dB, and values at or below
    // 1e-6 give exactly 0.
    in.reductionDb = lastClipReduction <= 0.000001f ? 0.0f : -20.0f * std::log10 (std::max (1.0f - lastClipReduction, 0.001f));
    // The clipper knob values are passed through unchanged as the overlay's other inputs.
    in.character = (float) clipCharacterKnob.getValue();
    in.driveDb = (float) clipDriveKnob.getValue();
    in.ceiling = (float) clipCeilingKnob.getValue();
    in.symmetry = (float) clipSymmetryKnob.getValue();
    clipCharOverlay.updateFromControls (in);
}

// The EQ settings are read from the processor only while the overlay is visible.
void VeldmereEditor::updateEqResponseOverlay()
{
    if (eqResponseOverlay.isVisible())
        eqResponseOverlay.updateFromSettings (currentEqCurveSettings (audioProcessor));
}

// Runs every timer tick. findText chooses the text for the hovered or read-out control, or null.
// advance moves the hover counter and alpha toward showing or hiding depending on whether there is
// text.
void VeldmereEditor::updateHelpBubble()
{
    // The old bounds and alpha are captured so that any change below can be detected and
    // repainted.
    const auto oldBounds = helpBubbleLabel.getBounds();
    const auto oldAlpha = helpBubbleAlpha;
    const auto* text = HelpBubble::findText (helpMode, readoutKnob, helpTarget, knobHelpTexts, componentHelpTexts);
    // Text and bounds are reset only when advance returns true. They also need either different
    // text or a bubble width that no longer matches the metrics for the current design unit, as
    // after a resize.
    if (HelpBubble::advance (helpHoverTicks, helpBubbleAlpha, text != nullptr)
        && (*text != helpBubbleLabel.getText() || oldBounds.getWidth() != HelpBubble::metricsFor (designUnit()).bubbleWidth()))
    {
        helpBubbleLabel.setText (*text, juce::dontSendNotification);
        // The bubble sits below the bottom of rmsInLeftValueLabel and is sized against the
        // editor's full width.
        helpBubbleLabel.setBounds (HelpBubble::boundsFor (*text, getWidth(), rmsInLeftValueLabel.getBottom(), helpBubbleFonts()));
    }

    helpBubbleLabel.setAlpha (helpBubbleAlpha);
    // Near-zero alpha hides the label entirely rather than drawing it invisibly.
    helpBubbleLabel.setVisible (helpBubbleAlpha > 0.001f);
    // The editor draws the bubble over its children, so the bubble's area is the editor's to repaint.
    if (helpBubbleAlpha != oldAlpha || helpBubbleLabel.getBounds() != oldBounds)
        repaint (oldBounds.getUnion (helpBubbleLabel.getBounds()));
}
