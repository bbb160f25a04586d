/*
 * A component that draws each given line centred in its own row, one font height tall. Its height
 * is fixed at construction to fit all the lines, and widestLine lets a caller choose a width
 * before constructing it.
 */
#include "CentredLines.h"

CentredLines::CentredLines (juce::StringArray textLines, juce::Font lineFont, int width, std::optional<juce::Colour> textColour)
    : lines (std::move (textLines)), font (std::move (lineFont)), colour (textColour)
{
    // The height is line count times font height, rounded up: three lines at 15.5 give 47, and no
    // lines give zero.
    setSize (width, (int) std::ceil ((float) lines.size() * font.getHeight()));
}

float CentredLines::widestLine (const juce::StringArray& lines, const juce::Font& font)
{
    float widest = 0.0f;
    for (const auto& line : lines)
        widest = juce::jmax (widest, font.getStringWidthFloat (line));
    return widest;
}

void CentredLines::paint (juce::Graphics& g)
{
    g.setFont (font);
    // Without a given colour, the colour is looked up at each paint, so a later setColour on the
    // window takes effect.
    g.setColour (colour.value_or (findColour (juce::AlertWindow::textColourId)));
    const float h = font.getHeight();
    for (int i = 0; i < lines.size(); ++i)
        g.drawText (lines[i], juce::Rectangle<float> (0.0f, (float) i * h, (float) getWidth(), h),
                    juce::Justification::centred, false);
}
