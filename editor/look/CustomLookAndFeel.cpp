/*
 * Supplies the editor's fonts and draws its buttons, toggles, menus, combo boxes and knobs. Text
 * goes through containsJapanese to choose between the Latin and the Japanese typeface. Label,
 * button and combo fonts are built lazily at 13 × uiScale and rebuilt after setUiScale clears
 * fontsLoaded. Component properties steer the outline colour, font height and knob pointer colour.
 * Knob shadows are blurred once per rounded diameter into a cache and afterwards only blitted.
 */
#include "CustomLookAndFeel.h"

#include "EmbeddedTypefaces.h"
#include "GlyphCoverage.h"
#include "LevelColours.h"
#include "Palette.h"

namespace
{
// A colour stored in a property as a 64-bit integer whose low 32 bits are ARGB.
juce::Colour colourFromProperty (const juce::var& value)
{
    // Reading the var as int64 keeps values above the int range, and the uint32 cast then takes
    // the low 32 bits as ARGB.
    return juce::Colour ((juce::uint32) (juce::int64) value);
}

void drawAccent (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour accent)
{
    // A faint tinted fill, then a stronger outline inset half a pixel so the one-pixel stroke
    // lands on pixel centres, then a sheen over the top 40% fading to transparent.
    g.setColour (accent.withAlpha (0.18f));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (accent.withAlpha (0.7f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);

    auto top = bounds.withHeight (bounds.getHeight() * 0.4f);
    g.setGradientFill (juce::ColourGradient (accent.withAlpha (0.1f), top.getCentreX(), top.getY(),
                                             juce::Colours::transparentBlack, top.getCentreX(), top.getBottom(), false));
    g.fillRoundedRectangle (top, 4.0f);
}

void drawControlBody (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour outline)
{
    g.setColour (Palette::controlBody);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);
}

// JUCE 7 draws a character its typeface lacks as the face's .notdef glyph (nothing in Play).
bool coversAllCharacters (juce::Typeface& typeface, const juce::String& text)
{
    return GlyphCoverage::missingCharacters (typeface, text).isEmpty();
}

juce::Colour accentOrDefault (juce::Colour c)
{
    // A fully transparent colour counts as unset, so a button with no on-colour of its own falls
    // back to the palette accent.
    return c.getAlpha() == 0 ? Palette::accent : c;
}
} // namespace

juce::Font japaneseFontMatching (const juce::Typeface::Ptr& japanese, const juce::Font& latin)
{
    return juce::Font (japanese).withPointHeight (latin.getHeightInPoints());
}

bool containsJapanese (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // Returns at the first code point inside any range, so the scan stops early on mixed text.
        const auto c = (juce::uint32) p.getAndAdvance();
        if ((c >= 0x3040 && c <= 0x30ff) || (c >= 0x4e00 && c <= 0x9faf) || (c >= 0xff00 && c <= 0xffef))
            return true;
    }
    return false;
}

bool isVisuallyDisabled (const juce::Component& component)
{
    if (! component.isEnabled())
        return true;
    return (bool) component.getProperties().getWithDefault ("visuallyDisabled", false);
}

CustomLookAndFeel::CustomLookAndFeel()
{
    // Either pointer is null when its resource is missing; makeFont then falls back to the Latin
    // face.
    playTypeface = EmbeddedTypefaces::latin();
    japaneseTypeface = EmbeddedTypefaces::japanese();

    setColour (juce::ResizableWindow::backgroundColourId, juce::Colour (0xff181a1d));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xffe2e4e9));
    setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffff9500));
    setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colour (0xff2d3139));
    setColour (juce::Label::textColourId, juce::Colour (0xffa1a6b4));
}

void CustomLookAndFeel::setUiScale (float newScale)
{
    uiScale = newScale;
    // This only marks the fonts stale; the next font request rebuilds all of the cached ones at
    // the new height.
    fontsLoaded = false;
}

// ---------------------------------------------------------------------------------------------
// Fonts

// Never a machine font: without a typeface, the embedded Latin one.
juce::Font CustomLookAndFeel::makeFont (const juce::Typeface::Ptr& typeface, float height) const
{
    return juce::Font (typeface != nullptr ? typeface : EmbeddedTypefaces::latin()).withHeight (height);
}

void CustomLookAndFeel::ensureFontsLoaded()
{
    if (fontsLoaded)
        return;

    // At scale 1.5 every cached font is 19.5 pixels high. Labels, buttons and combo boxes share
    // this one height.
    const float height = 13.0f * uiScale;
    labelFont = makeFont (playTypeface, height);
    labelFontJapanese = makeFont (japaneseTypeface, height);
    buttonFont = comboFont = labelFont;
    buttonFontJapanese = comboFontJapanese = labelFontJapanese;
    fontsLoaded = true;
}

juce::Font CustomLookAndFeel::getLabelFont (juce::Label& label)
{
    ensureFontsLoaded();
    return containsJapanese (label.getText()) ? labelFontJapanese : labelFont;
}

juce::Font CustomLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    ensureFontsLoaded();
    return containsJapanese (box.getText()) ? comboFontJapanese : comboFont;
}

juce::Font CustomLookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    ensureFontsLoaded();
    // Symbols that Play lacks (the row button's triangles) come from the Japanese typeface too.
    const auto& text = button.getButtonText();
    // With Play missing, the coverage check is skipped and only Japanese text switches the face.
    const bool useJapanese = containsJapanese (text)
                             || (playTypeface != nullptr && ! coversAllCharacters (*playTypeface, text));
    auto font = useJapanese ? buttonFontJapanese : buttonFont;

    // A "fontHeight" property replaces the height as given, with no uiScale applied.
    const auto& height = button.getProperties()["fontHeight"];
    if (! height.isVoid())
        font.setHeight ((float) height);
    return font;
}

juce::Font CustomLookAndFeel::getPopupMenuFont()
{
    ensureFontsLoaded();
    return labelFont;
}

// Preset and folder names may be Japanese, which Play cannot draw.
juce::Font CustomLookAndFeel::popupMenuFontFor (const juce::String& text)
{
    ensureFontsLoaded();
    const auto menuFont = getPopupMenuFont();
    // Non-Japanese text keeps the Play menu font, as does Japanese text when the Japanese face is
    // missing. Otherwise the text gets the Japanese face at the menu font's point height.
    if (japaneseTypeface == nullptr || ! containsJapanese (text))
        return menuFont;
    return japaneseFontMatching (japaneseTypeface, menuFont);
}

// Alert fonts are built on every call rather than cached, so they follow uiScale at once.
juce::Font CustomLookAndFeel::getAlertWindowTitleFont() { return makeFont (playTypeface, 16.0f * uiScale); }
juce::Font CustomLookAndFeel::getAlertWindowMessageFont() { return makeFont (playTypeface, 14.0f * uiScale); }
juce::Font CustomLookAndFeel::getAlertWindowMessageFontFor (const juce::String& message)
{
    if (containsJapanese (message))
        return makeFont (japaneseTypeface, 14.0f * uiScale);
    return getAlertWindowMessageFont();
}

juce::Font CustomLookAndFeel::getAlertWindowFont() { return makeFont (playTypeface, 13.0f * uiScale); }

// ---------------------------------------------------------------------------------------------
// Buttons

void CustomLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour, bool, bool isDown)
{
    const auto bounds = button.getLocalBounds().toFloat();

    const auto& outline = button.getProperties()["outlineColour"];
    drawControlBody (g, bounds, outline.isVoid() ? Palette::controlOutline : colourFromProperty (outline));

    juce::Colour accent;
    if (button.getToggleState())
    {
        accent = accentOrDefault (button.findColour (juce::TextButton::buttonOnColourId));
    }
    else
    {
        // Dark idle colours mean "no accent"; a bright one is the button's own permanent accent.
        const bool bright = backgroundColour.getBrightness() > 0.4f;
        if (bright)
            accent = backgroundColour;
        else if (isDown)
            accent = Palette::accent;
        else
            return;
    }

    drawAccent (g, bounds, accent);
}

void CustomLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool isDown)
{
    const auto bounds = button.getLocalBounds().toFloat();
    drawControlBody (g, bounds, Palette::controlOutline);

    // The accent also shows while the button is held down, before its toggle state changes.
    if (button.getToggleState() || isDown)
        drawAccent (g, bounds, accentOrDefault (button.findColour (juce::ToggleButton::tickColourId)));

    g.setColour (isVisuallyDisabled (button) ? juce::Colours::grey
                                             : button.findColour (juce::ToggleButton::textColourId));
    g.setFont (EmbeddedTypefaces::latinFont (13.0f * uiScale));
    const auto area = button.getLocalBounds();
    // The text is inset 2 pixels on each side, and the width is clamped at zero for very narrow
    // buttons.
    g.drawText (button.getButtonText(),
                juce::Rectangle<int> (area.getX() + 2, area.getY(), juce::jmax (0, area.getWidth() - 4),
                                      juce::jmax (0, area.getHeight())),
                juce::Justification::centred, true);
}

// ---------------------------------------------------------------------------------------------
// Popup menus

void CustomLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::menuBackground);
    g.setColour (Palette::menuOutline);
    g.drawRect (0, 0, width, height, 1);
}

void CustomLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool, bool,
                                           const juce::String& text, const juce::String&,
                                           const juce::Drawable*, const juce::Colour*)
{
    if (isSeparator)
    {
        g.setColour (Palette::menuOutline);
        // A one-pixel line across the item's vertical middle.
        g.fillRect (area.getX(), area.getY() + area.getHeight() / 2, area.getWidth(), 1);
        return;
    }

    if (isHighlighted)
    {
        const juce::Colour highlight (0xffff9000);
        g.setColour (highlight.withAlpha (0.2f));
        g.fillRect (area);
        g.setColour (highlight);
        g.drawRect (area, 1);
    }

    // Ticks, arrows and shortcuts are left out on purpose: the menus mark choices in their texts.
    g.setColour (isActive ? juce::Colours::white : juce::Colours::grey);
    // The font is chosen per item, so a Japanese name gets the Japanese face while the other items
    // keep Play.
    g.setFont (popupMenuFontFor (text));
    g.drawText (text, juce::Rectangle<int> (area.getX() + 10, area.getY(), juce::jmax (0, area.getWidth() - 20), area.getHeight()),
                juce::Justification::centredLeft, true);
}

void CustomLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                   int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 8;
        return;
    }

    const auto font = popupMenuFontFor (text);
    // The extra 32 pixels hold the 10-pixel text inset drawn on each side by drawPopupMenuItem,
    // plus a margin. The height is 1.6 font heights, 21 pixels for the 13-pixel font.
    idealWidth = (int) std::ceil (font.getStringWidthFloat (text)) + 32;
    idealHeight = juce::roundToInt (font.getHeight() * 1.6f);
}

juce::Component* CustomLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Inside the plug-in window, menus stay within the host's window; an OpenGL-rendered editor
    // would not repaint them, so they then get their own desktop window.
    if (! openGLActive && menuParent != nullptr)
        return menuParent->getTopLevelComponent();
    return LookAndFeel_V4::getParentComponentForMenuOptions (options);
}

// ---------------------------------------------------------------------------------------------
// Combo boxes

void CustomLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox&)
{
    // The box is inset one pixel so its outline stays inside the bounds. The chevron is an
    // 8-pixel-wide V ending 12 pixels from the right edge.
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) juce::jmax (0, width - 2), (float) juce::jmax (0, height - 2));
    g.setColour (Palette::menuBackground);
    g.fillRect (r);
    g.setColour (Palette::menuOutline);
    g.drawRect (r, 1.0f);

    const float w = (float) width, midY = (float) height / 2.0f;
    juce::Path arrow;
    arrow.startNewSubPath (w - 20.0f, midY - 2.0f);
    arrow.lineTo (w - 16.0f, midY + 3.0f);
    arrow.lineTo (w - 12.0f, midY - 2.0f);
    g.setColour (juce::Colours::white.withAlpha (0.6f));
    g.strokePath (arrow, juce::PathStrokeType (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

// ---------------------------------------------------------------------------------------------
// Knobs

juce::Colour CustomLookAndFeel::knobPointerColour (const juce::Slider& slider, float sliderPos)
{
    const auto& properties = slider.getProperties();
    const auto& levelColour = properties["levelColour"];
    // An explicit "levelColour" overrides knobType. Any knobType other than 1 gets the palette
    // pointer colour.
    if (! levelColour.isVoid())
        return colourFromProperty (levelColour);

    if ((int) properties.getWithDefault ("knobType", 0) == 1)
        return levelProportionToColour (sliderPos);
    return Palette::knobPointer;
}

const juce::Image& CustomLookAndFeel::knobShadowFor (int diameter)
{
    // operator[] inserts an empty image for a new diameter, and isNull detects that case.
    auto& image = knobShadowCache[diameter];
    if (image.isNull())
    {
        // 12 pixels of room on each side hold the blur and the downward offset.
        image = juce::Image (juce::Image::ARGB, diameter + 24, diameter + 24, true);
        juce::Graphics g (image);
        juce::Path ellipse;
        ellipse.addEllipse (12.0f, 12.0f, (float) diameter, (float) diameter);
        knobShadow.drawForPath (g, ellipse);
    }
    return image;
}

void CustomLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const float s = uiScale;
    // Linear in sliderPos: 0.5 lands midway between the start and end angles.
    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const bool disabled = isVisuallyDisabled (slider);
    const auto pointer = knobPointerColour (slider, sliderPos);

    // Ten design units of margin; the knob is the largest square centred in what remains.
    const auto area = juce::Rectangle<float> ((float) x, (float) y, (float) width, (float) height).reduced (10.0f * s);
    const float d = juce::jmin (area.getWidth(), area.getHeight());
    const auto knob = juce::Rectangle<float> (d, d).withCentre (area.getCentre());
    const float r = d / 2.0f, cx = knob.getCentreX(), cy = knob.getCentreY();

    // The −12 offset undoes the image margin, so the blurred ellipse lines up with the knob.
    g.drawImageAt (knobShadowFor (juce::roundToInt (d)), juce::roundToInt (knob.getX()) - 12, juce::roundToInt (knob.getY()) - 12);

    g.setGradientFill (juce::ColourGradient (juce::Colour (disabled ? 0xff313540 : 0xff4a5060), cx, cy - r,
                                             juce::Colour (disabled ? 0xff0d0f11 : 0xff181b20), cx, cy + r, false));
    g.fillEllipse (knob);

    g.setColour (juce::Colour (0xff2a2e36));
    g.drawEllipse (knob, 1.2f * s);

    // Two strokes on a ring inset half a unit: a white highlight that fades out by the centre,
    // then a shadow that darkens toward the bottom.
    const auto inner = knob.reduced (0.5f * s);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.18f), cx, cy - r,
                                             juce::Colour (0x00ffffff), cx, cy, false));
    g.drawEllipse (inner, s);
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, cx, cy - 0.2f * r,
                                             juce::Colours::black.withAlpha (0.25f), cx, cy + r, false));
    g.drawEllipse (inner, 1.5f * s);

    // Points straight up at angle 0, starting 4 units inside the rim and stopping short of the centre.
    juce::Path needle;
    // With r 30 and s 1, the needle runs from 26 to 5 pixels above the centre. It is rotated about
    // the origin first, then translated, so it pivots on the knob centre.
    needle.addRoundedRectangle (-1.75f * s, 4.0f * s - r, 3.5f * s, 0.7f * r, 1.5f * s);
    needle.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));

    if (disabled)
    {
        g.setColour (juce::Colours::darkgrey.withAlpha (0.6f));
        g.fillPath (needle);
        // Disabled knobs get only a grey needle and skip the coloured fills.
        return;
    }

    g.setColour (pointer.withAlpha (0.25f));
    g.fillPath (needle);
    // Mixing 85% toward white leaves only a tint of the pointer colour.
    g.setColour (pointer.interpolatedWith (juce::Colours::white, 0.85f));
    g.fillPath (needle);
}
