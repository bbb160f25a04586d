#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The vector symbols of the editor's text-less buttons. Each is a thin stroked path inside a
// square of 14 design units centred on its button; it follows the editor's scale, not the button's size.
enum class ButtonIcon
{
    power,
    polarity,
    undo,
    redo,
    save,
    load,
    home,
    settings
};

// The icon's path inside its square (x, y, side, side).
juce::Path createIconPath (ButtonIcon icon, juce::Rectangle<float> square);

// Appends a six-tooth gear outline with a small centre ring to path.
void createGearPath (juce::Path& path, juce::Rectangle<float> area);

// Palette::text; white for power and polarity while their button is on; alpha 0.3 when the
// button is visually disabled.
juce::Colour iconColour (const juce::Button& button, ButtonIcon icon);

// Strokes button's icon in the parent's coordinates (the editor's, where it is painted over the
// children). Draws nothing when the button's bounds miss clip. unit = editor width / 1078.
void drawButtonIcon (juce::Graphics& g, const juce::Button& button, ButtonIcon icon,
                     juce::Rectangle<int> clip, float unit);
