#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The frame that the editor's display panels share: a soft drop shadow, cached per component
    size, under a dark rounded panel inset by 18 pixels. */
class OverlayFrame
{
public:
    static constexpr float inset = 18.0f;
    static constexpr float cornerSize = 6.0f;

    /** Draws shadow and panel for a component of the given size, then translates the graphics to
        the panel's top-left corner. Returns the panel's size. */
    juce::Point<float> paint (juce::Graphics& g, int width, int height);

    const juce::Image& getShadowImage() const noexcept { return shadowImage; }

    /** A centred caption (or label) in one of the panels' muted text colours. */
    static void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                          juce::Colour colour, float fontHeight);
    static void drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box);

private:
    juce::DropShadow shadow { juce::Colours::black.withAlpha ((juce::uint8) 76), 12, { 0, 6 } };
    juce::Image shadowImage;
};
