/*
 * Checks the button icons: each icon path stays within the square it is built for, the gear
 * outline has six teeth, and drawButtonIcon places, scales, clips and colours an icon on a button.
 * The IconDrawing fixture puts a 40×26 button inside a 300×60 parent and renders on a canvas of
 * the same size through editortest::render. As a result, pixel coordinates in the images match the
 * parent's coordinates. strongest reads a stroke's colour from its most opaque pixel, so
 * anti-aliased edges do not affect the result.
 */
#include "EditorImageSupport.h"
#include "editor/look/Icons.h"
#include "editor/look/Palette.h"

#include <gtest/gtest.h>

namespace
{
// The eight icons the loops below check. An icon is covered by these tests only once it is listed
// here.
constexpr ButtonIcon allIcons[] = { ButtonIcon::power, ButtonIcon::polarity, ButtonIcon::undo, ButtonIcon::redo,
                                     ButtonIcon::save,  ButtonIcon::load,     ButtonIcon::home, ButtonIcon::settings };

TEST (Icons, EachFitsItsSquare)
{
    const juce::Rectangle<float> square (20.0f, 30.0f, 14.0f, 14.0f);
    for (auto icon : allIcons)
    {
        const auto bounds = createIconPath (icon, square).getBounds();
        // Two parts reach a little past the square: the power stem (0.0175 of the side, above)
        // and the undo arrowhead (0.077 of the side, right).
        const float overhang = icon == ButtonIcon::undo ? 0.08f * 14.0f : (icon == ButtonIcon::power ? 0.02f * 14.0f : 0.001f);
        EXPECT_TRUE (square.expanded (overhang).contains (bounds)) << (int) icon << ": " << bounds.toString();
        // The bounding box must cover more than a quarter of the square (49 of 196 square units).
        // An empty or collapsed path therefore fails even though it fits.
        EXPECT_GT (bounds.getWidth() * bounds.getHeight(), 0.25f * 14.0f * 14.0f) << (int) icon;
    }
}

TEST (Icons, GearHasSixTeethAroundARing)
{
    juce::Path gear;
    createGearPath (gear, { 0.0f, 0.0f, 100.0f, 100.0f });
    const juce::Point<float> centre (50.0f, 50.0f);

    // Walk round the outline at the tip radius: a tooth wherever the point lies inside the path.
    int teeth = 0;
    auto insideAt = [&] (int step)
    {
        // 720 steps give half-degree resolution: step 180 is a quarter turn and step 360 is half a
        // turn.
        const float angle = (float) step / 720.0f * juce::MathConstants<float>::twoPi;
        // Radius 44 on a 100-wide gear lies just inside the tips at 48. Each sample lands either
        // in a tooth or in a gap between teeth.
        return gear.contains (centre + juce::Point<float> (std::cos (angle), std::sin (angle)) * 44.0f);
    };
    // Seeding with the last sample makes a tooth that straddles angle zero count as one rising
    // edge rather than two.
    bool inTooth = insideAt (719);
    for (int step = 0; step < 720; ++step)
    {
        const bool inside = insideAt (step);
        if (inside && ! inTooth)
            ++teeth;
        inTooth = inside;
    }
    EXPECT_EQ (teeth, 6);
    EXPECT_NEAR (gear.getBounds().getWidth(), 96.0f, 0.5f); // tips at 0.48 of the width
}

class IconDrawing : public testing::Test
{
protected:
    // The button spans x 100..140 and y 10..36 of the parent, so its centre is at (120, 23).
    IconDrawing()
    {
        editor.setSize (300, 60);
        editor.addAndMakeVisible (button);
        button.setBounds (100, 10, 40, 26);
    }

    juce::Image draw (ButtonIcon icon, float unit, juce::Rectangle<int> clip = { 0, 0, 300, 60 })
    {
        // The default clip covers the whole canvas. The icon lands where the button sits inside
        // its parent.
        return editortest::render (300, 60, [&] (juce::Graphics& g) { drawButtonIcon (g, button, icon, clip, unit); });
    }

    // The most opaque pixel: the stroke's core.
    static juce::Colour strongest (const juce::Image& image)
    {
        // A default juce::Colour has alpha 0, so any pixel with some alpha replaces it. An image
        // with no ink returns transparent black.
        juce::Colour best;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    }

    juce::Component editor;
    juce::TextButton button;
};

TEST_F (IconDrawing, CentredOnTheButtonAndScaledByTheUnit)
{
    const auto centre = button.getBounds().getCentre();
    for (float unit : { 1.0f, 1.5f })
    {
        const auto ink = editortest::inkBounds (draw (ButtonIcon::settings, unit));
        // Unit 1 gives 13.44 + 1.5 = 14.94 pixels. Unit 1.5 gives 20.16 + 2.25 = 22.41 pixels.
        const float side = 14.0f * unit * 0.96f + 1.5f * unit; // gear tips at 0.48 of the side, plus the pen
        EXPECT_NEAR ((float) ink.getWidth(), side, 2.0f) << unit;
        EXPECT_NEAR ((float) ink.getCentreX(), (float) centre.x, 1.0f) << unit;
        EXPECT_NEAR ((float) ink.getCentreY(), (float) centre.y, 1.0f) << unit;
    }
}

TEST_F (IconDrawing, NothingOutsideTheRepaintedArea)
{
    // A clip starting at x 200 lies right of the button, which ends at x 140, so no ink appears. A
    // clip starting at x 130 overlaps the button's right edge, so some ink appears.
    EXPECT_TRUE (editortest::inkBounds (draw (ButtonIcon::home, 1.0f, { 200, 0, 100, 60 })).isEmpty());
    EXPECT_FALSE (editortest::inkBounds (draw (ButtonIcon::home, 1.0f, { 130, 0, 100, 60 })).isEmpty());

    // A button of zero width draws nothing, even with the full canvas as the clip.
    button.setSize (0, 26);
    EXPECT_TRUE (editortest::inkBounds (draw (ButtonIcon::home, 1.0f)).isEmpty());
}

TEST_F (IconDrawing, PowerAndPolarityTurnWhiteWhenOn)
{
    // With the toggle off, every icon uses the text colour.
    for (auto icon : allIcons)
        EXPECT_EQ (iconColour (button, icon), Palette::text);

    button.setToggleState (true, juce::dontSendNotification);
    for (auto icon : allIcons)
    {
        const bool white = icon == ButtonIcon::power || icon == ButtonIcon::polarity;
        EXPECT_EQ (iconColour (button, icon), white ? juce::Colours::white : Palette::text) << (int) icon;
    }

    // At unit 1.5 the stroke is wide enough to cover whole pixels, so its core is fully opaque
    // white.
    const auto core = strongest (draw (ButtonIcon::power, 1.5f));
    EXPECT_EQ (core.getARGB(), 0xffffffffu);
}

TEST_F (IconDrawing, VisuallyDisabledIconsFade)
{
    button.setToggleState (true, juce::dontSendNotification);
    button.getProperties().set ("visuallyDisabled", true);
    // Alpha 76 of 255 fades the icon while keeping its on or off colour.
    EXPECT_EQ (iconColour (button, ButtonIcon::power).getARGB(), juce::Colours::white.withAlpha ((juce::uint8) 76).getARGB());
    EXPECT_EQ (iconColour (button, ButtonIcon::undo).getARGB(), Palette::text.withAlpha ((juce::uint8) 76).getARGB());

    button.getProperties().remove ("visuallyDisabled");
    // The button's own property is gone, so this fade comes only from the disabled parent.
    editor.setEnabled (false);
    EXPECT_EQ (strongest (draw (ButtonIcon::polarity, 1.5f)).getAlpha(), 76);
}

TEST_F (IconDrawing, SaveAndLoadShareTheTray)
{
    // Unit 2: the square spans y 9..37; the tray's sides start at 0.7 of it (y 28.6).
    const auto save = draw (ButtonIcon::save, 2.0f), load = draw (ButtonIcon::load, 2.0f);
    // The tray band spans y 30..60, below the 28.6 where the tray's sides start. The arrow band
    // spans y 0..26, above that point.
    const juce::Rectangle<int> trayBand (0, 30, 300, 30), arrowBand (0, 0, 300, 26);
    EXPECT_TRUE (editortest::identical (save.getClippedImage (trayBand), load.getClippedImage (trayBand)));
    EXPECT_FALSE (editortest::identical (save.getClippedImage (arrowBand), load.getClippedImage (arrowBand)));
}
} // namespace
