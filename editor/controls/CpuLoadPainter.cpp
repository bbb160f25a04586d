#include "CpuLoadPainter.h"

#include "../look/EmbeddedTypefaces.h"
#include "../look/LevelColours.h"

#include <cmath>

void paintCpuLoad (juce::Graphics& g, float w, float h, float load)
{
    if (w <= 0.0f || h <= 0.0f)
        return;

    if (std::isnan (load))
        load = 0.0f;

    const float p = juce::jlimit (0.0f, 1.0f, load);
    const auto colour = levelToColour (p * 36.0f - 36.0f);
    const float barWidth = juce::jlimit (4.0f, 8.0f, 0.14f * w);

    // Limited before the conversion: a stalled block can report loads far beyond 999 %.
    const int percent = (int) juce::jlimit (0.0f, 999.0f, load * 100.0f);
    g.setColour (colour);
    g.setFont (EmbeddedTypefaces::latinFont (0.6f * h));
    g.drawText (juce::String (percent) + "%", juce::Rectangle<int> (0, 0, (int) (w - barWidth - 3.0f), (int) h),
                juce::Justification::centredRight, false);

    g.setColour (juce::Colour (0x20ffffff));
    g.fillRoundedRectangle (w - barWidth, 2.0f, barWidth, h - 4.0f, 2.0f);

    // Grows from the bottom; under half a pixel it would only smear the track.
    const float filled = (h - 4.0f) * p;
    if (filled > 0.5f)
    {
        g.setColour (colour);
        g.fillRoundedRectangle (w - barWidth, h - 2.0f - filled, barWidth, filled, 2.0f);
    }
}
