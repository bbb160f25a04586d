#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Lines of text drawn as given, each centred, never re-wrapped: the message of an alert box whose
// own layout would break the lines differently.
class CentredLines : public juce::Component
{
public:
    // Without a colour the lines take the look-and-feel's alert text colour.
    CentredLines (juce::StringArray lines, juce::Font font, int width, std::optional<juce::Colour> colour = {});

    // The width of the widest line.
    static float widestLine (const juce::StringArray& lines, const juce::Font& font);

    void paint (juce::Graphics& g) override;

private:
    juce::StringArray lines;
    juce::Font font;
    std::optional<juce::Colour> colour;
};
