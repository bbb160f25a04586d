#include "LevelColours.h"

#include "Palette.h"

#include <cmath>

juce::Colour levelToColour (float decibels)
{
    // NaN would fall through every band; treat it as silence, like any level at the floor.
    const float x = std::isnan (decibels) ? -36.0f : juce::jlimit (-36.0f, 3.0f, decibels);

    juce::Colour from, to;
    float t;

    if (x < -12.0f)
    {
        from = Palette::accent;
        to = Palette::levelMid;
        t = (x + 36.0f) / 24.0f;
    }
    else if (x < -6.0f)
    {
        from = Palette::levelMid;
        to = Palette::levelHigh;
        t = (x + 12.0f) / 6.0f;
    }
    else
    {
        from = Palette::levelHigh;
        to = Palette::levelClip;
        t = (x + 6.0f) / 6.0f; // up to 1.5 at +3 dB, which interpolatedWith takes as "all the way"
    }

    // t^2.5 keeps each band near its first colour over most of its width, so the colour turns late.
    return from.interpolatedWith (to, std::sqrt (t) * t * t);
}

juce::Colour levelProportionToColour (float proportion)
{
    return levelToColour (juce::jlimit (0.0f, 1.0f, proportion) * 36.0f - 36.0f);
}
