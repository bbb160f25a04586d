#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

/** The help bubble: which text it shows, when it shows, how big it is and how it is drawn. The
    editor keeps the text and bounds in a label; the measuring and the drawing here lay the text
    out the same way, with Japanese broken between characters, so the text always fits. */
namespace HelpBubble
{
using KnobTexts = std::unordered_map<juce::Slider*, juce::String>;
using ComponentTexts = std::unordered_map<juce::Component*, juce::String>;

struct Fonts
{
    juce::Font latin, japanese;
};

/** Play at 13 units for the English paragraph, the Japanese face at 15 units for the Japanese
    one; a missing typeface gives the default font at the same height. */
Fonts fontsFor (const juce::Typeface::Ptr& latin, const juce::Typeface::Ptr& japanese, float unit);

/** Whole-pixel margins and width for a design unit: outer margin (shadow room), inner margins
    around the text, the bubble panel's width, and the resulting text width. */
struct Metrics
{
    int outer, innerX, innerY, panelWidth;
    int textWidth() const noexcept { return panelWidth - 2 * innerX; }
    int bubbleWidth() const noexcept { return panelWidth + 2 * outer; }
};
Metrics metricsFor (float unit);

/** The text laid out at the text width: the first paragraph in the Latin font, the rest in the
    Japanese font, each paragraph broken into lines that fit. */
juce::TextLayout layoutText (const juce::String& text, const Fonts& fonts, float width, juce::Colour colour);

/** The label bounds for a text: centred in the editor, its top `outer` pixels above anchorY. */
juce::Rectangle<int> boundsFor (const juce::String& text, int editorWidth, int anchorY, const Fonts& fonts);

/** Draws the bubble whose label has the given bounds. shadowCache keeps the shadow image between
    paints and is re-rendered only when the bubble's size changes. */
void paint (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text, float alpha, float unit,
            const Fonts& fonts, juce::Image& shadowCache);

/** The text under the mouse while help mode is on: a hovered knob's text wins over the other
    component under the mouse. Null when there is none. */
const juce::String* findText (bool helpMode, juce::Slider* knob, juce::Component* target,
                              const KnobTexts& knobTexts, const ComponentTexts& componentTexts);

/** One timer tick of the bubble's timing: it shows from the 16th consecutive tick with a text
    (about half a second) and fades in and out over six ticks. Returns whether it is shown. */
bool advance (int& hoverTicks, float& alpha, bool textFound) noexcept;
} // namespace HelpBubble
