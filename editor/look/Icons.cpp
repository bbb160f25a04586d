/*
 * Builds the stroked vector icons of the editor's buttons. createIconPath lays each ButtonIcon out
 * from fractions of its square's side, using addPolyline, addTray, addHistoryArrow and
 * createGearPath as building pieces. iconColour picks the stroke colour from the button's toggle
 * and disabled state, and drawButtonIcon sizes the square from the editor's unit, centres it on
 * the button and strokes the path. Paths are built anew on every draw.
 */
#include "Icons.h"

#include "CustomLookAndFeel.h"
#include "Palette.h"

#include <cmath>

namespace
{
// The list must not be empty, since its first point starts the subpath; every later point adds a
// straight segment, and the subpath is left open.
void addPolyline (juce::Path& path, std::initializer_list<juce::Point<float>> points)
{
    auto p = points.begin();
    path.startNewSubPath (*p);
    for (++p; p != points.end(); ++p)
        path.lineTo (*p);
}

// An open U along the bottom of the square, from 0.15 to 0.85 of the side, rising from 0.95 to
// 0.7; save and load draw their arrows above it.
void addTray (juce::Path& path, float x, float y, float s)
{
    addPolyline (path, { { x + 0.15f * s, y + 0.7f * s }, { x + 0.15f * s, y + 0.95f * s },
                         { x + 0.85f * s, y + 0.95f * s }, { x + 0.85f * s, y + 0.7f * s } });
}

// An open arc round (cx, y + 0.55 S) with an arrowhead at its right end; undo turns the head
// down-left (back), redo the mirror of the arc's run.
void addHistoryArrow (juce::Path& path, float x, float y, float s, bool redo)
{
    const float cx = x + 0.5f * s, cy = y + 0.55f * s, r = 0.4f * s, h = 0.22f * s;
    const float from = redo ? 1.5707964f : -2.670354f;
    const float to = redo ? -2.670354f : 1.5707964f;
    path.addCentredArc (cx, cy, r, r, 0.0f, from, to, true);

    // The tip lies on the arc's circle (0.891² + 0.454² ≈ 1), below the centre for redo and above
    // it for undo, so the head sits on an end of the arc; side flips the barbs horizontally to
    // match.
    const juce::Point<float> tip (cx + 0.8910066f * r, cy + (redo ? 0.45399037f : -0.45399037f) * r);
    const float side = redo ? -1.0f : 1.0f;
    addPolyline (path, { { tip.x + side * 0.3f * h, tip.y - h }, tip, { tip.x + side * h, tip.y + 0.1f * h } });
}
} // namespace

void createGearPath (juce::Path& path, juce::Rectangle<float> area)
{
    // All radii come from the width, so area is expected to be square; for a 14-unit square, rOut
    // = 6.72, rIn ≈ 4.37 and the hole ≈ 2.15.
    const float rOut = 0.48f * area.getWidth(), rIn = 0.65f * rOut, hole = 0.32f * rOut;
    const auto centre = area.getCentre();
    const auto at = [centre] (float angle, float radius)
    { return juce::Point<float> (centre.x + radius * std::cos (angle), centre.y + radius * std::sin (angle)); };

    const float pi = juce::MathConstants<float>::pi;
    for (int i = 0; i < 6; ++i)
    {
        // Teeth repeat every 60°, and the first starts at -π/2, which points straight up because
        // screen y grows downwards.
        const float a = (float) i * pi / 3.0f - pi / 2.0f;
        if (i == 0)
            path.startNewSubPath (at (a, rIn));
        else
            path.lineTo (at (a, rIn));
        // Each tooth climbs to rOut, runs along it, drops back to rIn and follows rIn to a + π/3,
        // where the next tooth begins; closeSubPath then joins the last tooth to the first point.
        path.lineTo (at (a + pi / 10.0f, rOut));
        path.lineTo (at (a + pi / 6.0f, rOut));
        path.lineTo (at (a + 0.7330383f, rIn));
        path.lineTo (at (a + pi / 3.0f, rIn));
    }
    path.closeSubPath();
    // The hole is a separate closed subpath, so stroking shows it as a small ring inside the
    // teeth.
    path.addEllipse (centre.x - hole, centre.y - hole, 2.0f * hole, 2.0f * hole);
}

juce::Path createIconPath (ButtonIcon icon, juce::Rectangle<float> square)
{
    // Only the width is read for the side; the square's height is taken to equal it.
    const float x = square.getX(), y = square.getY(), s = square.getWidth();
    const float cx = square.getCentreX(), cy = square.getCentreY();
    juce::Path path;

    switch (icon)
    {
        case ButtonIcon::power:
        {
            const float r = 0.45f * s;
            // Both angles lie strictly between 0 and 2π, so the arc leaves a gap around 12
            // o'clock, where the vertical stroke runs from above the arc down into the circle.
            path.addCentredArc (cx, cy, r, r, 0.0f, 1.0995574f, 5.1836276f, true);
            addPolyline (path, { { cx, cy - 1.15f * r }, { cx, cy - 0.2f * r } });
            break;
        }
        case ButtonIcon::polarity:
        {
            const float r = 0.42f * s, k = 0.29694f * s;
            path.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
            addPolyline (path, { { cx - k, cy + k }, { cx + k, cy - k } });
            break;
        }
        case ButtonIcon::undo:
        case ButtonIcon::redo:
            // Undo and redo share one builder; only the redo flag differs.
            addHistoryArrow (path, x, y, s, icon == ButtonIcon::redo);
            break;
        case ButtonIcon::save:
            addPolyline (path, { { x + 0.5f * s, y + 0.1f * s }, { x + 0.5f * s, y + 0.6f * s } });
            addPolyline (path, { { x + 0.2f * s, y + 0.3f * s }, { x + 0.5f * s, y + 0.6f * s }, { x + 0.8f * s, y + 0.3f * s } });
            addTray (path, x, y, s);
            break;
        case ButtonIcon::load:
            addPolyline (path, { { x + 0.5f * s, y + 0.6f * s }, { x + 0.5f * s, y + 0.1f * s } });
            addPolyline (path, { { x + 0.2f * s, y + 0.4f * s }, { x + 0.5f * s, y + 0.1f * s }, { x + 0.8f * s, y + 0.4f * s } });
            addTray (path, x, y, s);
            break;
        case ButtonIcon::home:
            // The roof is closed into a triangle, then the body is added as its own rectangle from
            // the roof's base at 0.45 down to 0.9.
            addPolyline (path, { { x + 0.5f * s, y + 0.1f * s }, { x + 0.8f * s, y + 0.45f * s }, { x + 0.2f * s, y + 0.45f * s } });
            path.closeSubPath();
            path.addRectangle (x + 0.28f * s, y + 0.45f * s, 0.44f * s, 0.45f * s);
            break;
        case ButtonIcon::settings:
            createGearPath (path, square);
            break;
    }
    return path;
}

juce::Colour iconColour (const juce::Button& button, ButtonIcon icon)
{
    const bool whenOnWhite = icon == ButtonIcon::power || icon == ButtonIcon::polarity;
    // Every other icon keeps Palette::text whatever its button's toggle state.
    auto colour = whenOnWhite && button.getToggleState() ? juce::Colours::white : Palette::text;
    if (isVisuallyDisabled (button))
        colour = colour.withAlpha ((juce::uint8) 76);
    return colour;
}

void drawButtonIcon (juce::Graphics& g, const juce::Button& button, ButtonIcon icon,
                     juce::Rectangle<int> clip, float unit)
{
    const auto b = button.getBoundsInParent().toFloat();
    // Bounds are in the parent's coordinates, the same space as clip, so a hidden button or one
    // outside the repainted area costs nothing.
    if (! button.isVisible() || b.isEmpty() || clip.isEmpty() || ! b.intersects (clip.toFloat()))
        return;

    // Both the square (14 units) and the stroke (1.5 units) scale with unit: at unit 2 the icon is
    // 28 px wide with a 3 px stroke.
    const float side = 14.0f * unit;
    const auto square = juce::Rectangle<float> (side, side).withCentre (b.getCentre());

    g.setColour (iconColour (button, icon));
    g.strokePath (createIconPath (icon, square),
                  juce::PathStrokeType (1.5f * unit, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
