/*
 * Tests CustomLookAndFeel's choice of fonts, colours and drawing, as well as the helpers
 * containsJapanese and isVisuallyDisabled. Font tests compare the typeface pointer each getter
 * returns with getPlayTypeface or getJapaneseTypeface. They check heights as a base size times the
 * value given to setUiScale. Drawing tests render through editortest::render and read single
 * pixels placed to hit one drawn element, comparing channels within a tolerance. Knob and button
 * appearance is steered by component properties such as knobType, levelColour and fontHeight.
 */
#include "EditorImageSupport.h"
#include "editor/look/CustomLookAndFeel.h"
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

#include <gtest/gtest.h>

namespace
{
// Builds a one-character string from a code point, so the cases can be listed as numbers.
juce::String fromCodePoint (juce::uint32 codePoint)
{
    return juce::String::charToString ((juce::juce_wchar) codePoint);
}

// Compares red, green and blue only, each within tolerance; alpha is not checked.
void expectNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), tolerance) << actual.toDisplayString (true) << " vs " << expected.toDisplayString (true);
}

TEST (ContainsJapanese, FindsKanaIdeographsAndWidthFormsOnly)
{
    const struct
    {
        juce::uint32 codePoint;
        bool japanese;
    } cases[] = {
        { 0x30ec, true },  { 0xff21, true },  { 0xff76, true },  { 0x3040, true },  { 0x30ff, true },
        { 0x4e00, true },  { 0x9faf, true },  { 0xff00, true },  { 0xffef, true },  { 0xd55c, false },
        { 0xfff0, false }, { 0x303f, false }, { 0x3100, false }, { 0x9fb0, false }, { 0x4dff, false },
        { 0x25b2, false }, { 0x0394, false },
    };

    // Each code point sits inside ASCII text, so the result depends on that one character alone.
    for (const auto& c : cases)
        EXPECT_EQ (containsJapanese ("Mode " + fromCodePoint (c.codePoint) + " x"), c.japanese)
            << "U+" << juce::String::toHexString ((int) c.codePoint);

    // An empty string and plain ASCII are never counted as Japanese.
    EXPECT_FALSE (containsJapanese ({}));
    EXPECT_FALSE (containsJapanese ("Plain ASCII text"));
    EXPECT_TRUE (containsJapanese (juce::String::fromUTF8 ("Professional \xe3\x83\xa2\xe3\x83\xbc\xe3\x83\x89")));
}

TEST (VisuallyDisabled, FollowsEnablementOfParentsAndTheProperty)
{
    juce::Component parent, child;
    parent.addAndMakeVisible (child);
    EXPECT_FALSE (isVisuallyDisabled (child));

    // The property alone sets the flag. Once it is cleared, enablement decides, so a disabled
    // parent makes the child count as disabled although the child itself stays enabled.
    child.getProperties().set ("visuallyDisabled", true);
    EXPECT_TRUE (isVisuallyDisabled (child));
    child.getProperties().set ("visuallyDisabled", false);

    parent.setEnabled (false);
    EXPECT_TRUE (isVisuallyDisabled (child));
}

class LookAndFeelFonts : public testing::Test
{
protected:
    CustomLookAndFeel lnf;
};

TEST_F (LookAndFeelFonts, EmbeddedTypefacesLoad)
{
    ASSERT_NE (lnf.getPlayTypeface(), nullptr);
    ASSERT_NE (lnf.getJapaneseTypeface(), nullptr);
    EXPECT_EQ (lnf.getPlayTypeface()->getName(), "Play");
    EXPECT_TRUE (lnf.getJapaneseTypeface()->getName().contains ("Plex Sans JP")) << lnf.getJapaneseTypeface()->getName();
}

TEST_F (LookAndFeelFonts, JapaneseTextGetsTheJapaneseTypeface)
{
    juce::Label latin ({}, "Tube Drive"), japanese ({}, juce::String::fromUTF8 ("\xe3\x83\xac\xe3\x83\x99\xe3\x83\xab"));
    // Label, button and combo box fonts take the Japanese typeface when their text calls for it
    // and Play otherwise.
    EXPECT_EQ (lnf.getLabelFont (latin).getTypefacePtr(), lnf.getPlayTypeface());
    EXPECT_EQ (lnf.getLabelFont (japanese).getTypefacePtr(), lnf.getJapaneseTypeface());

    juce::TextButton button (juce::String::fromUTF8 ("\xef\xbc\xa1"));
    EXPECT_EQ (lnf.getTextButtonFont (button, 20).getTypefacePtr(), lnf.getJapaneseTypeface());

    // Play has no triangles but has the Greek delta.
    juce::TextButton triangle (juce::String::fromUTF8 ("\xe2\x96\xb2")), delta (juce::String::fromUTF8 ("\xce\x94 Delta"));
    // A character Play lacks also sends the text to the Japanese typeface, so the choice is not
    // limited to Japanese text.
    EXPECT_EQ (lnf.getTextButtonFont (triangle, 20).getTypefacePtr(), lnf.getJapaneseTypeface());
    EXPECT_EQ (lnf.getTextButtonFont (delta, 20).getTypefacePtr(), lnf.getPlayTypeface());

    // The combo box font follows the text of the selected item.
    juce::ComboBox box;
    box.addItem ("18.98kHz", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    EXPECT_EQ (lnf.getComboBoxFont (box).getTypefacePtr(), lnf.getPlayTypeface());
}

TEST_F (LookAndFeelFonts, FollowTheScale)
{
    juce::Label label ({}, "Input Trim");
    EXPECT_FLOAT_EQ (lnf.getLabelFont (label).getHeight(), 13.0f);

    // At scale 1.5 each base height is multiplied: 13 gives 19.5, the title's 16 gives 24 and the
    // message's 14 gives 21.
    lnf.setUiScale (1.5f);
    juce::TextButton button ("Bypass");
    juce::ComboBox box;
    EXPECT_FLOAT_EQ (lnf.getLabelFont (label).getHeight(), 19.5f);
    // The button height passed in (30 here, 20 elsewhere) does not change the result.
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (button, 30).getHeight(), 19.5f);
    EXPECT_FLOAT_EQ (lnf.getComboBoxFont (box).getHeight(), 19.5f);
    EXPECT_FLOAT_EQ (lnf.getPopupMenuFont().getHeight(), 19.5f);
    EXPECT_FLOAT_EQ (lnf.getAlertWindowTitleFont().getHeight(), 24.0f);
    EXPECT_FLOAT_EQ (lnf.getAlertWindowMessageFont().getHeight(), 21.0f);
    EXPECT_FLOAT_EQ (lnf.getAlertWindowFont().getHeight(), 19.5f);
    EXPECT_EQ (lnf.getAlertWindowMessageFont().getTypefacePtr(), lnf.getPlayTypeface());

    juce::Label japanese ({}, juce::String::fromUTF8 ("\xe3\x83\xac"));
    EXPECT_FLOAT_EQ (lnf.getLabelFont (japanese).getHeight(), 19.5f);

    // getAlertWindowMessageFontFor keeps the message height but picks the typeface from the text
    // it is given.
    const auto mixed = lnf.getAlertWindowMessageFontFor (juce::String::fromUTF8 ("Professional \xe3\x83\xa2\xe3\x83\xbc\xe3\x83\x89"));
    EXPECT_EQ (mixed.getTypefacePtr(), lnf.getJapaneseTypeface());
    EXPECT_FLOAT_EQ (mixed.getHeight(), 21.0f);
    EXPECT_EQ (lnf.getAlertWindowMessageFontFor ("Switch mode?").getTypefacePtr(), lnf.getPlayTypeface());
}

TEST_F (LookAndFeelFonts, ButtonFontHeightPropertyOverridesOnlyThatButton)
{
    juce::TextButton small ("x"), plain ("y");
    small.getProperties().set ("fontHeight", 9);
    // The fontHeight property sets only this button's height; another button keeps the base 13.
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (small, 20).getHeight(), 9.0f);
    EXPECT_FLOAT_EQ (lnf.getTextButtonFont (plain, 20).getHeight(), 13.0f);
}

TEST (KnobPointer, ColourByKnobTypeAndLevelColourProperty)
{
    juce::Slider knob;
    // Without a knobType the pointer colour is fixed whatever the value, and knobType 2 behaves
    // the same way.
    EXPECT_EQ (CustomLookAndFeel::knobPointerColour (knob, 0.3f).getARGB(), 0xff00e5ffu);

    knob.getProperties().set ("knobType", 2);
    EXPECT_EQ (CustomLookAndFeel::knobPointerColour (knob, 1.0f).getARGB(), 0xff00e5ffu);

    knob.getProperties().set ("knobType", 1);
    // knobType 1 maps the value to a level colour: 0.5 matches levelToColour (-18), and 1.7 gives
    // the same colour as 1.0.
    EXPECT_EQ (CustomLookAndFeel::knobPointerColour (knob, 0.0f).getARGB(), 0xff4fc3f7u);
    EXPECT_EQ (CustomLookAndFeel::knobPointerColour (knob, 1.0f).getARGB(), 0xffff4444u);
    EXPECT_EQ (CustomLookAndFeel::knobPointerColour (knob, 1.7f).getARGB(), 0xffff4444u);
    EXPECT_EQ (CustomLookAndFeel::knobPointerColour (knob, 0.5f), levelToColour (-18.0f));

    // levelColour, stored as int64, overrides the colour for both knob types.
    knob.getProperties().set ("levelColour", (juce::int64) 0xff123456);
    EXPECT_EQ (CustomLookAndFeel::knobPointerColour (knob, 1.0f).getARGB(), 0xff123456u);
    knob.getProperties().set ("knobType", 0);
    EXPECT_EQ (CustomLookAndFeel::knobPointerColour (knob, 0.0f).getARGB(), 0xff123456u);
}

class KnobDrawing : public testing::Test
{
protected:
    // A 100 x 100 knob at scale 1 has its centre at (50, 50) and radius 40; at angle 0 the
    // pointer runs up from y = 42 to y = 14, so (50, 28) lies in its middle.
    juce::Colour pointerPixel (juce::Slider& knob)
    {
        // Value 0.5 between the angles -2.5 and 2.5 puts the pointer at angle 0, pointing straight
        // up.
        const auto image = editortest::render (100, 100, [&] (juce::Graphics& g)
                                               { lnf.drawRotarySlider (g, 0, 0, 100, 100, 0.5f, -2.5f, 2.5f, knob); });
        return image.getPixelAt (50, 28);
    }

    CustomLookAndFeel lnf;
};

TEST_F (KnobDrawing, PointerShowsItsColour)
{
    juce::Slider knob;
    // The sampled pixel is the pointer colour blended 85% of the way towards white.
    expectNear (pointerPixel (knob), Palette::knobPointer.interpolatedWith (juce::Colours::white, 0.85f));

    knob.getProperties().set ("levelColour", (juce::int64) 0xffff0000);
    expectNear (pointerPixel (knob), juce::Colour (0xffff0000).interpolatedWith (juce::Colours::white, 0.85f));
}

TEST_F (KnobDrawing, DisabledKnobHasAGreyPointer)
{
    juce::Component parent;
    juce::Slider knob;
    knob.getProperties().set ("levelColour", (juce::int64) 0xffff0000);
    parent.addAndMakeVisible (knob);
    // Disabling only the parent is enough to draw the knob as disabled.
    parent.setEnabled (false);

    // Nearly equal channels below 0x60 mean a dark grey, with none of the red pointer colour left.
    const auto pixel = pointerPixel (knob);
    EXPECT_NEAR (pixel.getRed(), pixel.getGreen(), 3);
    EXPECT_NEAR (pixel.getGreen(), pixel.getBlue(), 8);
    EXPECT_LT (pixel.getRed(), 0x60);
}

TEST_F (KnobDrawing, ShadowImagesAreSharedPerRoundedDiameter)
{
    juce::Slider knob;
    auto draw = [&] (float scale, int size)
    {
        lnf.setUiScale (scale);
        editortest::render (size, size, [&] (juce::Graphics& g)
                            { lnf.drawRotarySlider (g, 0, 0, size, size, 0.0f, -2.5f, 2.5f, knob); });
    };

    // Diameters 47.4 and 46.6 both round to 47, so the second draw reuses the first shadow. The
    // draw at scale 1 and size 80 has another diameter and adds a second shadow.
    draw (0.98f, 67); // diameter 47.4
    draw (0.97f, 66); // diameter 46.6
    EXPECT_EQ (lnf.getNumCachedKnobShadows(), 1u);
    draw (1.0f, 80);
    EXPECT_EQ (lnf.getNumCachedKnobShadows(), 2u);
}

TEST_F (KnobDrawing, KnobSmallerThanItsMarginsDrawsWithoutFailing)
{
    juce::Slider knob;
    // The 12 x 30 area is smaller than the knob's margins; drawing must still complete and cache
    // one shadow.
    const auto image = editortest::render (12, 30, [&] (juce::Graphics& g)
                                           { lnf.drawRotarySlider (g, 0, 0, 12, 30, 1.0f, -2.5f, 2.5f, knob); });
    EXPECT_EQ (image.getWidth(), 12);
    EXPECT_EQ (lnf.getNumCachedKnobShadows(), 1u);
}

class ButtonDrawing : public testing::Test
{
protected:
    // The centre lies below the sheen, so it shows the body and the accent fill only.
    juce::Colour centre (juce::Button& button, juce::Colour background, bool down)
    {
        button.setSize (80, 24);
        const auto image = editortest::render (80, 24, [&] (juce::Graphics& g)
                                               { lnf.drawButtonBackground (g, button, background, false, down); });
        return image.getPixelAt (40, 16);
    }

    // Expected fill: the control body with the accent laid over it at 18% alpha.
    static juce::Colour accented (juce::Colour accent)
    {
        return Palette::controlBody.overlaidWith (accent.withAlpha (0.18f));
    }

    CustomLookAndFeel lnf;
    juce::TextButton button { "Bypass" };
};

TEST_F (ButtonDrawing, DarkBackgroundShowsTheAccentOnlyWhilePressed)
{
    // A dark background shows the plain body until the button is pressed, which adds the palette
    // accent.
    expectNear (centre (button, Palette::controlBackground, false), Palette::controlBody, 1);
    expectNear (centre (button, Palette::controlBackground, true), accented (Palette::accent));
}

TEST_F (ButtonDrawing, BrightBackgroundIsItsOwnAccent)
{
    // A background that is not dark serves as the accent itself, pressed or not.
    const juce::Colour bright (0xffff6060);
    expectNear (centre (button, bright, false), accented (bright));
    expectNear (centre (button, bright, true), accented (bright));
}

TEST_F (ButtonDrawing, OnStateUsesTheOnColourOrTheAccentWhenItIsClear)
{
    button.setClickingTogglesState (true);
    button.setToggleState (true, juce::dontSendNotification);
    // In the on state the buttonOnColourId colour is the accent, and a transparent one falls back
    // to Palette::accent.
    button.setColour (juce::TextButton::buttonOnColourId, Palette::alert);
    expectNear (centre (button, Palette::controlBackground, false), accented (Palette::alert));

    button.setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
    expectNear (centre (button, Palette::controlBackground, false), accented (Palette::accent));
}

TEST (PopupMenus, TickedItemLooksLikeAnUntickedOne)
{
    CustomLookAndFeel lnf;
    // Renders a 200 x 24 item labelled 2x; only the tick and highlight flags change between calls.
    auto item = [&] (bool ticked, bool highlighted)
    {
        return editortest::render (200, 24, [&] (juce::Graphics& g)
                                   { lnf.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, highlighted, ticked, false,
                                                            "2x", {}, nullptr, nullptr); });
    };

    // Ticking changes nothing visible with or without the highlight, while highlighting does
    // change the item.
    EXPECT_TRUE (editortest::identical (item (true, false), item (false, false)));
    EXPECT_TRUE (editortest::identical (item (true, true), item (false, true)));
    EXPECT_FALSE (editortest::identical (item (false, true), item (false, false)));
}

TEST (PopupMenus, OpenInsideThePluginWindowUnlessOpenGLIsActive)
{
    CustomLookAndFeel lnf;
    juce::Component window, editor, elsewhere;
    window.addAndMakeVisible (editor);
    const auto options = juce::PopupMenu::Options().withParentComponent (&elsewhere);

    // With no menu parent set, the options' own parent is used.
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (options), &elsewhere);
    lnf.setMenuParentComponent (&editor);
    // Once a menu parent is set, menus open in that component's parent, here window.
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (options), &window);
    lnf.setOpenGLActive (true);
    // While OpenGL is active, the options' own parent is used again.
    EXPECT_EQ (lnf.getParentComponentForMenuOptions (options), &elsewhere);
}

TEST (PopupMenus, IdealItemSizeFollowsTheMenuFont)
{
    CustomLookAndFeel lnf;
    lnf.setUiScale (1.5f);
    int w = 0, h = 0;
    // A separator with empty text is 50 x 8.
    lnf.getIdealPopupMenuItemSize ({}, true, 99, w, h);
    EXPECT_EQ (w, 50);
    EXPECT_EQ (h, 8);

    lnf.getIdealPopupMenuItemSize ("Oversampling", false, 99, w, h);
    // A text item is the scaled font height times 1.6 high, round (19.5 * 1.6) = 31, and its text
    // width plus 32 wide. The standard height of 99 is not used.
    EXPECT_EQ (h, juce::roundToInt (19.5f * 1.6f));
    EXPECT_EQ (w, (int) std::ceil (lnf.getPopupMenuFont().getStringWidthFloat ("Oversampling")) + 32);
    EXPECT_GT (w, 32 + 60);
}
} // namespace
