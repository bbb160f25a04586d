/*
 * Draws the panels' small symbols as filled paths sized from a text height. outline turns fixed
 * fractions of textHeight into a rectangle, place puts that rectangle in box (centred vertically,
 * horizontally by justification), and a triangle or ellipse is built inside it; the ring is the
 * stroked outline of the dot's ellipse. draw fills whatever outline returns in the context's
 * current colour.
 */
#include "Symbols.h"

namespace Symbols
{
namespace
{
// Sizes relative to the text height, close to the glyphs a sans font draws for these symbols.
constexpr float arrowLength = 0.5f; // along the pointing direction
// At textHeight 20 an arrow is 10 long and 11.6 wide, a dot 11.2 across, and the ring's stroke
// 1.8.
constexpr float arrowWidth = 0.58f;
constexpr float dotDiameter = 0.56f;
constexpr float ringStroke = 0.09f;

juce::Rectangle<float> place (juce::Rectangle<float> box, float width, float height, juce::Justification justification)
{
    const float y = box.getCentreY() - height * 0.5f;
    float x = box.getCentreX() - width * 0.5f;
    // Without a left or right flag x stays centred; when both flags are set, left wins.
    if (justification.testFlags (juce::Justification::left))
        x = box.getX();
    else if (justification.testFlags (juce::Justification::right))
        x = box.getRight() - width;
    return { x, y, width, height };
}

juce::Path triangle (juce::Point<float> a, juce::Point<float> b, juce::Point<float> c)
{
    juce::Path p;
    p.addTriangle (a, b, c);
    return p;
}
} // namespace

juce::Path outline (Shape shape, juce::Rectangle<float> box, float textHeight, juce::Justification justification)
{
    const float along = arrowLength * textHeight;
    const float across = arrowWidth * textHeight;
    switch (shape)
    {
        case Shape::arrowRight:
        {
            const auto r = place (box, along, across, justification);
            return triangle (r.getTopLeft(), r.getBottomLeft(), { r.getRight(), r.getCentreY() });
        }
        case Shape::arrowLeft:
        {
            const auto r = place (box, along, across, justification);
            return triangle (r.getTopRight(), r.getBottomRight(), { r.getX(), r.getCentreY() });
        }
        case Shape::arrowUp:
        {
            // Up and down arrows swap the two lengths, so along still runs in the pointing
            // direction.
            const auto r = place (box, across, along, justification);
            return triangle (r.getBottomLeft(), r.getBottomRight(), { r.getCentreX(), r.getY() });
        }
        case Shape::arrowDown:
        {
            const auto r = place (box, across, along, justification);
            return triangle (r.getTopLeft(), r.getTopRight(), { r.getCentreX(), r.getBottom() });
        }
        case Shape::dot:
        case Shape::ring:
        {
            const float d = dotDiameter * textHeight;
            juce::Path p;
            p.addEllipse (place (box, d, d, justification));
            if (shape == Shape::ring)
            {
                juce::Path stroked;
                // The stroke is centred on the ellipse, so the ring reaches half a stroke beyond d
                // on each side; filling this stroked path draws the ring, so draw never has to
                // stroke.
                juce::PathStrokeType (ringStroke * textHeight).createStrokedPath (stroked, p);
                return stroked;
            }
            return p;
        }
    }
    // Reached only for a value outside Shape; the empty path draws nothing.
    return {};
}

void draw (juce::Graphics& g, Shape shape, juce::Rectangle<float> box, float textHeight, juce::Justification justification)
{
    g.fillPath (outline (shape, box, textHeight, justification));
}
} // namespace Symbols
