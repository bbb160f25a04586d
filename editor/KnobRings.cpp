/*
 * Draws knob rings onto one graphics context, with stroke widths fixed at construction from the
 * design unit. geometry turns a knob's bounds and rotary angles into a centre, radius and angle
 * range. Every draw call then reduces to strokeArc in up to three strokes: a wide translucent
 * glow, a thin near-white core and a thick body. Level arcs are quantised into 256 steps and
 * coloured along a -36 to 0 dB meter scale, with runs of near-equal colour merged into single
 * strokes. Bipolar rings grow from the middle of the rotary range toward the value.
 */
#include "KnobRings.h"

#include "look/CustomLookAndFeel.h"
#include "look/LevelColours.h"
#include "look/Palette.h"

namespace
{
// The number of steps across the full rotary range for level arcs. For example, p = 0.5 covers 128
// steps.
constexpr int arcSteps = 256;
const juce::Colour trackColour { 0xff0a0a14 };

// Rounded caps give arc ends round tips, which also rounds the short markers.
juce::PathStrokeType roundStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// The tolerance is 1.5/255, so a difference of one 8-bit step in a channel does not split a run.
// Alpha is ignored.
bool channelsDiffer (juce::Colour a, juce::Colour b)
{
    constexpr float tolerance = 1.5f / 255.0f;
    return std::abs (a.getFloatRed() - b.getFloatRed()) > tolerance
           || std::abs (a.getFloatGreen() - b.getFloatGreen()) > tolerance
           || std::abs (a.getFloatBlue() - b.getFloatBlue()) > tolerance;
}
} // namespace

// Holds a reference to the graphics context, so it must not outlive it. Stroke widths scale with
// unit: at unit 2 they are 3.6, 8 and 20 px.
KnobRings::KnobRings (juce::Graphics& graphics, float unit)
    : g (graphics), thin (roundStroke (1.8f * unit)), thick (roundStroke (4.0f * unit)), glow (roundStroke (10.0f * unit))
{
}

// The knob's local bounds are inset by 10 units per side, and the radius is half the shorter side
// plus 8 units. For a 100×80 knob at unit 1 this gives an 80×60 area and a radius of 38, 2 px
// inside the knob's shorter edge. The centre is shifted by knobArea's position into the graphics
// context's coordinates.
KnobRings::Geometry KnobRings::geometry (const juce::Slider& knob, juce::Rectangle<int> knobArea, float unit)
{
    const auto area = knob.getLocalBounds().toFloat().reduced (10.0f * unit);
    const float d = std::min (area.getWidth(), area.getHeight());
    const auto centre = area.getCentre() + knobArea.getPosition().toFloat();
    const auto rotary = knob.getRotaryParameters();
    return { centre.x, centre.y, d / 2.0f + 8.0f * unit, rotary.startAngleRadians, rotary.endAngleRadians };
}

// A zero or negative range returns 0 instead of dividing by zero. For example, -24..24 at value 0
// gives 0.5.
float KnobRings::proportion (const juce::Slider& knob)
{
    const double span = knob.getMaximum() - knob.getMinimum();
    return span > 0.0 ? (float) ((knob.getValue() - knob.getMinimum()) / span) : 0.0f;
}

// Moves 90% toward mid grey, then darkens, so a disabled ring keeps only a trace of its hue.
juce::Colour KnobRings::dim (juce::Colour colour)
{
    return colour.interpolatedWith (juce::Colour (0xff808080), 0.9f).darker (0.2f);
}

// Angles are in radians, clockwise from 12 o'clock, as in JUCE's rotary convention.
void KnobRings::strokeArc (const Geometry& ring, float from, float to, juce::Colour colour,
                           const juce::PathStrokeType& stroke)
{
    juce::Path arc;
    arc.addCentredArc (ring.cx, ring.cy, ring.radius, ring.radius, 0.0f, from, to, true);
    g.setColour (colour);
    g.strokePath (arc, stroke);
}

void KnobRings::drawTrack (const Geometry& ring)
{
    strokeArc (ring, ring.start, ring.end, trackColour, thick);
}

// The glow is drawn first at alpha 31, beneath the others. The body at alpha 230 lets about a
// tenth of the near-white core show through.
void KnobRings::drawStyledArc (const Geometry& ring, float from, float to, juce::Colour colour, bool withGlow)
{
    if (withGlow)
        strokeArc (ring, from, to, colour.withAlpha ((juce::uint8) 31), glow);
    strokeArc (ring, from, to, colour.interpolatedWith (juce::Colours::white, 0.75f), thin);
    strokeArc (ring, from, to, colour.withAlpha ((juce::uint8) 230), thick);
}

void KnobRings::drawMarker (const Geometry& ring, float angle, juce::Colour colour)
{
    // The marker spans ±0.018 rad, about 2° in total, around the angle.
    drawStyledArc (ring, angle - 0.018f, angle + 0.018f, colour, true);
}

// A disabled pointer has no glow and uses only faint dimmed core and body strokes.
void KnobRings::drawPointerMarker (const Geometry& ring, float angle, bool enabled)
{
    if (enabled)
    {
        drawMarker (ring, angle, Palette::knobPointer);
        return;
    }
    const auto dimmed = dim (Palette::knobPointer);
    strokeArc (ring, angle - 0.018f, angle + 0.018f, dimmed.withAlpha ((juce::uint8) 128), thin);
    strokeArc (ring, angle - 0.018f, angle + 0.018f, dimmed.withAlpha ((juce::uint8) 76), thick);
}

// from and to are step indices converted to angles at step/256. An empty or reversed run draws
// nothing.
void KnobRings::drawArcRun (const Geometry& ring, int from, int to, juce::Colour colour, bool dimmed)
{
    if (from >= to)
        return;
    const auto c = dimmed ? dim (colour) : colour;
    const float a = ring.angleAt ((float) from / arcSteps), b = ring.angleAt ((float) to / arcSteps);
    strokeArc (ring, a, b, c.interpolatedWith (juce::Colours::white, 0.75f), thin);
    strokeArc (ring, a, b, c.withAlpha ((juce::uint8) 230), thick);
}

void KnobRings::drawLevelArc (const juce::Slider& knob, const Geometry& ring, float p)
{
    drawTrack (ring);
    // The proportion is truncated to whole steps and negative p gives 0. p = 0.5 gives e = 128.
    const int e = std::max (0, (int) (p * arcSteps));
    if (e == 0)
        return;
    const bool dimmed = isVisuallyDisabled (knob);
    // Maps a position along the arc to a level from -36 to 0 dB. For example, 0.5 maps to -18 dB.
    const auto stepColour = [] (float position) { return levelToColour (juce::jlimit (0.0f, 1.0f, position) * 36.0f - 36.0f); };

    // At most four glow strokes, each in the colour of its middle.
    if (! dimmed)
    {
        // One glow segment per four steps, limited to between 1 and 4. At e = 128 there are 4
        // segments of 32 steps; at e = 3 there is one. (a+b)/512 is the segment's midpoint as a
        // proportion: for 0..32 that is 16/256, which maps to -33.75 dB.
        const int segments = juce::jlimit (1, 4, e / 4);
        for (int j = 0; j < segments; ++j)
        {
            const int a = (j * e) / segments, b = ((j + 1) * e) / segments;
            if (a < b)
                strokeArc (ring, ring.angleAt ((float) a / arcSteps), ring.angleAt ((float) b / arcSteps),
                           stepColour ((float) (a + b) / 512.0f).withAlpha ((juce::uint8) 31), glow);
        }
    }

    // Consecutive steps of nearly the same colour are drawn as one run.
    int runStart = 0;
    // Adding 1/512 samples each step at its centre, not its start.
    auto runColour = stepColour (1.0f / 512.0f);
    for (int i = 1; i < e; ++i)
    {
        const auto colour = stepColour ((float) i / arcSteps + 1.0f / 512.0f);
        // A colour change beyond the tolerance closes the current run at step i and starts a new
        // one there.
        if (channelsDiffer (colour, runColour))
        {
            drawArcRun (ring, runStart, i, runColour, dimmed);
            runStart = i;
            runColour = colour;
        }
    }
    // The last open run is flushed, so the arc always reaches step e.
    drawArcRun (ring, runStart, e, runColour, dimmed);
}

void KnobRings::drawBipolarRing (const juce::Slider& knob, const Geometry& ring, juce::Colour colour)
{
    drawTrack (ring);
    const auto c = isVisuallyDisabled (knob) ? dim (colour) : colour;
    // The midpoint of the rotary range stands for the middle of the value range, because
    // proportion is linear.
    const float centre = ring.start + (ring.end - ring.start) / 2.0f;
    const float value = ring.angleAt (proportion (knob));
    const float lo = std::min (centre, value), hi = std::max (centre, value);
    // When the value is within 0.001 rad of the centre, only a centre marker is drawn and no
    // zero-length arc.
    if (hi - lo < 0.001f)
    {
        drawMarker (ring, centre, c);
        return;
    }
    // The arc is ordered lo to hi so it spans the same way whichever side of the centre the value
    // lies on. The marker then sits at the value end.
    drawStyledArc (ring, lo, hi, c, true);
    drawMarker (ring, value, c);
}
