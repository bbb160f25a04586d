#pragma once

#include "controls/RmsMeter.h"
#include "controls/SlideToggle.h"
#include "OpenGLGuard.h"
#include "look/CustomLookAndFeel.h"
#include "overlays/ClipCharOverlay.h"
#include "overlays/DryWetOverlay.h"
#include "overlays/EQResponseOverlay.h"
#include "overlays/HelpBubble.h"
#include "panels/FixedAlertWindow.h"
#include "panels/OptionsPanel.h"
#include "../processor/VeldmereProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <memory>

// The plug-in's window. It owns every control, binds most of them to parameters through
// attachments, and keeps the rest in step with the processor from a 33 ms timer. Its parts live
// in separate files: construction here, layout in EditorLayout.cpp, the timer in EditorTimer.cpp,
// painting in EditorPainting.cpp and the button and toggle actions in ControlActions.cpp.
//
// Members are public: the editor's parts, the overlays and panels wired into it, and its tests
// all reach the same controls by name.
class VeldmereEditor : public juce::AudioProcessorEditor,
                       public juce::Timer
{
public:
    // Small readout of the processor's smoothed block-time ratio (1.0 = real time).
    class CpuLoadIndicator : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
        float load = 0.0f;
    };

    explicit VeldmereEditor (VeldmereProcessor& processor);
    ~VeldmereEditor() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Layout and second row.
    void updateSecondRowVisibility();
    void toggleSecondRow();
    void stepSecondRowAnimation();
    void applyWindowScale (int percent);
    float designUnit() const noexcept;
    int designHeight() const noexcept { return row2Expanded ? 850 : 590; }

    // Enabled unless inactive with editing of bypassed stages off; marked for dim drawing when
    // inactive and still editable.
    static void setVisuallyDisabled (bool editWhileBypassed, juce::Component& component, bool active);
    static void tickButtonFlash (int& ticks, juce::TextButton& button);

    // Mouse handling and value entry (EditorMouse.cpp).
    void updateValueReadout();
    void toggleStageMute (juce::Slider& knob, std::atomic<bool>& flag);
    void commitValueEntry (juce::Slider& knob, juce::TextEditor& entry, const juce::String& shownText);
    void dismissValueEntry (juce::TextEditor& entry);
    juce::Slider* knobContaining (const juce::Component* component) noexcept;
    // Help for the displays that let clicks through: they never get the mouse, so the editor
    // finds them under its own mouse position.
    void updatePassiveHelpTarget (juce::Point<int> positionInEditor);
    // The six second-row knobs and the processor's mute flag of each.
    std::array<std::pair<juce::Slider*, std::atomic<bool>*>, 6> mutableKnobs() noexcept;

    // Model-mode selector (ModelModeSelector.cpp).
    void modelModeSegmentClicked (int segment);
    void switchToModelModeSegment (int segment);
    void professionalWarningClosed (int result);
    void refreshModelModeSelector();
    int currentModelMode() const noexcept;

    // The 17 knobs, first row, meter section, overlays and second row.
    std::array<juce::Slider*, 17> allKnobs() noexcept;

    // Displays kept in step with the processor (actions and timer).
    void syncHpfTightToggle();
    void syncClipperPosToggle();
    void syncExpansionModeToggle();
    void syncTransPatternToggle();
    void updateABDisplay();
    void updateLpfScaleChoices();
    void clampOversampleToMaximum();

    VeldmereProcessor& audioProcessor;
    CustomLookAndFeel customLookAndFeel;
    juce::OpenGLContext openGLContext;
    OpenGLGuard openGLGuard { openGLContext, *this, [this] { fallBackToSoftwareRenderer(); } };

    juce::Slider inputTrimKnob, tubeDriveKnob, transToleranceKnob, lpfResonanceKnob, hpfResonanceKnob, hysteresisKnob,
        outputTrimKnob, hysteresisBloomKnob;
    juce::Label hysteresisBloomLabel, inputTrimLabel, tubeDriveLabel, transToleranceLabel, lpfResonanceLabel,
        hpfResonanceLabel, hysteresisLabel, outputTrimLabel;
    juce::Slider analogExpansionKnob;
    juce::Label analogExpansionLabel;
    juce::TextButton unityButton, compensateGainButton, polarityButton;
    juce::Label inLabel, outLabel;
    juce::TextButton autoLevelButton;
    juce::TextButton lpfBypassButton, hpfBypassButton, tubeBypassButton, transBypassButton, clipBypassButton,
        lowShelfBypassButton, highShelfBypassButton;
    juce::TextButton tubeLinkButton, transLinkButton, filterLinkButton, lpfLinkButton, clipLinkButton,
        lowShelfLinkButton, highShelfLinkButton;
    juce::TextButton masterBypassButton, bypassLinkedButton;
    SlideToggle hpfTightToggle;
    juce::TextButton clipPostOutputButton;
    SlideToggle clipperPosToggle, expansionModeToggle, transPatternToggle;
    juce::Slider dryWetKnob;
    juce::Label dryWetLabel;
    juce::TextButton deltaButton;
    SlideToggle abSlotToggle;
    juce::TextButton savePresetButton, loadPresetButton, copySlotButton;
    juce::ComboBox presetBox;
    juce::Label titleLabel;
    juce::TextButton undoButton, redoButton, helpButton;
    juce::Slider clipCeilingKnob, clipDriveKnob, clipCharacterKnob, clipSymmetryKnob;
    juce::Label clipCeilingLabel, clipDriveLabel, clipCharacterLabel, clipSymmetryLabel;
    juce::TextButton oversampleButton;
    juce::ComboBox lpfScaleBox;

    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> lpfScaleAttachment;

    juce::Label rmsInLabel, rmsOutLabel;
    juce::Label rmsInLeftValueLabel, rmsInRightValueLabel, rmsOutLeftValueLabel, rmsOutRightValueLabel;
    RmsMeter rmsMeter;
    juce::Rectangle<int> peakMeterBounds;
    juce::Component peakMeterArea;
    juce::Label inputPeakLabel, outputPeakLabel;

    // Timer state.
    float peakLevels[4] {};
    unsigned int tickCount = 0;
    int lastKnobEnabledMask = -1;
    int lastOversampleIndex = 0;
    int lastLpfScaleIndex = 0;
    int lastMaxOversampleIndex = -1, lastMaxLpfScaleIndex = -1;
    bool lastHpfTight = false, lastClipperPos = false, lastTransPattern = false, lastExpansionMS = false;
    bool lastLowShelfPreTrans = false, lastHighShelfPreTrans = false;
    bool lastStageStates[11] { true, true, true, true, true, true, true, true, true, true, true };
    float lastLpfScaleAlpha = -1.0f;
    int copyFlashTicks = 0, undoFlashTicks = 0, redoFlashTicks = 0;
    float lastLevelValues[6] { -999.0f, -999.0f, -999.0f, -999.0f, -999.0f, -999.0f };
    float lastClipReduction = 0.0f;
    bool lastSlotBActive = false;
    int lastCopyFlashTicks = -1;
    int lastStageMask = -1;
    bool helpMode = false;

    juce::Label helpBubbleLabel;
    float helpBubbleAlpha = 0.0f;
    int helpHoverTicks = 0;
    juce::Component* helpTarget = nullptr;
    HelpBubble::KnobTexts knobHelpTexts;
    HelpBubble::ComponentTexts componentHelpTexts;
    juce::Label valueReadoutLabel;
    juce::Slider* readoutKnob = nullptr;
    float readoutAlpha = 0.0f;
    juce::Font readoutFont;

    juce::Slider amplitudeLfoKnob;
    juce::Label amplitudeLfoLabel;
    juce::Slider lowShelfKnob, highShelfKnob;
    juce::Label lowShelfLabel, highShelfLabel;
    SlideToggle lowShelfPositionToggle, highShelfPositionToggle;
    ClipCharOverlay clipCharOverlay;
    EQResponseOverlay eqResponseOverlay;
    // Declared after the knobs they carry, so they go first and only release them.
    DryWetOverlay dryWetOverlay, clipCeilingOverlay;
    bool clipCeilingOverlayShown = false, dryWetOverlayShown = false;
    float clipCeilingOverlayAlpha = 0.0f, dryWetOverlayAlpha = 0.0f;
    int clipCeilingOverlayHold = 0, dryWetOverlayHold = 0, clipCeilingHoverTicks = 0, dryWetHoverTicks = 0;

    int ringMargin = 12;
    juce::Image overlayImage;

    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* tubeBypassValue = nullptr;
    std::atomic<float>* transBypassValue = nullptr;
    std::atomic<float>* expansionBypassValue = nullptr;
    std::atomic<float>* clipBypassValue = nullptr;
    std::atomic<float>* hysteresisBypassValue = nullptr;
    std::atomic<float>* lowShelfBypassValue = nullptr;
    std::atomic<float>* highShelfBypassValue = nullptr;
    std::atomic<float>* lpfBypassValue = nullptr;
    std::atomic<float>* hpfBypassValue = nullptr;
    std::atomic<float>* transPatternValue = nullptr;
    std::atomic<float>* hpfTightValue = nullptr;
    std::atomic<float>* clipperPosValue = nullptr;
    std::atomic<float>* oversampleValue = nullptr;
    std::atomic<float>* lpfScaleValue = nullptr;
    std::atomic<float>* analogExpansionMSValue = nullptr;
    std::atomic<float>* hystSubLPFValue = nullptr;
    std::atomic<float>* lowShelfPreTransValue = nullptr;
    std::atomic<float>* highShelfPreTransValue = nullptr;
    std::atomic<float>* deltaMonitorValue = nullptr;
    std::atomic<float>* dryWetValue = nullptr;

    juce::Image backgroundImage;
    bool backgroundDirty = true;
    SlideToggle modelModeSelector;
    juce::TextButton subLpfButton;
    int lastSubLpfIndex = -1;
    juce::TextButton homeButton, settingsButton;
    CpuLoadIndicator cpuLoadIndicator;
    bool professionalWarningAcknowledged = false;
    int lastProfessionalMode = 2;
    int lastHybridMode = 6;
    // The open About box, if any; it closes with the editor.
    juce::Component::SafePointer<FixedAlertWindow> aboutBox;
    // The open "Professional Mode" warning, if any.
    juce::Component::SafePointer<FixedAlertWindow> professionalWarning;
    juce::Image noiseTexture;
    juce::ComponentBoundsConstrainer constrainer;
    std::unique_ptr<juce::ResizableCornerComponent> resizer;
    bool settingsPanelOpen = false;
    bool reopenPresetPopup = false;
    bool row2Expanded = false;
    float row2Progress = 0.0f, row2Target = 0.0f;
    bool row2Animating = false;
    juce::TextButton row2Button;

    // Gear menu, preset panel and box, About box (EditorMenus.cpp).
    OptionsPanel settingsPanel, presetPanel;
    juce::Array<juce::File> userPresetFiles;
    void setUpMenus();
    void toggleSettingsPanel();
    // At the editor's scale, right-aligned under the anchor.
    void showPanelBelow (OptionsPanel& panel, const juce::Component& anchor);
    void buildOptionsMenu();
    void setOpenGLEnabled (bool enabled);
    void fallBackToSoftwareRenderer();
    void demoteModelModeWithoutSecretMode();
    void showAboutBox();
    void refreshPresetComboBox();
    void presetComboBoxChanged();
    void togglePresetPanel();
    void buildPresetMenu();
    void applyFactoryPreset (int index, int id);
    // Rings, icons and meters drawn over the children must not cover an open panel.
    void excludeOpenPanels (juce::Graphics& g) const;

private:
    void setupKnob (juce::Slider& knob, juce::Label& label, const juce::String& caption);
    void styleToggleButton (juce::Button& button, bool isBypass);
    void styleLinkButton (juce::TextButton& button);
    void styleDecibelLabel (juce::Label& label);
    void styleIconButton (juce::TextButton& button);
    void createNoiseTexture();
    void setUpSlideToggles();
    void setUpHeaderControls();
    void setUpMeterSection();
    void attachParameters();
    void cacheRawParameterValues();
    void applyInitialSize();
    void installCallbacks();
    void clearCallbacks();
    void registerMouseListeners();
    void installActionCallbacks();

    // Timer steps.
    void updateCpuLoad();
    void updateStageGroups();
    void updateFilterBypassColours (bool masterOn);
    void updateStageBypassColours (bool masterOn);
    void updateSubLpfDisplay();
    void updateOversampleDisplay();
    void updateRmsMeters();
    void updatePeaks();
    void updateTwoWayToggles();
    void updateChoiceLimits();
    void updateAutoLevelText();
    void updateClipReduction();
    void updateKnobEnabledMask();
    void updateKnobLevelColours();
    void updatePeakArea();
    void updateHoverOverlays();
    void updateClipCharOverlay();
    void updateEqResponseOverlay();
    void updateHelpBubble();

    // Help: the maps from controls to texts, and the bubble's fonts at the current size.
    void buildHelpMaps();
    HelpBubble::Fonts helpBubbleFonts() const;

    void setModelMode (int mode);
    void setStandardMode (bool on);
    void showModelModeSegment (int segment);
    int professionalVariant() const noexcept;
    void showProfessionalWarning();

    // Painting.
    void rebuildBackground (int pixelWidth, int pixelHeight, float displayScale);
    void paintKnobRings (juce::Graphics&, juce::Rectangle<int> clip);
    void paintOverlayKnobRings (juce::Graphics&, juce::Rectangle<int> clip);
    void paintHelpBubble (juce::Graphics&);

    // Child bounds grown by the ring margin, in the editor's coordinates.
    juce::Rectangle<int> ringArea (const juce::Component& knob) const;
    void repaintKnobRing (const juce::Component& knob);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeldmereEditor)
};
