/*
 * Tests JapaneseLineBreak::breakLines on Japanese, Latin and mixed text, measured with the
 * embedded typefaces. Most tests sweep or list widths and check three things at each one: every
 * line fits, joining the lines loses or adds nothing but spaces and newlines, and a rule about
 * which characters may start or end a line holds. It also checks isJapanese on single characters.
 * The last test runs ProfessionalWarning's layout, then sweeps the warning's Japanese part to
 * check that the final line is never one or two characters long.
 */
#include "EmbeddedFonts.h"
#include "editor/ProfessionalWarning.h"
#include "editor/look/JapaneseLineBreak.h"

#include <gtest/gtest.h>

namespace
{
// The literals below hold UTF-8 bytes, and fromUTF8 decodes them as such.
juce::String utf8 (const char* s) { return juce::String::fromUTF8 (s); }

juce::Font japaneseFont() { return juce::Font (embeddedJapaneseTypeface()).withHeight (15.0f); }

// Returns 0 for an empty array, so a result with no lines passes any width check.
float widestLine (const juce::StringArray& lines, const juce::Font& font)
{
    float w = 0.0f;
    for (const auto& l : lines)
        w = juce::jmax (w, font.getStringWidthFloat (l));
    return w;
}

// Break points may drop spaces, and the input may contain newlines, so content comparisons ignore
// both.
juce::String withoutSpaces (juce::String s) { return s.removeCharacters (" \n"); }
} // namespace

TEST (JapaneseLineBreak, JapaneseParagraphBreaksBetweenCharactersWithinWidth)
{
    const auto text = utf8 ("プラグインへの入力レベルを ±24 dB の範囲で調整します。公称入力レベルは +4 dBu = -18dBFS です。"
                            "信号レベルに応じてノブの色が変化します。リファレンスレベルは設定メニューで変更できます。");
    const auto font = japaneseFont();
    // Three widths from narrow to wide. Each must need more than one line for this paragraph.
    for (float width : { 80.0f, 150.0f, 276.0f })
    {
        const auto lines = JapaneseLineBreak::breakLines (text, font, width);
        EXPECT_GT (lines.size(), 1) << width;
        EXPECT_LE (widestLine (lines, font), width) << width;
        EXPECT_EQ (withoutSpaces (lines.joinIntoString ("")), withoutSpaces (text)) << "no character lost or added";
    }
}

TEST (JapaneseLineBreak, ClosingPunctuationNeverStartsAndOpeningNeverEndsALine)
{
    const auto text = utf8 ("処理モデルを切り替えます。Standard: 最低 CPU（ウェーブシェイパー）。Hybrid: 低 CPU（ニューラルネットワークブロック処理）。"
                            "「設定」メニューで変更できます、とします。");
    const auto font = japaneseFont();
    // Characters that may not begin a line, including the prolonged-sound mark. The list below
    // holds the opening brackets that may not end one.
    const auto closing = utf8 ("。、）」』ー");
    const auto opening = utf8 ("（「『");
    // Every width from narrow to wide puts the breaks at different characters.
    for (float width = 40.0f; width < 400.0f; width += 3.0f)
    {
        const auto lines = JapaneseLineBreak::breakLines (text, font, width);
        for (int i = 0; i < lines.size(); ++i)
        {
            // The first line is exempt from the closing rule, and the last line is exempt from the
            // opening rule.
            if (i > 0)
                EXPECT_FALSE (closing.containsChar (lines[i][0])) << width << " line " << lines[i];
            if (i + 1 < lines.size())
                EXPECT_FALSE (opening.containsChar (lines[i].getLastCharacter())) << width << " line " << lines[i];
        }
        EXPECT_LE (widestLine (lines, font), width);
    }
}

TEST (JapaneseLineBreak, LatinTextBreaksOnlyAtSpaces)
{
    const auto text = utf8 ("Adjusts the input level within ±24 dB. Knob color changes with signal level.");
    const auto font = juce::Font (embeddedPlayTypeface()).withHeight (13.0f);
    const auto lines = JapaneseLineBreak::breakLines (text, font, 120.0f);
    ASSERT_GT (lines.size(), 2);
    // Joining with single spaces recovers the text exactly. So each break replaces exactly one
    // space, and no break falls inside a word.
    EXPECT_EQ (lines.joinIntoString (" "), text);
    for (const auto& l : lines)
    {
        EXPECT_LE (font.getStringWidthFloat (l), 120.0f) << l;
        EXPECT_FALSE (l.startsWithChar (' ') || l.endsWithChar (' ')) << l;
    }
}

TEST (JapaneseLineBreak, HardBreaksAreKeptAndOverlongWordsAreSplit)
{
    const auto font = juce::Font (embeddedPlayTypeface()).withHeight (13.0f);
    // The blank line between the two newlines must survive as an empty line. The long word, wider
    // than 60, must be cut into at least two pieces.
    const auto lines = JapaneseLineBreak::breakLines ("Short\n\nSupercalifragilisticexpialidocious", font, 60.0f);
    ASSERT_GE (lines.size(), 4);
    EXPECT_EQ (lines[0], "Short");
    EXPECT_EQ (lines[1], "");
    // Spaces are removed before comparing so that hard breaks and word cuts leave only the
    // characters in order.
    EXPECT_EQ (lines.joinIntoString ("").removeCharacters (" "), "ShortSupercalifragilisticexpialidocious");
    EXPECT_LE (widestLine (lines, font), 60.0f);
}

TEST (JapaneseLineBreak, ClassifiesCharacters)
{
    EXPECT_TRUE (JapaneseLineBreak::isJapanese (utf8 ("あ")[0]));
    EXPECT_TRUE (JapaneseLineBreak::isJapanese (utf8 ("漢")[0]));
    // A full-width bracket counts as Japanese, while ± does not.
    EXPECT_TRUE (JapaneseLineBreak::isJapanese (utf8 ("（")[0]));
    EXPECT_FALSE (JapaneseLineBreak::isJapanese ('A'));
    EXPECT_FALSE (JapaneseLineBreak::isJapanese (utf8 ("±")[0]));
}

// A last line of one or two characters ("す。") reads as a stray; the lines above give it company
// where the width allows.
TEST (JapaneseLineBreak, NoParagraphEndsOnAStrayOfOneOrTwoCharacters)
{
    const auto warning = ProfessionalWarning::message();
    const auto font = juce::Font (embeddedJapaneseTypeface()).withHeight (14.0f);
    // The Japanese part is everything after the last newline of the message.
    const auto japanese = warning.fromLastOccurrenceOf ("\n", false, false);
    ASSERT_TRUE (JapaneseLineBreak::isJapanese (japanese[0]));

    // The warning as the editor shows it at 100 %, then a sweep of widths over its Japanese part.
    const auto atHundred = ProfessionalWarning::layoutLines (font, 420.0f);
    ASSERT_GE (atHundred.size(), 3);
    EXPECT_GT (withoutSpaces (atHundred[atHundred.size() - 1]).length(), 2) << atHundred.joinIntoString ("|");

    // A step of 7 moves break points across the paragraph while keeping the sweep short.
    for (float width = 120.0f; width < 420.0f; width += 7.0f)
    {
        const auto lines = JapaneseLineBreak::breakLines (japanese, font, width);
        ASSERT_GE (lines.size(), 2) << width;
        // More than two non-space characters must remain on the final line at every width.
        EXPECT_GT (withoutSpaces (lines[lines.size() - 1]).length(), 2) << width << ": " << lines.joinIntoString ("|");
        EXPECT_LE (widestLine (lines, font), width);
        EXPECT_EQ (withoutSpaces (lines.joinIntoString ("")), withoutSpaces (japanese)) << width;
    }
}
