#pragma once

#include <juce_graphics/juce_graphics.h>

// The two typefaces built into the plug-in. Every text of the window is drawn with one of them,
// so no glyph depends on the fonts a machine happens to have; symbols they lack are drawn as
// paths (Symbols.h).
namespace EmbeddedTypefaces
{
// Play: Latin text, digits and the minus sign.
juce::Typeface::Ptr latin();
// IBM Plex Sans JP: Japanese text, and Latin text mixed with it (JUCE 7 has no glyph fallback).
juce::Typeface::Ptr japanese();

// Play at this height (the whole ascent plus descent, as juce::Font measures it).
juce::Font latinFont (float height);

// True when typeface is one of the two above.
bool isEmbedded (const juce::Typeface* typeface) noexcept;
} // namespace EmbeddedTypefaces
