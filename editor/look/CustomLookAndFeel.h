#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

// True at the first code point of Hiragana, Katakana, CJK ideographs or half- and full-width forms.
bool containsJapanese (const juce::String& text);

// The Japanese face at the em size of a Latin font. JUCE 7 sizes a font by ascent plus descent,
// which is far larger in the Japanese face, so equal heights would draw its glyphs small; glyph
// fallback would draw them at the Latin font's em.
juce::Font japaneseFontMatching (const juce::Typeface::Ptr& japanese, const juce::Font& latin);

// Disabled (itself or through a parent), or marked with the "visuallyDisabled" property.
bool isVisuallyDisabled (const juce::Component& component);

// The editor's look: Play for Latin text, IBM Plex Sans JP for Japanese text (JUCE 7 has no glyph
// fallback between fonts), dark knobs with cached drop shadows, flat buttons, combo boxes and menus.
// Knob drawing is steered by the slider properties "knobType", "levelColour" and "visuallyDisabled";
// buttons read "fontHeight" and "outlineColour".
class CustomLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomLookAndFeel();

    // Design-unit scale (editor width / 1078); multiplies every font height and knob stroke.
    void setUiScale (float newScale);
    float getUiScale() const noexcept { return uiScale; }

    // Popup menus open inside the top-level ancestor of this component unless OpenGL is active.
    void setMenuParentComponent (juce::Component* parent) noexcept { menuParent = parent; }
    void setOpenGLActive (bool active) noexcept { openGLActive = active; }

    // Null when the embedded font is missing.
    juce::Typeface::Ptr getPlayTypeface() const { return playTypeface; }
    juce::Typeface::Ptr getJapaneseTypeface() const { return japaneseTypeface; }

    // The alert message font for this text: IBM Plex Sans JP when it holds Japanese (a message
    // that mixes both scripts needs the font that has both), else the usual Play message font.
    juce::Font getAlertWindowMessageFontFor (const juce::String& message);

    // The knob pointer's colour before any disabled greying: "levelColour" when present, else the
    // level colour of the position for "knobType" 1, else the default pointer cyan.
    static juce::Colour knobPointerColour (const juce::Slider& slider, float sliderPos);

    // One shadow image per rounded knob diameter; entries are never removed.
    size_t getNumCachedKnobShadows() const noexcept { return knobShadowCache.size(); }

    // juce::Button::LookAndFeelMethods
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // juce::AlertWindow::LookAndFeelMethods
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    // juce::PopupMenu::LookAndFeelMethods
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;

    // juce::ComboBox::LookAndFeelMethods
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    // juce::Label::LookAndFeelMethods
    juce::Font getLabelFont (juce::Label&) override;

    // juce::Slider::LookAndFeelMethods
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

private:
    void ensureFontsLoaded();
    juce::Font popupMenuFontFor (const juce::String& text);
    juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height) const;
    const juce::Image& knobShadowFor (int diameter);

    float uiScale = 1.0f;
    juce::DropShadow knobShadow { juce::Colours::black.withAlpha (0.55f), 4, { 0, 8 } };
    std::unordered_map<int, juce::Image> knobShadowCache;
    bool openGLActive = false;
    juce::Component* menuParent = nullptr;
    juce::Typeface::Ptr playTypeface;
    juce::Typeface::Ptr japaneseTypeface;
    juce::Font labelFont, labelFontJapanese;
    juce::Font buttonFont, buttonFontJapanese;
    juce::Font comboFont, comboFontJapanese;
    bool fontsLoaded = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomLookAndFeel)
};
