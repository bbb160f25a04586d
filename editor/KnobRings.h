#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The coloured rings the editor draws around its knobs, over the children: a dark track over the
// whole rotary range, value arcs coloured along the meter scale, bipolar rings for trims and
// shelves, and short markers. Angles come from each knob's rotary parameters; positions are in
// the coordinates of the graphics context (the editor's), given by the knob's area there.
class KnobRings
{
public:
    KnobRings (juce::Graphics& g, float unit);

    // The knob's centre and ring radius, for a knob whose bounds in the editor are knobArea.
    struct Geometry
    {
        float cx, cy, radius, start, end;
        float angleAt (float proportion) const noexcept { return start + proportion * (end - start); }
    };
    static Geometry geometry (const juce::Slider& knob, juce::Rectangle<int> knobArea, float unit);

    // Linear value proportion, without the slider's skew.
    static float proportion (const juce::Slider& knob);
    // Greyed, darker colour of a visually disabled knob.
    static juce::Colour dim (juce::Colour colour);

    void drawTrack (const Geometry&);
    void drawMarker (const Geometry&, float angle, juce::Colour colour);
    void drawPointerMarker (const Geometry&, float angle, bool enabled);
    // An arc in the glow, core and body strokes; the glow left out when dimmed.
    void drawStyledArc (const Geometry&, float from, float to, juce::Colour colour, bool withGlow);

    // Value arc from the start to p, coloured by position along the meter scale.
    void drawLevelArc (const juce::Slider& knob, const Geometry&, float p);
    // Ring from the centre of the range to the value, in colour.
    void drawBipolarRing (const juce::Slider& knob, const Geometry&, juce::Colour colour);

private:
    void strokeArc (const Geometry&, float from, float to, juce::Colour colour, const juce::PathStrokeType& stroke);
    void drawArcRun (const Geometry&, int from, int to, juce::Colour colour, bool dimmed);

    juce::Graphics& g;
    juce::PathStrokeType thin, thick, glow;
};
