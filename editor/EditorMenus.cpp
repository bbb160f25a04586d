/*
 * Wires the editor's settings panel, preset panel and About box. setUpMenus adds the two panels as
 * hidden children and hooks up the gear button and the preset box. Each toggle method refills its
 * panel's content every time, then shows the panel under its opener. Opening one panel through
 * these toggles dismisses the other. Settings actions reach the editor through the
 * SettingsMenuActions callbacks built in buildOptionsMenu. The user preset list lives in
 * userPresetFiles, which both the preset box and the preset panel read to resolve a chosen item.
 */
#include "VeldmereEditor.h"

#include "LinkOpener.h"
#include "panels/AboutBox.h"
#include "panels/PresetMenus.h"
#include "panels/SettingsMenu.h"

// The gear menu, the preset panel and box, and the About box, as the editor wires them.

void VeldmereEditor::setUpMenus()
{
    // Both panels start hidden, since addChildComponent does not show them, and take the
    // look-and-feel's Japanese typeface.
    for (auto* panel : { &settingsPanel, &presetPanel })
    {
        addChildComponent (*panel);
        panel->setJapaneseTypeface (customLookAndFeel.getJapaneseTypeface());
    }
    settingsPanel.openSubPanelsToLeft();
    // However the settings panel gets dismissed, this clears settingsPanelOpen and repaints the
    // editor.
    settingsPanel.setOnDismiss ([this]
                                {
                                    settingsPanelOpen = false;
                                    repaint();
                                });
    // A click on the gear must not take the focus from the open panel: the focus loss would
    // close it before the click toggles it, and the click would open it again.
    settingsButton.setMouseClickGrabsKeyboardFocus (false);
    settingsButton.onClick = [this] { toggleSettingsPanel(); };
    presetBox.onChange = [this] { presetComboBoxChanged(); };
    refreshPresetComboBox();
}

void VeldmereEditor::toggleSettingsPanel()
{
    if (settingsPanel.isVisible())
    {
        settingsPanel.dismiss();
        return;
    }

    presetPanel.dismiss();
    // The panel's content is filled from the processor's state each time it opens.
    buildOptionsMenu();
    settingsPanelOpen = true;
    repaint();
    showPanelBelow (settingsPanel, settingsButton);
}

void VeldmereEditor::showPanelBelow (OptionsPanel& panel, const juce::Component& anchor)
{
    // The panel's scale follows the current design unit. Its x is the anchor's right edge and its
    // y sits 4 design units below the anchor's bottom, so 8 pixels at a unit of 2. The editor
    // height goes along as the third argument.
    panel.uiScale = designUnit();
    // The anchor's bounds are in its parent's space, and getLocalArea converts them into editor
    // coordinates, where the panel lives.
    const auto area = getLocalArea (anchor.getParentComponent(), anchor.getBounds());
    panel.showAt (area.getRight(), area.getBottom() + juce::roundToInt (4.0f * panel.uiScale), getHeight());
}

void VeldmereEditor::buildOptionsMenu()
{
    SettingsMenuActions actions;
    // The settings panel is dismissed before the new window scale is applied.
    actions.setWindowScale = [this] (int percent)
    {
        settingsPanel.dismiss();
        applyWindowScale (percent);
    };
    actions.setOpenGLEnabled = [this] (bool enabled) { setOpenGLEnabled (enabled); };
    actions.demoteModelMode = [this] { demoteModelModeWithoutSecretMode(); };
    actions.showAboutBox = [this] { showAboutBox(); };
    actions.openLink = [] (const juce::String& url) { LinkOpener::open (juce::URL (url)); };
    // manualUrl is set only when LinkOpener reports a maker site; otherwise it keeps its default.
    if (LinkOpener::hasMakerSite())
        actions.manualUrl = LinkOpener::makerPage ("/products/QLX-404_Veldmere/manual.html").toString (true);
    fillSettingsPanel (settingsPanel, audioProcessor, actions);
}

void VeldmereEditor::setOpenGLEnabled (bool enabled)
{
    // The setting is stored whatever the outcome. The look-and-feel is told only whether attaching
    // actually succeeded, so a failed attach leaves drawing in software mode.
    audioProcessor.settings.useOpenGL.exchange (enabled);
    bool attached = false;
    if (enabled)
        attached = openGLGuard.attach();
    else
        openGLGuard.detach();
    customLookAndFeel.setOpenGLActive (attached);
}

// The context showed nothing: the software renderer draws instead, and the settings menu shows the
// renderer off, so turning it on again tries once more.
void VeldmereEditor::fallBackToSoftwareRenderer()
{
    audioProcessor.settings.useOpenGL = false;
    customLookAndFeel.setOpenGLActive (false);
    repaint();
}

void VeldmereEditor::demoteModelModeWithoutSecretMode()
{
    // Reads the modelMode parameter and converts its normalised value back to a rounded choice
    // index.
    auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (audioProcessor.getValueTreeState().getParameter ("modelMode"));
    if (parameter == nullptr)
        return;

    const int mode = juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));
    const int demoted = demotedModelMode (mode);
    // If demotion leaves the mode unchanged, nothing is written.
    if (demoted == mode)
        return;

    // A demoted mode of 6 is remembered in lastHybridMode and any other in lastProfessionalMode,
    // before the new value is sent to the host as a normalised value.
    if (demoted == 6)
        lastHybridMode = demoted;
    else
        lastProfessionalMode = demoted;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) demoted));
}

void VeldmereEditor::showAboutBox()
{
    aboutBox = launchAboutBox (*this, customLookAndFeel);
}

void VeldmereEditor::refreshPresetComboBox()
{
    // fillPresetBox returns the user preset files the box now lists, and later choices from the
    // box or the preset panel are resolved against this list.
    userPresetFiles = fillPresetBox (presetBox, listPresetFolder (VeldmereProcessor::getPresetFolder()));
}

void VeldmereEditor::presetComboBoxChanged()
{
    const int id = presetBox.getSelectedId();
    // Ids at or below PresetIds::none load nothing.
    if (id <= PresetIds::none)
        return;
    applyPresetBoxChoice (audioProcessor, id, userPresetFiles);
    // The next timer tick sees this flag and reopens the box's popup after the preset has been
    // applied.
    reopenPresetPopup = true;
}

void VeldmereEditor::togglePresetPanel()
{
    if (presetPanel.isVisible())
    {
        presetPanel.dismiss();
        return;
    }

    settingsPanel.dismiss();
    buildPresetMenu();
    showPanelBelow (presetPanel, presetBox);
}

void VeldmereEditor::buildPresetMenu()
{
    fillPresetPanel (presetPanel, audioProcessor, presetBox, listPresetFolder (VeldmereProcessor::getPresetFolder()),
                     userPresetFiles);
}

void VeldmereEditor::applyFactoryPreset (int index, int id)
{
    ::applyFactoryPreset (audioProcessor, presetBox, index, id);
}

void VeldmereEditor::excludeOpenPanels (juce::Graphics& g) const
{
    // Each visible panel and each visible sub-panel is clipped out, so paintOverChildren draws
    // nothing over an open menu.
    for (const auto* panel : { &settingsPanel, &presetPanel })
        for (const auto* shown : { panel, static_cast<const OptionsPanel*> (panel->getSubPanel()) })
            if (shown != nullptr && shown->isVisible())
                g.excludeClipRegion (shown->getBounds());
}
