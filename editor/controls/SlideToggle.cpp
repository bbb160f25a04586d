/*
 * Draws and drives a two- or three-segment switch whose thumb position is a float in segment
 * units, eased toward currentIndex by a timer. Setters change the labels and the target;
 * timerCallback moves position each tick, and paint derives the thumb rectangle, its colour and
 * every label colour from position, so all of them follow the animation. A click only maps x to a
 * segment and reports it.
 */
#include "SlideToggle.h"

#include "../look/EmbeddedTypefaces.h"
#include "../look/Palette.h"

#include <cmath>

void SlideToggle::setLabels (const juce::String& first, const juce::String& second)
{
    labels[0] = first;
    labels[1] = second;
    labels[2] = {};
    numPositions = 2;
    repaint();
}

void SlideToggle::setLabels3 (const juce::String& first, const juce::String& second, const juce::String& third)
{
    labels[0] = first;
    labels[1] = second;
    labels[2] = third;
    numPositions = third.isEmpty() ? 2 : 3;
    repaint();
}

void SlideToggle::setIndex (int index, bool animate)
{
    // Clamping comes before the compare, so an out-of-range request for the end segment already
    // selected does nothing: index 5 with two segments becomes 1.
    index = juce::jlimit (0, numPositions - 1, index);
    if (index == currentIndex)
        return;

    currentIndex = index;
    if (animate)
    {
        startTimer (16);
    }
    else
    {
        // A running timer finds the thumb at its target on its next tick and stops.
        position = (float) index;
        repaint();
    }
}

void SlideToggle::timerCallback()
{
    const auto target = (float) currentIndex;
    if (std::abs (target - position) > 0.005f)
    {
        // Each tick closes 28% of the gap. From 0 to 1 the gap after 16 ticks is 0.72^16 ≈ 0.0052,
        // tick 17 leaves about 0.0038, and tick 18 snaps and stops, roughly 0.29 s at 16 ms.
        position += (target - position) * 0.28f;
    }
    else
    {
        position = target;
        stopTimer();
    }
    repaint();
}

void SlideToggle::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled() || getWidth() <= 0)
        return;

    // Equal-width segments: with three segments and width 90, x 45 gives 1.5 and truncates to 1,
    // while x at the right edge gives 3 and is clamped to 2.
    const int segment = juce::jlimit (0, numPositions - 1, (int) ((float) numPositions * e.position.x / (float) getWidth()));
    if (! segmentEnabled[segment])
        return;

    if (onSegmentClicked)
        onSegmentClicked (segment);
    else if (onClick)
        onClick();
}

juce::Colour SlideToggle::thumbColour() const
{
    // Up to the middle segment the colour blends segments 0 and 1, and past it segments 1 and 2,
    // so position 1.5 is half of each.
    if (numPositions == 2 || position <= 1.0f)
        return segmentColours[0].interpolatedWith (segmentColours[1], juce::jlimit (0.0f, 1.0f, position));
    return segmentColours[1].interpolatedWith (segmentColours[2], position - 1.0f);
}

juce::Colour SlideToggle::labelColour (int segment, float alphaScale) const
{
    // A label takes its segment's colour while the thumb is within half a segment of it. A
    // disabled segment keeps a fifth of the alpha: 255 × 0.3 × 0.2 = 15.3, stored as 15.
    const auto base = std::abs (position - (float) segment) < 0.5f ? segmentColours[segment]
                                                                   : textColour.withAlpha (0.35f);
    float alpha = (float) base.getAlpha() * alphaScale;
    if (! segmentEnabled[segment])
        alpha *= 0.2f;
    return base.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (alpha)));
}

void SlideToggle::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    // The track stays solid when disabled; the thumb and the labels fade.
    const float a = isEnabled() ? 1.0f : 0.3f;

    g.setColour (Palette::controlBody);
    g.fillRoundedRectangle (b, 4.0f);
    g.setColour (Palette::controlOutline);
    g.drawRoundedRectangle (b.reduced (0.5f), 4.0f, 1.0f);

    const float w = b.getWidth() / (float) numPositions;
    // One segment wide and offset by position segments, so once settled it covers exactly the
    // selected segment.
    const juce::Rectangle<float> thumb (b.getX() + w * position, b.getY(), w, b.getHeight());
    const auto c = thumbColour();

    g.setColour (c.withAlpha (0.18f * a));
    g.fillRoundedRectangle (thumb, 4.0f);
    g.setColour (c.withAlpha (0.7f * a));
    g.drawRoundedRectangle (thumb.reduced (0.5f), 4.0f, 1.0f);
    const auto sheen = thumb.withHeight (0.4f * b.getHeight());
    g.setGradientFill (juce::ColourGradient (c.withAlpha (0.1f * a), sheen.getX(), sheen.getY(),
                                             juce::Colours::transparentBlack, sheen.getX(), sheen.getBottom(), false));
    g.fillRoundedRectangle (sheen, 4.0f);

    g.setColour (Palette::controlOutline.withAlpha (0.5f));
    for (int i = 1; i < numPositions; ++i)
    {
        const float lineX = b.getX() + (float) i * w;
        g.drawLine (lineX, b.getY() + 4.0f, lineX, b.getBottom() - 4.0f, 1.0f);
    }

    g.setFont (labelTypeface != nullptr ? juce::Font (labelTypeface).withHeight (labelFontHeight)
                                        : EmbeddedTypefaces::latinFont (labelFontHeight));
    for (int i = 0; i < numPositions; ++i)
    {
        g.setColour (labelColour (i, a));
        g.drawText (labels[i], juce::Rectangle<float> (b.getX() + (float) i * w, b.getY(), w, b.getHeight()),
                    juce::Justification::centred, false);
    }
}
