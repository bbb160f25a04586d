/*
 * Checks the help texts and the bubble that shows them. The table from helpTextTable must hold an
 * entry for each id in knobIds and componentIds, each an English paragraph and a Japanese
 * paragraph split by a blank line. HelpBubble's free functions are tested one by one with the
 * embedded fonts: metricsFor and fontsFor scale with the design unit, layoutText and boundsFor
 * size the text and the bubble, paint draws it, findText picks the text for what is under the
 * mouse, and advance runs the show and fade timing one tick at a time.
 */
#include "EmbeddedFonts.h"
#include "editor/look/JapaneseLineBreak.h"
#include "editor/overlays/HelpBubble.h"
#include "editor/overlays/HelpTexts.h"

#include <gtest/gtest.h>

namespace
{
const char* const knobIds[] { "inputTrim", "tubeDrive", "transTolerance", "analogExpansion", "hysteresis", "hysteresisBloom",
                              "lpfResonance", "hpfResonance", "analogClipChar", "analogClipTone", "analogClipCeil",
                              "clipSymmetry", "dryWet", "outputTrim", "amplitudeLfo", "lowShelfGain", "highShelfGain" };

const char* const componentIds[] { "compensateGain", "unityMode", "loudnessMatch", "clipPostOutput", "deltaMonitor", "hystSubLPF",
                                   "oversample", "rmsMeter", "peakMeter", "eqResponse", "clipCharOverlay", "undo", "redo",
                                   "presetSave", "presetLoad", "factoryPreset", "presetAB", "presetCopy", "modelMode",
                                   "masterBypass", "bypassLinked", "invertPolarity", "settings", "helpToggle", "home",
                                   "lowShelfPreTrans", "highShelfPreTrans", "hpfTight", "transPattern", "clipperPos",
                                   "analogExpansionMS", "lpfScale" };

bool hasJapanese (const juce::String& s)
{
    // Walks code points until the terminator and returns true on the first one JapaneseLineBreak
    // counts as Japanese.
    for (auto p = s.getCharPointer(); ! p.isEmpty(); ++p)
        if (JapaneseLineBreak::isJapanese (*p))
            return true;
    return false;
}

HelpBubble::Fonts fontsAt (float unit) { return HelpBubble::fontsFor (embeddedPlayTypeface(), embeddedJapaneseTypeface(), unit); }
} // namespace

TEST (HelpTexts, EveryControlHasAnEnglishAndAJapaneseParagraph)
{
    const auto table = helpTextTable();
    // Both counts are 49 and every id is looked up below, so with distinct ids the table has no
    // entries beyond these.
    EXPECT_EQ (table.size(), 49u);
    EXPECT_EQ (std::size (knobIds) + std::size (componentIds), 49u);

    auto check = [&table] (const char* id) {
        const auto it = table.find (id);
        ASSERT_NE (it, table.end()) << id;
        const auto& text = it->second;
        // A split above zero requires a non-empty English part before the first blank line; the
        // Japanese part starts after the two newlines.
        const int split = text.indexOf ("\n\n");
        ASSERT_GT (split, 0) << id;
        const auto english = text.substring (0, split), japanese = text.substring (split + 2);
        // Neither paragraph may contain another line break.
        EXPECT_FALSE (english.containsChar ('\n') || japanese.containsChar ('\n')) << id;
        EXPECT_FALSE (hasJapanese (english)) << id;
        EXPECT_TRUE (hasJapanese (japanese)) << id;
        EXPECT_GT (english.length(), 20) << id;
        EXPECT_TRUE (english.endsWithChar ('.')) << id;
    };
    for (auto* id : knobIds)
        check (id);
    for (auto* id : componentIds)
        check (id);
}

// Every text at every window scale: no laid-out line is wider than the text area, and the
// measured bubble is tall enough for the text drawn in it.
TEST (HelpBubble, EveryTextFitsItsBubbleAtEveryScale)
{
    for (float scale : { 0.75f, 1.0f, 1.5f })
    {
        // 1078 is the reference width and unit is width / 1078, so at scale 1.5 the width is 1617
        // and the unit 1.5.
        const int editorWidth = juce::roundToInt (1078.0f * scale);
        const float unit = (float) editorWidth / 1078.0f;
        const auto fonts = fontsAt (unit);
        const auto m = HelpBubble::metricsFor (unit);
        for (const auto& [id, text] : helpTextTable())
        {
            // Laid out at exactly the text width; each line's right edge may pass it by at most
            // 0.01 for float rounding.
            const auto layout = HelpBubble::layoutText (text, fonts, (float) m.textWidth(), juce::Colours::white);
            ASSERT_GT (layout.getNumLines(), 2) << id;
            for (int i = 0; i < layout.getNumLines(); ++i)
                ASSERT_LE (layout.getLine (i).getLineBoundsX().getEnd(), (float) m.textWidth() + 0.01f)
                    << id << " line " << i << " at " << scale;

            const auto bounds = HelpBubble::boundsFor (text, editorWidth, 100, fonts);
            // The bubble's width is the panel plus the outer margin on both sides, whatever the
            // text.
            EXPECT_EQ (bounds.getWidth(), m.panelWidth + 2 * m.outer);
            const auto textArea = bounds.reduced (m.outer + m.innerX, m.outer + m.innerY);
            ASSERT_GE ((float) textArea.getHeight(), layout.getHeight()) << id << " at " << scale;
            // The text area is at least as tall as the laid-out text and less than a pixel taller,
            // so the height is the text height rounded up.
            EXPECT_LT ((float) textArea.getHeight(), layout.getHeight() + 1.0f) << id;
        }
    }
}

// What the drawing puts on screen stays inside the panel: no text spills past its edges.
TEST (HelpBubble, DrawnTextStaysInsideThePanel)
{
    const auto table = helpTextTable();
    for (const char* id : { "lpfScale", "modelMode", "highShelfGain" })
    {
        const float unit = 1.0f;
        const auto fonts = fontsAt (unit);
        // Moved to the origin so the image, which starts at 0,0, covers the whole bubble.
        const auto bounds = HelpBubble::boundsFor (table.at (id), 1078, 40, fonts).withZeroOrigin();
        const auto m = HelpBubble::metricsFor (unit);
        juce::Image image (juce::Image::ARGB, bounds.getWidth(), bounds.getHeight(), true);
        juce::Image shadow;
        {
            juce::Graphics g (image);
            HelpBubble::paint (g, bounds, table.at (id), 1.0f, unit, fonts, shadow);
        }
        const auto panel = bounds.reduced (m.outer);
        const auto textArea = panel.reduced (m.innerX, m.innerY);
        int brightOutside = 0, brightInside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Nearly opaque pixels with brightness above 0.6 count as text; they may lie one
                // pixel outside the text area for antialiasing, and more than 200 of them prove
                // the text was drawn.
                const bool bright = c.getAlpha() > 200 && c.getBrightness() > 0.6f;
                if (bright && ! textArea.expanded (1).contains (x, y))
                    ++brightOutside;
                brightInside += bright ? 1 : 0;
            }
        EXPECT_EQ (brightOutside, 0) << id;
        EXPECT_GT (brightInside, 200) << id << ": the text was drawn";
    }
}

TEST (HelpBubble, AKnobWinsOverTheComponentUnderTheMouse)
{
    juce::Slider knob, otherKnob;
    juce::TextButton button;
    const HelpBubble::KnobTexts knobs { { &knob, "knob" } };
    const HelpBubble::ComponentTexts components { { &button, "button" } };

    // A knob with a text wins over the component; with no knob the component's text is used; a
    // knob with no entry gives nullptr even though the button has one; and false as the first
    // argument gives nullptr.
    EXPECT_EQ (*HelpBubble::findText (true, &knob, &button, knobs, components), "knob");
    EXPECT_EQ (*HelpBubble::findText (true, nullptr, &button, knobs, components), "button");
    EXPECT_EQ (HelpBubble::findText (true, &otherKnob, &button, knobs, components), nullptr);
    EXPECT_EQ (HelpBubble::findText (false, &knob, &button, knobs, components), nullptr);
    EXPECT_EQ (HelpBubble::findText (true, nullptr, nullptr, knobs, components), nullptr);
}

TEST (HelpBubble, ShowsFromTheSixteenthTickAndFadesInSixSteps)
{
    struct
    {
        int hoverTicks = 0;
        float alpha = 0.0f;
        bool tick (bool found) { return HelpBubble::advance (hoverTicks, alpha, found); }
    } t;
    // Fifteen ticks of hovering show nothing; the sixteenth shows the bubble at alpha 1/6, and
    // each later tick adds 1/6 up to 1.
    for (int tick = 1; tick <= 15; ++tick)
        ASSERT_FALSE (t.tick (true)) << tick;
    EXPECT_TRUE (t.tick (true));
    EXPECT_NEAR (t.alpha, 1.0f / 6.0f, 1e-6f);
    for (int tick = 0; tick < 10; ++tick)
        EXPECT_TRUE (t.tick (true)) << "a text found without a gap keeps the bubble, whichever control gives it";
    EXPECT_EQ (t.alpha, 1.0f);

    // A tick with nothing found hides the bubble, resets the count to 0 and lowers alpha by 1/6.
    EXPECT_FALSE (t.tick (false));
    EXPECT_EQ (t.hoverTicks, 0);
    EXPECT_NEAR (t.alpha, 5.0f / 6.0f, 1e-6f);
    // Found again after a gap, the count starts over, so the bubble stays hidden while alpha keeps
    // falling to 0.
    EXPECT_FALSE (t.tick (true)) << "after a gap the count starts again";
    for (int tick = 0; tick < 10; ++tick)
        t.tick (false);
    EXPECT_EQ (t.alpha, 0.0f);
}

TEST (HelpBubble, EnglishGoesInTheLatinFontAndJapaneseInTheJapaneseFont)
{
    const auto fonts = fontsAt (1.0f);
    auto fontsUsed = [&fonts] (const juce::String& text) {
        juce::StringArray names;
        const auto layout = HelpBubble::layoutText (text, fonts, 276.0f, juce::Colours::white);
        for (int i = 0; i < layout.getNumLines(); ++i)
            for (auto* run : layout.getLine (i).runs)
                if (! run->glyphs.isEmpty())
                    names.addIfNotAlreadyThere (run->font.getTypefaceName() + " " + juce::String (run->font.getHeight()));
        return names;
    };
    // At unit 1 the Latin font is 13 high and the Japanese font 15; the names include the height,
    // so a wrong size also fails.
    const auto latin = fonts.latin.getTypefaceName() + " 13", japanese = fonts.japanese.getTypefaceName() + " 15";
    EXPECT_EQ (fontsUsed ("A text without a line break stays in one font."), juce::StringArray { latin });
    // English then Japanese use exactly the two fonts, each for its own script.
    EXPECT_EQ (fontsUsed (juce::String::fromUTF8 ("English first.\n\n日本語の説明です。")), (juce::StringArray { latin, japanese }));
}
