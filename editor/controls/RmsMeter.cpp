/*
 * Draws two needle dials, IN and OUT, each with a left and a right needle driven by linear levels.
 * The coloured scales, ticks and numbers are rendered into a cached image at the display's pixel
 * scale and reused until size, scale or dial gap changes; only the needles are drawn on every
 * paint. setLevels only sets targets, and each paint steps every smoother once, so the needles
 * move toward new levels over later paints.
 */
#include "RmsMeter.h"

#include "../look/EmbeddedTypefaces.h"
#include "../look/LevelColours.h"
#include "../look/Palette.h"

#include <cmath>

RmsMeter::RmsMeter()
{
    // With two steps, each paint advances a smoother by one step, so a new target is reached on
    // the second paint after setLevels.
    for (auto* smoother : { &inputLeft, &inputRight, &outputLeft, &outputRight })
        smoother->reset (2);
}

float RmsMeter::decibelsToPosition (float decibels)
{
    // Maps -36..0 dB to an angle of -0.5..0.5 radians from vertical: -18 dB gives 0 (straight up),
    // 0 dB gives 0.5, and anything quieter than -36 dB pins at -0.5.
    return (juce::jlimit (-36.0f, 0.0f, decibels) + 36.0f) / 36.0f - 0.5f;
}

void RmsMeter::setLevels (float inL, float inR, float outL, float outR)
{
    inputLeft.setTargetValue (inL);
    inputRight.setTargetValue (inR);
    outputLeft.setTargetValue (outL);
    outputRight.setTargetValue (outR);
}

void RmsMeter::setDialGap (float gapPixels)
{
    // Changes of half a pixel or less are ignored, so small layout differences don't force a dial
    // rebuild.
    if (std::abs (gapPixels - dialGap) <= 0.5f)
        return;
    dialGap = gapPixels;
    dialImageDirty = true;
    repaint();
}

void RmsMeter::resized()
{
    dialImageDirty = true;
    // The scale of the display under the component's centre sets the cached image's pixel size;
    // with no display found it falls back to 1.
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (getScreenBounds().getCentre());
    displayScale = display != nullptr ? (float) display->scale : 1.0f;
}

RmsMeter::DialGeometry RmsMeter::geometry() const
{
    const auto b = getLocalBounds().toFloat();
    const float u = b.getWidth() * 0.0025f;
    const float gap = dialGap >= 0.0f ? dialGap : 16.0f * u;

    // The pivots sit below the component: only the upper part of each sweep shows.
    const float dialWidth = (b.getWidth() - 8.0f * u - gap) / 2.0f;
    const float dialHeight = b.getHeight() - 8.0f * u;
    // u is a four-hundredth of the width. With width 400 and height 100, u is 1, dialTop is 89,
    // the dial bottom is 181 and the pivot (bottom minus 4u) lands at 177, well below the
    // component's edge.
    const float dialTop = 4.0f * u + 0.85f * b.getHeight();
    return { { 4.0f * u, dialTop, dialWidth, dialHeight },
             { 4.0f * u + dialWidth + gap, dialTop, dialWidth, dialHeight },
             u };
}

void RmsMeter::paint (juce::Graphics& g)
{
    g.reduceClipRegion (getLocalBounds());
    const auto geo = geometry();

    const int pw = juce::jmax (1, juce::roundToInt ((float) getWidth() * displayScale));
    const int ph = juce::jmax (1, juce::roundToInt ((float) getHeight() * displayScale));
    // Rebuilt when marked dirty or when the physical pixel size no longer matches the cached
    // image.
    if (dialImageDirty || dialImage.isNull() || dialImage.getWidth() != pw || dialImage.getHeight() != ph)
    {
        dialImage = juce::Image (juce::Image::ARGB, pw, ph, true, juce::NativeImageType());
        juce::Graphics ig (dialImage);
        ig.addTransform (juce::AffineTransform::scale (displayScale));
        drawDial (ig, geo.inDial, "IN", geo.unit);
        drawDial (ig, geo.outDial, "OUT", geo.unit);
        dialImageDirty = false;
        ++dialImageRedraws;
    }

    if (! g.isClipEmpty())
        g.drawImage (dialImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    // The right needle of each pair is drawn over the left.
    drawNeedle (g, geo.inDial, inputLeft.getNextValue(), geo.unit);
    drawNeedle (g, geo.inDial, inputRight.getNextValue(), geo.unit);
    drawNeedle (g, geo.outDial, outputLeft.getNextValue(), geo.unit);
    drawNeedle (g, geo.outDial, outputRight.getNextValue(), geo.unit);
}

void RmsMeter::drawDial (juce::Graphics& g, juce::Rectangle<float> dial, const juce::String& name, float u) const
{
    const float cx = dial.getCentreX(), py = dial.getBottom() - 4.0f * u;
    const float radius = 0.9f * dial.getWidth();

    const juce::PathStrokeType arcStroke (2.5f * u, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // 50 segments of 0.72 dB cover the 36 dB scale, each in the level colour of its midpoint:
    // segment 0 spans -36 to -35.28 dB and is coloured at -35.64.
    for (int i = 0; i < 50; ++i)
    {
        juce::Path segment;
        segment.addCentredArc (cx, py, radius, radius, 0.0f,
                               decibelsToPosition (-36.0f + 0.72f * (float) i),
                               decibelsToPosition (-36.0f + 0.72f * (float) (i + 1)), true);
        g.setColour (levelToColour (-36.0f + 0.36f * (float) (2 * i + 1)).withAlpha (0.95f));
        g.strokePath (segment, arcStroke);
    }

    for (int j = -36; j <= 0; ++j)
    {
        const float a = decibelsToPosition ((float) j);
        // Ticks mark every dB; every third is longer, thicker and more opaque.
        const bool major = j % 3 == 0;
        const float outer = radius + (major ? 10.0f : 4.0f) * u;
        g.setColour (levelToColour ((float) j).withAlpha (major ? 0.95f : 0.7f));
        g.drawLine (cx + radius * std::sin (a), py - radius * std::cos (a),
                    cx + outer * std::sin (a), py - outer * std::cos (a), (major ? 0.8f : 0.4f) * u);
    }

    const float numberRadius = radius + 18.0f * u; // major tick length plus 8 units
    g.setFont (EmbeddedTypefaces::latinFont (14.0f));
    // Numbers every 6 dB, from -36 to 0.
    for (int j = -36; j <= 0; j += 6)
    {
        const float a = decibelsToPosition ((float) j);
        g.setColour (levelToColour ((float) j));
        g.drawText (juce::String (j),
                    juce::Rectangle<int> (juce::roundToInt (cx + numberRadius * std::sin (a) - 16.0f * u),
                                          juce::roundToInt (py - numberRadius * std::cos (a) - 8.0f * u),
                                          juce::roundToInt (32.0f * u), juce::roundToInt (16.0f * u)),
                    juce::Justification::centred, true);
    }

    if (name.isNotEmpty())
    {
        g.setColour (Palette::text.withAlpha (0.6f));
        g.drawText (name,
                    juce::Rectangle<int> (juce::roundToInt (cx - 20.0f * u), juce::roundToInt (py + 2.0f * u),
                                          juce::roundToInt (40.0f * u), juce::roundToInt (14.0f * u)),
                    juce::Justification::centred, true);
    }
}

void RmsMeter::drawNeedle (juce::Graphics& g, juce::Rectangle<float> dial, float level, float u) const
{
    // Level is linear amplitude; zero or negative becomes -60 dB, though the angle mapping clamps
    // anything below -36 dB to the left end. A level of 0.5 gives about -6 dB, an angle of about
    // 0.33 rad.
    const float decibels = level > 0.0f ? juce::jmax (-60.0f, 20.0f * std::log10 (level)) : -60.0f;
    const float a = decibelsToPosition (decibels);
    const float cx = dial.getCentreX(), py = dial.getBottom() - 4.0f * u;
    const float length = 0.9f * dial.getWidth();

    juce::Path needle;
    needle.startNewSubPath (cx, py);
    needle.lineTo (cx + length * std::sin (a), py - length * std::cos (a));

    const auto c = levelToColour (decibels);
    // A wider translucent stroke under a narrower, whiter one gives the needle a glow around a
    // bright core.
    g.setColour (c.interpolatedWith (juce::Colours::white, 0.2f).withAlpha (0.8f));
    g.strokePath (needle, juce::PathStrokeType (1.6f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (c.interpolatedWith (juce::Colours::white, 0.5f));
    g.strokePath (needle, juce::PathStrokeType (1.2f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
