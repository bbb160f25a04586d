#pragma once

#include <juce_graphics/juce_graphics.h>

// Whether a typeface really has a character. JUCE 7 asks FreeType for every character and, for
// one the face lacks, gets the face's .notdef glyph: empty in some faces, a box in others (as in
// Liberation Sans). Either way the character's outline is then the .notdef outline.
namespace GlyphCoverage
{
bool hasGlyph (juce::Typeface& typeface, juce::juce_wchar character);

// The characters of text that typeface lacks (white space never counts as lacking).
juce::String missingCharacters (juce::Typeface& typeface, const juce::String& text);
} // namespace GlyphCoverage
