/*
 * Builds and tears down the plugin editor. The constructor styles every knob, button, toggle and
 * label, binds them to the processor's parameter tree through attachments, caches raw atomic
 * parameter pointers, seeds the remembered states from the current parameter values, installs
 * callbacks and mouse listeners, then starts a 33 ms timer and sizes the window. The destructor
 * undoes this: it detaches OpenGL, closes windows that would outlive the look-and-feel, clears
 * callbacks, drops the attachments while their components still exist and unsets every
 * look-and-feel. designUnit scales sizes with the width, and knob rings repaint with a margin
 * around the knob.
 */
#include "VeldmereEditor.h"

#include "LinkOpener.h"
#include "look/Palette.h"

namespace
{
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

// Reads the raw atomic value instead of going through the parameter object; a missing id counts as
// off, and a bool or two-choice parameter holds 0 or 1, so 0.5 splits them.
bool parameterOn (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr && value->load() > 0.5f;
}
} // namespace

VeldmereEditor::VeldmereEditor (VeldmereProcessor& processor)
    : juce::AudioProcessorEditor (processor), audioProcessor (processor)
{
    auto& tree = audioProcessor.getValueTreeState();

    // Set first, so every child added below draws with this look-and-feel by inheriting it from
    // the editor.
    setLookAndFeel (&customLookAndFeel);
    // Cleared again in the destructor, so the look-and-feel keeps no pointer to a destroyed
    // editor.
    customLookAndFeel.setMenuParentComponent (this);
    // attach runs only when the setting asks for OpenGL, because && stops at a false setting; the
    // look-and-feel learns whether a context is really attached, since attach returns false when
    // there is no display.
    customLookAndFeel.setOpenGLActive (audioProcessor.settings.useOpenGL.load() && openGLGuard.attach());

    setupKnob (inputTrimKnob, inputTrimLabel, "Input Trim");
    setupKnob (tubeDriveKnob, tubeDriveLabel, "Tube Drive");
    setupKnob (transToleranceKnob, transToleranceLabel, "Transformer Tolerance");
    setupKnob (lpfResonanceKnob, lpfResonanceLabel, "LPF");
    setupKnob (hpfResonanceKnob, hpfResonanceLabel, "HPF");
    setupKnob (hysteresisKnob, hysteresisLabel, "Core Hysteresis");
    setupKnob (outputTrimKnob, outputTrimLabel, "Output Trim");
    setupKnob (lowShelfKnob, lowShelfLabel, "Low Shelf");
    setupKnob (highShelfKnob, highShelfLabel, "High Shelf");
    setupKnob (analogExpansionKnob, analogExpansionLabel, "Analog Expansion");
    setupKnob (clipCeilingKnob, clipCeilingLabel, "Clip Ceiling");
    setupKnob (clipDriveKnob, clipDriveLabel, "Clip Drive");
    setupKnob (clipCharacterKnob, clipCharacterLabel, "Clip Character");
    setupKnob (clipSymmetryKnob, clipSymmetryLabel, "Clip Symmetry");
    setupKnob (dryWetKnob, dryWetLabel, "Dry/Wet");
    setupKnob (hysteresisBloomKnob, hysteresisBloomLabel, "Hysteresis Bloom");
    setupKnob (amplitudeLfoKnob, amplitudeLfoLabel, "Fluctuation");
    // setupKnob named this knob after its caption; the name is replaced here while the label still
    // reads "Fluctuation".
    amplitudeLfoKnob.setName ("Amplitude");
    // These two keep clipped painting.
    hysteresisBloomKnob.setPaintingIsUnclipped (false);
    amplitudeLfoKnob.setPaintingIsUnclipped (false);

    // knobType is a property stored on the component: 1 for these eleven knobs, 2 for the four
    // trims and shelves; the clip ceiling and dry/wet knobs get none.
    for (auto* knob : { &tubeDriveKnob, &transToleranceKnob, &lpfResonanceKnob, &hpfResonanceKnob, &hysteresisKnob,
                        &analogExpansionKnob, &clipDriveKnob, &clipCharacterKnob, &clipSymmetryKnob,
                        &hysteresisBloomKnob, &amplitudeLfoKnob })
        knob->getProperties().set ("knobType", 1);
    for (auto* knob : { &inputTrimKnob, &outputTrimKnob, &lowShelfKnob, &highShelfKnob })
        knob->getProperties().set ("knobType", 2);

    // These seven are styled as bypass buttons, so they light in the alert colour when on instead
    // of the accent.
    for (auto* button : { &tubeBypassButton, &transBypassButton, &clipBypassButton, &lowShelfBypassButton,
                          &highShelfBypassButton, &lpfBypassButton, &hpfBypassButton })
    {
        button->setButtonText ("Bypass");
        styleToggleButton (*button, true);
    }
    for (auto* button : { &unityButton, &compensateGainButton, &polarityButton, &autoLevelButton,
                          &clipPostOutputButton, &deltaButton, &masterBypassButton, &bypassLinkedButton })
        styleToggleButton (*button, false);
    unityButton.setButtonText ("Unity");
    compensateGainButton.setButtonText ("Compensate Gain");
    autoLevelButton.setButtonText ("AUTO LEVEL");
    clipPostOutputButton.setButtonText ("CLIP > OUT");
    deltaButton.setButtonText (juce::String::fromUTF8 ("\xce\x94 Delta"));
    bypassLinkedButton.setButtonText ("Bypass Linked");
    // Overrides the accent on colour that styleToggleButton gave it, so master bypass lights like
    // the stage bypasses.
    masterBypassButton.setColour (juce::TextButton::buttonOnColourId, Palette::alert);
    masterBypassButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    bypassLinkedButton.setColour (juce::TextButton::buttonOnColourId, Palette::alert);
    bypassLinkedButton.setColour (juce::TextButton::textColourOnId, Palette::alert);
    bypassLinkedButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    for (auto* button : { &tubeLinkButton, &transLinkButton, &filterLinkButton, &lpfLinkButton, &clipLinkButton,
                          &lowShelfLinkButton, &highShelfLinkButton })
        styleLinkButton (*button);

    // setUpSlideToggles reads the parameter values directly to place each toggle and the mode
    // selector, before any attachment exists.
    setUpMeterSection();
    setUpSlideToggles();
    setUpHeaderControls();

    // Item ids start at 1 because a ComboBox reserves id 0 for no selection; the
    // ComboBoxAttachment made in attachParameters maps choice index i of lpfScale to item i + 1.
    lpfScaleBox.addItem ("18.98kHz", 1);
    lpfScaleBox.addItem ("37.95kHz", 2);
    lpfScaleBox.addItem ("75.90kHz", 3);
    lpfScaleBox.setColour (juce::ComboBox::backgroundColourId, Palette::controlBackground);
    lpfScaleBox.setColour (juce::ComboBox::textColourId, Palette::text);
    lpfScaleBox.setColour (juce::ComboBox::outlineColourId, Palette::border);
    addAndMakeVisible (lpfScaleBox);

    // The attachments are made first and the raw pointers cached next; the lines below dereference
    // oversampleValue and lpfScaleValue, which only cacheRawParameterValues sets.
    attachParameters();
    cacheRawParameterValues();
    // The last* fields start from the present parameter values, so the sync calls below start from
    // the state the processor is in.
    lastTransPattern = parameterOn (tree, "transPattern");
    lastHpfTight = parameterOn (tree, "hpfTight");
    lastClipperPos = parameterOn (tree, "clipperPos");
    lastExpansionMS = parameterOn (tree, "analogExpansionMS");
    // The choice index is stored as a float; roundToInt turns, for example, 2.0 into 2.
    lastOversampleIndex = juce::roundToInt (oversampleValue->load());
    lastLpfScaleIndex = juce::roundToInt (lpfScaleValue->load());

    syncTransPatternToggle();
    syncHpfTightToggle();
    syncClipperPosToggle();
    syncExpansionModeToggle();
    clampOversampleToMaximum();
    updateLpfScaleChoices();
    createNoiseTexture();

    valueReadoutLabel.setColour (juce::Label::textColourId, Palette::knobPointer);
    valueReadoutLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0xe8101020));
    valueReadoutLabel.setJustificationType (juce::Justification::centred);
    // The readout takes clicks itself but passes none to children; addChildComponent below keeps
    // it hidden until shown.
    valueReadoutLabel.setInterceptsMouseClicks (true, false);
    addChildComponent (valueReadoutLabel);
    helpBubbleLabel.setColour (juce::Label::textColourId, juce::Colour (0x00000000));
    helpBubbleLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    helpBubbleLabel.setJustificationType (juce::Justification::centred);
    // The help bubble takes no clicks at all, so it never blocks the control beneath it.
    helpBubbleLabel.setInterceptsMouseClicks (false, false);
    addChildComponent (helpBubbleLabel);

    // The dry/wet and clip-ceiling knobs live in pop-up panels that the timer fades in.
    dryWetOverlay.attachTo (&dryWetKnob, &dryWetLabel);
    clipCeilingOverlay.attachTo (&clipCeilingKnob, &clipCeilingLabel);
    // The panels are added hidden with addChildComponent and stay invisible until something shows
    // them.
    addChildComponent (dryWetOverlay);
    addChildComponent (clipCeilingOverlay);
    addChildComponent (eqResponseOverlay);
    addChildComponent (clipCharOverlay);
    buildHelpMaps();

    row2Button.setColour (juce::TextButton::buttonColourId, Palette::controlBackground);
    row2Button.setColour (juce::TextButton::textColourOffId, Palette::text.withAlpha (0.6f));
    addAndMakeVisible (row2Button);

    // Unclipped painting skips clipping the graphics context to each component's bounds, which
    // JUCE permits only for components that never draw outside them.
    for (auto* c : std::initializer_list<juce::Component*> {
             &unityButton, &compensateGainButton, &polarityButton, &autoLevelButton, &lpfBypassButton,
             &hpfBypassButton, &tubeBypassButton, &transBypassButton, &clipBypassButton, &lowShelfBypassButton,
             &highShelfBypassButton, &tubeLinkButton, &transLinkButton, &filterLinkButton, &lpfLinkButton,
             &clipLinkButton, &lowShelfLinkButton, &highShelfLinkButton, &masterBypassButton, &bypassLinkedButton,
             &clipPostOutputButton, &deltaButton, &savePresetButton, &loadPresetButton, &copySlotButton, &undoButton,
             &redoButton, &helpButton, &row2Button })
        c->setPaintingIsUnclipped (true);

    // The second row's state comes from the saved settings; progress starts equal to its target, 1
    // when expanded and 0 when collapsed, so the row opens already in place.
    row2Expanded = audioProcessor.settings.row2Expanded.load();
    row2Progress = row2Target = row2Expanded ? 1.0f : 0.0f;
    // The button's text is one of two strings chosen by the expanded state.
    row2Button.setButtonText (juce::String::fromUTF8 (row2Expanded ? "\xe2\x96\xb2" : "\xe2\x96\xbc"));
    updateSecondRowVisibility();

    // Callbacks go in only after every component and attachment exists.
    installCallbacks();
    setUpMenus();
    registerMouseListeners();
    // 33 ms is about 30 ticks a second; the timer runs on the message thread, so no tick can come
    // before the constructor returns.
    startTimer (33);
    applyInitialSize();
}

VeldmereEditor::~VeldmereEditor()
{
    // Detached first, while every component the context renders still exists.
    openGLGuard.detach();
    setVisible (false);
    stopTimer();
    // An open warning outlives the editor; it must not keep the dying look-and-feel.
    if (professionalWarning != nullptr)
        professionalWarning->setLookAndFeel (nullptr);
    // The About box belongs to this editor and closes with it, now: the modal system lets go of a
    // modal component that is deleted, and nothing may outlive the look-and-feel it draws with.
    delete aboutBox.getComponent();
    // An open value entry refers to this editor and its knobs: cut it loose and let it close.
    // Its owner, the modal manager's callback, deletes it afterwards.
    for (int i = getNumChildComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (getChildComponent (i)))
        {
            // Clearing both key callbacks stops a late key press from calling into this editor or
            // its knobs through the entry.
            for (auto* child : box->getChildren())
                if (auto* entry = dynamic_cast<juce::TextEditor*> (child))
                    entry->onReturnKey = entry->onEscapeKey = nullptr;
            // The box leaves the editor and drops the look-and-feel before exitModalState(0) lets
            // its modal callback delete it.
            removeChildComponent (box);
            box->setLookAndFeel (nullptr);
            box->exitModalState (0);
        }
    // The callbacks set on the components are cleared before the attachments and look-and-feels
    // are released.
    clearCallbacks();
    // Attachments hold references to their components and detach from them on destruction, so they
    // go while the components still exist.
    lpfScaleAttachment.reset();
    buttonAttachments.clear();
    sliderAttachments.clear();
    customLookAndFeel.setMenuParentComponent (nullptr);
    // Every child drops the look-and-feel before the editor does, so no component still points at
    // customLookAndFeel when that member is destroyed.
    for (int i = getNumChildComponents(); --i >= 0;)
        getChildComponent (i)->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

// The caption becomes both the component name and the label text; knobs are rotary with drag in
// either direction, have no text box and paint unclipped.
void VeldmereEditor::setupKnob (juce::Slider& knob, juce::Label& label, const juce::String& caption)
{
    knob.setName (caption);
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setPaintingIsUnclipped (true);
    addAndMakeVisible (knob);
    label.setText (caption, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, Palette::text);
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
}

// Clicking flips the state; the on colour is the alert colour for bypass buttons and the accent
// for the rest, with white text in both cases.
void VeldmereEditor::styleToggleButton (juce::Button& button, bool isBypass)
{
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonColourId, Palette::buttonBackground);
    button.setColour (juce::TextButton::textColourOffId, Palette::text);
    button.setColour (juce::TextButton::buttonOnColourId, isBypass ? Palette::alert : Palette::accent);
    button.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible (button);
}

// Every link button is a non-bypass toggle with the same text and tooltip.
void VeldmereEditor::styleLinkButton (juce::TextButton& button)
{
    button.setButtonText ("Link");
    styleToggleButton (button, false);
    button.setTooltip ("Link to Master Bypass");
}

// Starts at "-inf dB", the text formatDecibels gives for silence, so a readout shows silence
// before the first level arrives.
void VeldmereEditor::styleDecibelLabel (juce::Label& label)
{
    label.setText ("-inf dB", juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, Palette::accent);
    label.setFont (customLookAndFeel.getLabelFont (label).withHeight (13.0f));
    label.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (label);
}

void VeldmereEditor::styleIconButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, Palette::controlBackground);
    button.setColour (juce::TextButton::textColourOffId, Palette::text);
    addAndMakeVisible (button);
}

// The meter area holds four dimmed captions, the RMS meter, four RMS readouts, two peak readouts,
// the peak meter and the CPU indicator; the clickable parts report to the editor through the mouse
// listeners added in registerMouseListeners.
void VeldmereEditor::setUpMeterSection()
{
    for (auto* label : { &inLabel, &outLabel, &rmsInLabel, &rmsOutLabel })
    {
        label->setColour (juce::Label::textColourId, Palette::text.withAlpha (0.6f));
        label->setFont (customLookAndFeel.getLabelFont (*label).withHeight (13.0f));
        label->setJustificationType (juce::Justification::centred);
        addAndMakeVisible (*label);
    }
    inLabel.setText ("IN", juce::dontSendNotification);
    outLabel.setText ("OUT", juce::dontSendNotification);
    rmsInLabel.setText ("RMS IN", juce::dontSendNotification);
    rmsOutLabel.setText ("RMS OUT", juce::dontSendNotification);

    // Takes clicks itself but lets none reach its children.
    rmsMeter.setInterceptsMouseClicks (true, false);
    addAndMakeVisible (rmsMeter);
    for (auto* label : { &rmsInLeftValueLabel, &rmsInRightValueLabel, &rmsOutLeftValueLabel, &rmsOutRightValueLabel })
        styleDecibelLabel (*label);
    for (auto* label : { &inputPeakLabel, &outputPeakLabel })
    {
        styleDecibelLabel (*label);
        // Unlike the RMS readouts, the peak readouts take clicks.
        label->setInterceptsMouseClicks (true, false);
    }
    peakMeterArea.setInterceptsMouseClicks (true, false);
    addAndMakeVisible (peakMeterArea);
    addAndMakeVisible (cpuLoadIndicator);
}

void VeldmereEditor::setUpSlideToggles()
{
    auto& tree = audioProcessor.getValueTreeState();
    // One row per toggle: the toggle, its two labels in the order setLabels takes them, and the id
    // of the bool parameter it shows.
    struct TwoWay
    {
        SlideToggle& toggle;
        const char* first;
        const char* second;
        const char* parameter;
    };
    for (const auto& t : { TwoWay { hpfTightToggle, "5.0Hz", "5.47Hz", "hpfTight" },
                           TwoWay { clipperPosToggle, "Pre HPF", "Post HPF", "clipperPos" },
                           TwoWay { expansionModeToggle, "L/R", "M/S", "analogExpansionMS" },
                           TwoWay { transPatternToggle, "A", "B", "transPattern" },
                           TwoWay { lowShelfPositionToggle, "Post", "Pre Trans", "lowShelfPreTrans" },
                           TwoWay { highShelfPositionToggle, "Post", "Pre Trans", "highShelfPreTrans" } })
    {
        t.toggle.setLabels (t.first, t.second);
        t.toggle.setOn (parameterOn (tree, t.parameter), false);
        addAndMakeVisible (t.toggle);
    }

    abSlotToggle.setLabels ("A", "B");
    // Index 1 when slot B is active, otherwise 0.
    abSlotToggle.setIndex (audioProcessor.slotBActive.load() ? 1 : 0, false);
    addAndMakeVisible (abSlotToggle);

    modelModeSelector.setLabels3 ("Standard", "Hybrid", "Professional");
    // The same colours as the base modes' entries in the ModelModes table;
    // refreshModelModeSelector rewrites them later to the variant each segment shows.
    modelModeSelector.segmentColours[0] = juce::Colour (0xff4fc3f7);
    modelModeSelector.segmentColours[1] = juce::Colour (0xff4db6ac);
    modelModeSelector.segmentColours[2] = juce::Colour (0xffff8800);
    modelModeSelector.textColour = Palette::text;
    const auto* modeValue = tree.getRawParameterValue ("modelMode");
    // Same rounding as currentModelMode: the stored index plus 0.5, truncated, so 2.0 gives 2; a
    // missing parameter gives mode 0.
    const int mode = modeValue != nullptr ? (int) (modeValue->load() + 0.5f) : 0;
    // A mode already in the Professional segment is remembered, so choosing that segment later
    // returns to it.
    if (mode >= 2 && mode <= 4)
        lastProfessionalMode = mode;
    if (mode == 5 || mode == 6)
        lastHybridMode = mode;
    // The same mapping as ModelModes::segmentOf: modes 5 and 6 show segment 1 and the others are
    // clamped to 0..2, so mode 4 shows segment 2.
    modelModeSelector.setIndex (mode == 5 || mode == 6 ? 1 : juce::jlimit (0, 2, mode), false);
    addAndMakeVisible (modelModeSelector);
    modelModeSelector.setEnabled (true);
    // standardMode is written to match at once, 1 only for mode 0, and the host is notified of it.
    if (auto* standard = tree.getParameter ("standardMode"))
        standard->setValueNotifyingHost (mode == 0 ? 1.0f : 0.0f);
}

void VeldmereEditor::setUpHeaderControls()
{
    for (auto* button : { &savePresetButton, &loadPresetButton, &undoButton, &redoButton, &copySlotButton,
                          &settingsButton, &helpButton })
        styleIconButton (*button);
    copySlotButton.setButtonText ("A > B");
    updateABDisplay();

    titleLabel.setText ("QLX-404 Veldmere - Tamsel Works", juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, Palette::text);
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    titleLabel.setInterceptsMouseClicks (true, false);
    addAndMakeVisible (titleLabel);

    // Clicking these two does not flip their state.
    for (auto* button : { &subLpfButton, &oversampleButton })
    {
        button->setClickingTogglesState (false);
        button->setColour (juce::TextButton::buttonColourId, Palette::buttonBackground);
        button->setColour (juce::TextButton::textColourOffId, Palette::text);
        addAndMakeVisible (*button);
    }
    subLpfButton.setButtonText ("Sub LPF");
    homeButton.setColour (juce::TextButton::buttonColourId, Palette::controlBackground);
    homeButton.setColour (juce::TextButton::textColourOffId, Palette::accent);
    // The home button leads to the maker's site; a build that names none has no use for it.
    addChildComponent (homeButton);
    homeButton.setVisible (LinkOpener::hasMakerSite());

    helpButton.setButtonText ("?");
    helpButton.setColour (juce::TextButton::buttonOnColourId, Palette::accent);
    helpButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    helpButton.setClickingTogglesState (true);
    helpMode = audioProcessor.settings.helpMode.load();
    // The restored help state is shown without notifying the button's listeners.
    helpButton.setToggleState (helpMode, juce::dontSendNotification);

    presetBox.setTextWhenNothingSelected ("Presets");
    presetBox.setColour (juce::ComboBox::backgroundColourId, Palette::controlBackground);
    presetBox.setColour (juce::ComboBox::textColourId, Palette::text);
    presetBox.setColour (juce::ComboBox::outlineColourId, Palette::border);
    presetBox.setJustificationType (juce::Justification::centred);
    // The box ignores clicks itself; the editor, registered as its mouse listener, gets them.
    presetBox.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (presetBox);
}

void VeldmereEditor::attachParameters()
{
    auto& tree = audioProcessor.getValueTreeState();
    // Each pair is a parameter id and the knob it drives; a SliderAttachment sets the knob's range
    // and value from the parameter and writes the knob's changes back.
    const std::pair<const char*, juce::Slider*> sliders[] {
        { "inputTrim", &inputTrimKnob },         { "tubeDrive", &tubeDriveKnob },
        { "transTolerance", &transToleranceKnob }, { "lpfResonance", &lpfResonanceKnob },
        { "hpfResonance", &hpfResonanceKnob },   { "analogExpansion", &analogExpansionKnob },
        { "hysteresis", &hysteresisKnob },       { "outputTrim", &outputTrimKnob },
        { "analogClipCeil", &clipCeilingKnob },  { "analogClipTone", &clipDriveKnob },
        { "analogClipChar", &clipCharacterKnob }, { "clipSymmetry", &clipSymmetryKnob },
        { "dryWet", &dryWetKnob },               { "hysteresisBloom", &hysteresisBloomKnob },
        { "amplitudeLfo", &amplitudeLfoKnob },   { "lowShelfGain", &lowShelfKnob },
        { "highShelfGain", &highShelfKnob }
    };
    // Kept in vectors, so the destructor can release them all before the components go.
    for (const auto& [id, knob] : sliders)
        sliderAttachments.push_back (std::make_unique<SliderAttachment> (tree, id, *knob));

    const std::pair<const char*, juce::Button*> buttons[] {
        { "tubeBypass", &tubeBypassButton },       { "transBypass", &transBypassButton },
        { "clipBypass", &clipBypassButton },       { "lowShelfBypass", &lowShelfBypassButton },
        { "highShelfBypass", &highShelfBypassButton }, { "deltaMonitor", &deltaButton },
        { "unityMode", &unityButton },             { "compensateGain", &compensateGainButton },
        { "invertPolarity", &polarityButton },     { "lpfBypass", &lpfBypassButton },
        { "hpfBypass", &hpfBypassButton },         { "bypass", &masterBypassButton },
        { "loudnessMatch", &autoLevelButton },     { "clipPostOutput", &clipPostOutputButton },
        { "tubeLink", &tubeLinkButton },           { "transLink", &transLinkButton },
        { "filterLink", &filterLinkButton },       { "lpfLink", &lpfLinkButton },
        { "clipLink", &clipLinkButton },           { "lowShelfLink", &lowShelfLinkButton },
        { "highShelfLink", &highShelfLinkButton }, { "bypassLinked", &bypassLinkedButton }
    };
    // The text callback goes in first, so the attachment's initial state already shows in it.
    clipPostOutputButton.onClick = [this]
    { clipPostOutputButton.setButtonText (clipPostOutputButton.getToggleState() ? "OUT > CLIP" : "CLIP > OUT"); };
    for (const auto& [id, button] : buttons)
        buttonAttachments.push_back (std::make_unique<ButtonAttachment> (tree, id, *button));
    lpfScaleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (tree, "lpfScale", lpfScaleBox);
}

// Stores each parameter's atomic value pointer in the member named beside it, so the editor can
// read values without a tree lookup; the jassert flags an unknown id, but only in debug builds.
void VeldmereEditor::cacheRawParameterValues()
{
    auto& tree = audioProcessor.getValueTreeState();
    // Each entry pairs an id with the address of the member pointer to fill.
    const std::pair<const char*, std::atomic<float>**> values[] {
        { "bypass", &bypassValue },
        { "tubeBypass", &tubeBypassValue },
        { "transBypass", &transBypassValue },
        { "expansionBypass", &expansionBypassValue },
        { "clipBypass", &clipBypassValue },
        { "hysteresisBypass", &hysteresisBypassValue },
        { "lowShelfBypass", &lowShelfBypassValue },
        { "highShelfBypass", &highShelfBypassValue },
        { "lpfBypass", &lpfBypassValue },
        { "hpfBypass", &hpfBypassValue },
        { "transPattern", &transPatternValue },
        { "hpfTight", &hpfTightValue },
        { "clipperPos", &clipperPosValue },
        { "oversample", &oversampleValue },
        { "lpfScale", &lpfScaleValue },
        { "analogExpansionMS", &analogExpansionMSValue },
        { "hystSubLPF", &hystSubLPFValue },
        { "lowShelfPreTrans", &lowShelfPreTransValue },
        { "highShelfPreTrans", &highShelfPreTransValue },
        { "deltaMonitor", &deltaMonitorValue },
        { "dryWet", &dryWetValue },
    };
    for (const auto& [id, pointer] : values)
    {
        *pointer = tree.getRawParameterValue (id);
        jassert (*pointer != nullptr);
    }
}

// The 17 knobs in a fixed order; installCallbacks, clearCallbacks and registerMouseListeners all
// use this list, so they cover the same set.
std::array<juce::Slider*, 17> VeldmereEditor::allKnobs() noexcept
{
    return { &inputTrimKnob, &tubeDriveKnob, &transToleranceKnob, &lpfResonanceKnob, &hpfResonanceKnob,
             &hysteresisKnob, &outputTrimKnob, &hysteresisBloomKnob, &analogExpansionKnob, &dryWetKnob,
             &clipCeilingKnob, &clipDriveKnob, &clipCharacterKnob, &clipSymmetryKnob, &amplitudeLfoKnob,
             &lowShelfKnob, &highShelfKnob };
}

void VeldmereEditor::installCallbacks()
{
    for (auto* knob : allKnobs())
    {
        // The ring glow reaches past the knob, so its margin is repainted with it.
        knob->onValueChange = [this, knob] { repaintKnobRing (*knob); };
    }
    installActionCallbacks();
    row2Button.onClick = [this] { toggleSecondRow(); };
}

// Resets the callbacks set on these components: every knob, the seven slide toggles, the
// selector's segment click, nine buttons and the preset box.
void VeldmereEditor::clearCallbacks()
{
    for (auto* knob : allKnobs())
        knob->onValueChange = nullptr;
    for (auto* toggle : { &hpfTightToggle, &clipperPosToggle, &expansionModeToggle, &transPatternToggle,
                          &lowShelfPositionToggle, &highShelfPositionToggle, &abSlotToggle })
        toggle->onClick = nullptr;
    modelModeSelector.onSegmentClicked = nullptr;
    for (auto* button : { &clipPostOutputButton, &savePresetButton, &loadPresetButton, &settingsButton, &undoButton,
                          &redoButton, &copySlotButton, &helpButton, &row2Button })
        button->onClick = nullptr;
    presetBox.onChange = nullptr;
}

// The knobs and the first group also report their children's mouse events to the editor (true);
// the second group reports only its own (false).
void VeldmereEditor::registerMouseListeners()
{
    for (auto* knob : allKnobs())
        knob->addMouseListener (this, true);
    for (auto* c : std::initializer_list<juce::Component*> {
             &compensateGainButton, &unityButton, &autoLevelButton, &clipPostOutputButton, &deltaButton,
             &modelModeSelector, &masterBypassButton, &bypassLinkedButton, &polarityButton, &settingsButton,
             &undoButton, &redoButton, &savePresetButton, &loadPresetButton, &presetBox, &abSlotToggle,
             &copySlotButton, &lowShelfPositionToggle, &highShelfPositionToggle, &hpfTightToggle, &transPatternToggle,
             &clipperPosToggle, &expansionModeToggle, &lpfScaleBox, &helpButton, &homeButton })
        c->addMouseListener (this, true);
    for (auto* c : std::initializer_list<juce::Component*> { &rmsMeter, &subLpfButton, &titleLabel, &inputPeakLabel,
                                                             &outputPeakLabel, &peakMeterArea, &oversampleButton,
                                                             &valueReadoutLabel })
        c->addMouseListener (this, false);
}

// A 48-bit linear congruential generator from seed 42, one step per pixel: the grain is the same
// in every editor, so snapshots compare.
void VeldmereEditor::createNoiseTexture()
{
    // 256 x 256 ARGB, cleared to transparent before any pixel is set.
    noiseTexture = juce::Image (juce::Image::ARGB, 256, 256, true, juce::NativeImageType());
    std::uint64_t state = 42;
    constexpr std::uint64_t mask = (std::uint64_t (1) << 48) - 1;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
        {
            // One step: state times the multiplier plus 11, kept to its low 48 bits by the mask,
            // so the state never exceeds 2^48 - 1.
            state = (state * 0x5DEECE66DULL + 11) & mask;
            // Bits 40..47, the top 8 of the 48, give the grey level 0..255.
            const auto grey = (juce::uint8) (state >> 40);
            // An alpha of 6 out of 255 keeps the grain faint.
            noiseTexture.setPixelAt (x, y, juce::Colour::fromRGBA (grey, grey, grey, 6));
        }
}

float VeldmereEditor::designUnit() const noexcept
{
    // Scales with the editor's width: a width of 1000 gives about 0.928, and at that unit the
    // warning's 420-unit message is about 390 px wide.
    return (float) getWidth() * 0.0009276438f;
}

juce::Rectangle<int> VeldmereEditor::ringArea (const juce::Component& knob) const
{
    // A knob's bounds are relative to its parent, which may be a panel rather than the editor, so
    // they are mapped into editor coordinates.
    auto area = getLocalArea (knob.getParentComponent(), knob.getBounds());
    // ringMargin is added on every side: a 60 px knob with a margin of 8 repaints a 76 px square.
    return area.expanded (ringMargin);
}

void VeldmereEditor::repaintKnobRing (const juce::Component& knob)
{
    // Repaints the editor over the ring area rather than only the knob, so the glow outside the
    // knob's bounds is redrawn too.
    repaint (ringArea (knob));
}
