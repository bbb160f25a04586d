#include "JapaneseLineBreak.h"

#include <vector>

namespace JapaneseLineBreak
{
bool isJapanese (juce::juce_wchar c) noexcept
{
    return (c >= 0x3000 && c <= 0x30ff)     // CJK punctuation, hiragana, katakana
        || (c >= 0x3400 && c <= 0x4dbf)     // CJK extension A
        || (c >= 0x4e00 && c <= 0x9fff)     // CJK unified ideographs
        || (c >= 0xf900 && c <= 0xfaff)     // compatibility ideographs
        || (c >= 0xff00 && c <= 0xffef);    // full-width and half-width forms
}

bool mustNotStartLine (juce::juce_wchar c) noexcept
{
    static const juce::String closing = juce::String::fromUTF8 (
        "\xe3\x80\x82\xe3\x80\x81\xef\xbc\x8c\xef\xbc\x8e\xe3\x83\xbb\xef\xbc\x9a\xef\xbc\x9b\xef\xbc\x81\xef\xbc\x9f"
        "\xef\xbc\x89\xe3\x80\x8d\xe3\x80\x8f\xe3\x80\x91\xe3\x80\x89\xe3\x80\x8b\xe3\x80\x95\xef\xbc\xbd\xef\xbd\x9d"
        "\xe3\x83\xbc\xe3\x81\x81\xe3\x81\x83\xe3\x81\x85\xe3\x81\x87\xe3\x81\x89\xe3\x81\xa3\xe3\x82\x83\xe3\x82\x85"
        "\xe3\x82\x87\xe3\x82\xa1\xe3\x82\xa3\xe3\x82\xa5\xe3\x82\xa7\xe3\x82\xa9\xe3\x83\x83\xe3\x83\xa3\xe3\x83\xa5"
        "\xe3\x83\xa7\xe3\x80\x85"
        ")]},.:;!?%");
    return closing.containsChar (c);
}

bool mustNotEndLine (juce::juce_wchar c) noexcept
{
    static const juce::String opening = juce::String::fromUTF8 (
        "\xef\xbc\x88\xe3\x80\x8c\xe3\x80\x8e\xe3\x80\x90\xe3\x80\x88\xe3\x80\x8a\xe3\x80\x94\xef\xbc\xbb\xef\xbd\x9b"
        "([{");
    return opening.containsChar (c);
}

namespace
{
bool isSpace (juce::juce_wchar c) noexcept { return c == ' ' || c == '\t'; }

// A line may end between before and after: at a space, or next to Japanese text unless the
// punctuation rules forbid it.
bool canBreakBetween (juce::juce_wchar before, juce::juce_wchar after) noexcept
{
    if (isSpace (after) || isSpace (before))
        return isSpace (after);
    if (! (isJapanese (before) || isJapanese (after)))
        return false;
    return ! mustNotStartLine (after) && ! mustNotEndLine (before);
}

float widthOf (const juce::String& paragraph, int start, int end, const juce::Font& font)
{
    return font.getStringWidthFloat (paragraph.substring (start, end).trimEnd());
}

// The index of the first character of every line of the paragraph at this width.
std::vector<int> lineStarts (const juce::String& paragraph, const juce::Array<juce::juce_wchar>& chars,
                             const juce::Font& font, float maxWidth)
{
    std::vector<int> starts;
    int start = 0;
    while (start < chars.size())
    {
        starts.push_back (start);
        int lastBreak = -1; // index of the first character of the next line
        int end = start + 1;
        for (; end <= chars.size(); ++end)
        {
            if (widthOf (paragraph, start, end, font) > maxWidth)
                break;
            if (end < chars.size() && canBreakBetween (chars[end - 1], chars[end]))
                lastBreak = end;
        }

        if (end > chars.size())
            break;

        // Overflow at character end - 1: break at the last opportunity, or inside the word.
        start = lastBreak > start ? lastBreak : juce::jmax (start + 1, end - 1);
        while (start < chars.size() && isSpace (chars[start]))
            ++start;
    }
    return starts;
}

// Fewer characters than this on the last line of a paragraph read as a stray ("す。").
constexpr int shortestLastLine = 3;

int visibleLength (const juce::String& line) { return line.removeCharacters (" \t").length(); }

void breakParagraph (const juce::String& paragraph, const juce::Font& font, float maxWidth, juce::StringArray& lines)
{
    // Random access by character index; the paragraph itself is UTF-8.
    const auto chars = juce::Array<juce::juce_wchar> (paragraph.toUTF32().getAddress(), paragraph.length());
    auto starts = lineStarts (paragraph, chars, font, maxWidth);

    // A stray last line: break the last two lines again, narrower, so that the second one takes
    // more of the first, as long as they stay two lines.
    const auto count = starts.size();
    if (count >= 2 && visibleLength (paragraph.substring (starts.back())) < shortestLastLine)
    {
        const int tailStart = starts[count - 2];
        const auto tail = paragraph.substring (tailStart);
        const auto tailChars = juce::Array<juce::juce_wchar> (tail.toUTF32().getAddress(), tail.length());
        for (float width = maxWidth - 1.0f; width > maxWidth * 0.5f; width -= 1.0f)
        {
            const auto tailStarts = lineStarts (tail, tailChars, font, width);
            if (tailStarts.size() != 2)
                break;
            if (visibleLength (tail.substring (tailStarts.back())) >= shortestLastLine)
            {
                starts.back() = tailStart + tailStarts.back();
                break;
            }
        }
    }

    for (size_t i = 0; i < starts.size(); ++i)
    {
        const int end = i + 1 < starts.size() ? starts[i + 1] : chars.size();
        lines.add (paragraph.substring (starts[i], end).trimEnd());
    }
}
} // namespace

juce::StringArray breakLines (const juce::String& text, const juce::Font& font, float maxWidth)
{
    juce::StringArray lines;
    juce::StringArray paragraphs;
    paragraphs.addTokens (text, "\n", {});
    for (const auto& paragraph : paragraphs)
    {
        if (paragraph.trim().isEmpty())
            lines.add ({});
        else
            breakParagraph (paragraph, font, maxWidth, lines);
    }
    return lines;
}
} // namespace JapaneseLineBreak
