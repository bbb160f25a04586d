#include "editor/look/CustomLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
// Pixels of the item image that differ clearly from the menu background.
int inkPixels (const juce::Image& image)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                ++count;
    return count;
}

// Drawn by the look-and-feel, or (reference) as plain text in the given font.
juce::Image drawItem (CustomLookAndFeel& look, const juce::String& text, const juce::Font* reference)
{
    juce::Image image (juce::Image::ARGB, 240, 24, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    if (reference != nullptr)
    {
        g.setColour (juce::Colours::white);
        g.setFont (*reference);
        g.drawText (text, juce::Rectangle<int> (10, 0, 220, 24), juce::Justification::centredLeft, true);
    }
    else
    {
        look.drawPopupMenuItem (g, { 0, 0, 240, 24 }, false, true, false, false, false, text, {}, nullptr, nullptr);
    }
    return image;
}
} // namespace

// A Japanese preset name in the preset box's popup is measured and drawn in the Japanese face.
TEST (PopupMenuJapanese, ItemsWithJapaneseUseTheJapaneseFace)
{
    CustomLookAndFeel look;
    ASSERT_NE (look.getJapaneseTypeface(), nullptr);
    const auto name = juce::String::fromUTF8 ("温かいボーカル");
    const auto menuFont = look.getPopupMenuFont();
    const auto japaneseFont = japaneseFontMatching (look.getJapaneseTypeface(), menuFont);
    EXPECT_FLOAT_EQ (japaneseFont.getHeightInPoints(), menuFont.getHeightInPoints());
    EXPECT_GT (japaneseFont.getHeight(), menuFont.getHeight() * 1.1f) << "Plex's ascent and descent are far larger";

    int width = 0, height = 0;
    look.getIdealPopupMenuItemSize (name, false, 24, width, height);
    EXPECT_EQ (width, (int) std::ceil (japaneseFont.getStringWidthFloat (name)) + 32);

    const auto drawn = drawItem (look, name, nullptr);
    const auto expected = drawItem (look, name, &japaneseFont);
    EXPECT_GT (inkPixels (expected), 100);
    EXPECT_EQ (inkPixels (drawn), inkPixels (expected));

    // Latin names keep the menu's own font.
    look.getIdealPopupMenuItemSize ("Warm Vocal", false, 24, width, height);
    EXPECT_EQ (width, (int) std::ceil (look.getPopupMenuFont().getStringWidthFloat ("Warm Vocal")) + 32);
}
