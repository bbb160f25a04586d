/*
 * Two accessors, each building a typeface from embedded font data once in a function-local static
 * and returning that same typeface pointer on every later call.
 */
#pragma once

#include <BinaryData.h>
#include <juce_graphics/juce_graphics.h>

// The two embedded typefaces the editor draws its text with.
inline juce::Typeface::Ptr embeddedPlayTypeface()
{
    static auto t = juce::Typeface::createSystemTypefaceFor (BinaryData::PlayRegular_ttf, (size_t) BinaryData::PlayRegular_ttfSize);
    return t;
}

inline juce::Typeface::Ptr embeddedJapaneseTypeface()
{
    static auto t = juce::Typeface::createSystemTypefaceFor (BinaryData::IBMPlexSansJPRegular_ttf,
                                                             (size_t) BinaryData::IBMPlexSansJPRegular_ttfSize);
    return t;
}
