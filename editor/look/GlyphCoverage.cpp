#include "GlyphCoverage.h"

namespace GlyphCoverage
{
namespace
{
// A code point no font maps (the last of the private-use planes, a non-character): FreeType
// answers it with .notdef.
constexpr juce::juce_wchar unmapped = 0x10ffff;

// Outlines are asked for by glyph number, which is the character itself on Linux but the font's
// glyph index on Windows: the typeface maps the character first.
juce::String outlineOf (juce::Typeface& typeface, juce::juce_wchar character)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (character), glyphs, offsets);
    juce::Path outline;
    if (glyphs.isEmpty() || ! typeface.getOutlineForGlyph (glyphs.getFirst(), outline))
        return {};
    return outline.toString();
}
} // namespace

bool hasGlyph (juce::Typeface& typeface, juce::juce_wchar character)
{
    if (juce::CharacterFunctions::isWhitespace (character))
        return true;
    const auto outline = outlineOf (typeface, character);
    return outline.isNotEmpty() && outline != outlineOf (typeface, unmapped);
}

juce::String missingCharacters (juce::Typeface& typeface, const juce::String& text)
{
    juce::String missing;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (! hasGlyph (typeface, c) && ! missing.containsChar (c))
            missing += juce::String::charToString (c);
    }
    return missing;
}
} // namespace GlyphCoverage
