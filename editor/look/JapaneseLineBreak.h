#pragma once

#include <juce_graphics/juce_graphics.h>

/** Line breaking for mixed Japanese and Latin text. JUCE's text layout wraps only at white space,
    so a Japanese sentence, which has none, would run past any width. These functions break
    between Japanese characters (keeping closing punctuation off the start of a line and opening
    brackets off its end) and at spaces in Latin text. Every "\n" in the text is kept as a hard
    break. */
namespace JapaneseLineBreak
{
/** True for kana, kanji, CJK punctuation and full-width forms. */
bool isJapanese (juce::juce_wchar c) noexcept;

/** Characters that must not start a line (closing brackets, 。、, small kana, the long vowel mark). */
bool mustNotStartLine (juce::juce_wchar c) noexcept;

/** Characters that must not end a line (opening brackets). */
bool mustNotEndLine (juce::juce_wchar c) noexcept;

/** The text broken into lines no wider than maxWidth in the given font. A word that is wider than
    maxWidth on its own is split between characters, so no line ever exceeds the width. Spaces at
    a break are dropped. A paragraph does not end on a line of one or two characters when its last
    two lines can be broken, narrower, into two lines that avoid it. */
juce::StringArray breakLines (const juce::String& text, const juce::Font& font, float maxWidth);
} // namespace JapaneseLineBreak
