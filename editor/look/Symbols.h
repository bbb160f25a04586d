#pragma once

#include <juce_graphics/juce_graphics.h>

// The small symbols of the panels (section arrows, radio dots, scroll arrows), drawn as paths: the
// embedded typefaces lack them and a machine's default font may too.
namespace Symbols
{
enum class Shape
{
    arrowRight,
    arrowLeft,
    arrowUp,
    arrowDown,
    dot,  // a chosen row
    ring  // a row not chosen
};

// The shape's outline, sized as a glyph of text of this height would be, placed in box with this
// justification (horizontally; always centred vertically).
juce::Path outline (Shape shape, juce::Rectangle<float> box, float textHeight, juce::Justification justification);

// Fills the shape (strokes the ring) in the current colour.
void draw (juce::Graphics& g, Shape shape, juce::Rectangle<float> box, float textHeight, juce::Justification justification);
} // namespace Symbols
