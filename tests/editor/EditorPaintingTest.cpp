/*
 * Renders the editor's over-children layer into a transparent software image and checks single
 * pixels: points on knob rings, segment centres in the peak meter, and the first row of the noise
 * texture. overlayLayer paints a fresh image on each call, so a test repaints after every value or
 * parameter change before it samples. ringPixel turns a proportion of a knob's rotary range into a
 * point on its ring through KnobRings::geometry, and isTrack and isCyan sort the sampled colour.
 * Each test opens the editor through the fixture and ticks its timer so parameter state is applied
 * before painting.
 */
#include "EditorFixture.h"

#include "editor/KnobRings.h"
#include "editor/look/LevelColours.h"
#include "editor/look/Palette.h"

namespace
{
// What the editor draws over its children, on a transparent image of its size.
class EditorPaintingTest : public EditorFixture
{
protected:
    juce::Image overlayLayer()
    {
        // The true argument clears the image to transparent, and its size equals the editor's, so
        // editor coordinates are pixel coordinates with nothing offset.
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // Only the over-children pass is drawn, so the children's own painting never shows in the
        // image and an opaque pixel here came from the editor itself.
        editor->paintOverChildren (g);
        return image;
    }

    // The pixel on the knob's ring at proportion p of its rotary range.
    juce::Colour ringPixel (const juce::Image& image, const juce::Slider& knob, float p)
    {
        const auto ring = KnobRings::geometry (knob, knob.getBounds(), editor->designUnit());
        const float a = ring.angleAt (p);
        // The angle runs clockwise from twelve o'clock, so sin gives the x offset and minus cos
        // the y offset because screen y grows downward; an angle of 0 samples (cx, cy - radius),
        // straight above the centre.
        return image.getPixelAt (juce::roundToInt (ring.cx + ring.radius * std::sin (a)),
                                 juce::roundToInt (ring.cy - ring.radius * std::cos (a)));
    }

    // Colours equal but for antialiasing and premultiplied rounding.
    static bool close (juce::Colour a, juce::Colour b, int tolerance)
    {
        // Alpha is left out: only red, green and blue are compared, each within the tolerance.
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // Bare track is fully opaque and nearly black, with brightness under 0.1.
    static bool isTrack (juce::Colour c) { return c.getAlpha() == 255 && c.getBrightness() < 0.1f; }
    // Loose thresholds, so antialiased edge pixels of the marker still count.
    static bool isCyan (juce::Colour c) { return c.getBlue() > 200 && c.getGreen() > 200 && c.getRed() < 150; }
};

TEST_F (EditorPaintingTest, LevelKnobShowsTheStartMarkerUntilTheArcHasAWholeStep)
{
    // Stage bypass off, so the knob is drawn in colour rather than greyed.
    setParameter ("tubeBypass", 0.0f);
    auto& e = open();
    ticks (1);
    auto& knob = e.tubeDriveKnob;
    const double lo = knob.getMinimum(), span = knob.getMaximum() - knob.getMinimum();

    knob.setValue (lo, juce::sendNotificationSync);
    auto image = overlayLayer();
    // At the minimum the arc is empty, so the ring is lit only at its start, while the midpoint
    // shows bare track.
    EXPECT_TRUE (isCyan (ringPixel (image, knob, 0.0f))) << ringPixel (image, knob, 0.0f).toString();
    EXPECT_TRUE (isTrack (ringPixel (image, knob, 0.5f))) << ringPixel (image, knob, 0.5f).toString();

    // At half span the arc covers proportions 0 to 0.5: 0.25 lies inside it and 0.75 outside.
    knob.setValue (lo + 0.5 * span, juce::sendNotificationSync);
    image = overlayLayer();
    const auto arc = ringPixel (image, knob, 0.25f);
    EXPECT_FALSE (isTrack (arc)) << arc.toString();
    // Above 200 means the arc is drawn nearly opaque, not as a faint glow over the track.
    EXPECT_GT (arc.getAlpha(), 200);
    EXPECT_TRUE (isTrack (ringPixel (image, knob, 0.75f)));

    // A visually disabled knob: the same arc, greyed.
    setParameter ("tubeBypass", 1.0f);
    ticks (1);
    // The knob's value is unchanged and only the bypass moved, so the saturation must fall to
    // under half through the greying alone.
    const auto dimmed = ringPixel (overlayLayer(), knob, 0.25f);
    EXPECT_LT (dimmed.getSaturation(), arc.getSaturation() * 0.5f) << dimmed.toString() << " vs " << arc.toString();
}

TEST_F (EditorPaintingTest, ShelfRingsShowBoostAndCutAlikeAndOnlyAMarkerAtZero)
{
    setParameter ("lowShelfBypass", 0.0f);
    setParameter ("highShelfBypass", 0.0f);
    setParameter ("lowShelfGain", 6.0f);
    setParameter ("highShelfGain", -6.0f);
    auto& e = open();
    ticks (1);
    auto image = overlayLayer();
    // For a range of plus or minus max with 0 at the centre, +6 dB sits at 0.5 + 0.5 * 6 / max, so
    // this samples halfway along the arc; with max 12 the value is at 0.75 and the sample at
    // 0.625.
    const auto boost = ringPixel (image, e.lowShelfKnob, 0.5f + 0.25f * 6.0f / (float) e.lowShelfKnob.getMaximum());
    const auto cut = ringPixel (image, e.highShelfKnob, 0.5f - 0.25f * 6.0f / (float) e.highShelfKnob.getMaximum());
    // Boost and cut of the same size must take the same colour, so the colour follows the size of
    // the gain and not its sign.
    EXPECT_TRUE (close (boost, cut, 8)) << boost.toString() << " vs " << cut.toString();
    EXPECT_GT (boost.getRed(), 200) << "top of the level scale";

    setParameter ("lowShelfGain", 0.0f);
    // The slider is set as well, so the repaint below sees 0 without waiting for a tick.
    e.lowShelfKnob.setValue (0.0, juce::sendNotificationSync);
    image = overlayLayer();
    // At 0 dB there is no arc: off-centre shows track while the centre keeps a marker.
    EXPECT_TRUE (isTrack (ringPixel (image, e.lowShelfKnob, 0.3f)));
    const auto centre = ringPixel (image, e.lowShelfKnob, 0.5f);
    EXPECT_FALSE (isTrack (centre));
    EXPECT_GT (centre.getBlue(), 200) << "the -36 dB blue of a 0 dB shelf";
}

TEST_F (EditorPaintingTest, PeakMeterLightsSegmentsByLevel)
{
    auto& e = open();
    const auto bounds = e.peakMeterBounds;
    const float u = e.designUnit();
    // Bar width is the smaller of 22.5 units and 18% of the meter width.
    const float barW = std::min (22.5f * u, 0.18f * (float) bounds.getWidth());
    const float mid = (float) bounds.getX() + (float) bounds.getWidth() / 2.0f;
    // Centre x of the outermost left bar and the outermost right bar around the meter's midline.
    // With u = 1 and a width of 200, barW = 22.5 and inputLeftX = x + 100 - 3 - 22.5 - 1 - 22.5 +
    // 11.25, which rounds to x + 62.
    const int inputLeftX = juce::roundToInt (mid - 3.0f * u - barW - u - barW + barW / 2.0f);
    const int outputRightX = juce::roundToInt (mid + 3.0f * u + barW + u + barW / 2.0f);
    const float pitch = 2.5f * u;
    // Segments stack upward from the bottom every 2.5 units; both y values sit half a unit into
    // the lowest and the highest whole segment. A height of 100 at u = 1 gives 40 segments, and
    // topY lies 99.5 above the bottom.
    const int bottomY = (int) ((float) bounds.getBottom() - pitch + 0.5f * u);
    const int topY = (int) ((float) bounds.getBottom() - std::floor ((float) bounds.getHeight() / pitch) * pitch + 0.5f * u);

    std::fill (e.peakLevels, e.peakLevels + 4, 0.0f);
    auto image = overlayLayer();
    // Unlit segments stay at alpha about 31; lit ones, below, are about 230.
    EXPECT_NEAR (image.getPixelAt (inputLeftX, bottomY).getAlpha(), 31, 2);
    EXPECT_NEAR (image.getPixelAt (inputLeftX, topY).getAlpha(), 31, 2);

    e.peakLevels[0] = 1.0f;
    image = overlayLayer();
    const auto top = image.getPixelAt (inputLeftX, topY);
    EXPECT_NEAR (top.getAlpha(), 230, 2);
    // A full-scale input lights the whole column, with the top segment in the 0 dB colour and the
    // bottom in the -36 dB colour, so each segment's colour follows its place on the scale.
    EXPECT_TRUE (close (top, levelToColour (0.0f), 3)) << top.toString();
    const auto bottom = image.getPixelAt (inputLeftX, bottomY);
    EXPECT_NEAR (bottom.getAlpha(), 230, 2);
    EXPECT_TRUE (close (bottom, levelToColour (-36.0f), 3)) << bottom.toString();
    // Only index 0 was raised, and this column at the far right stays unlit.
    EXPECT_NEAR (image.getPixelAt (outputRightX, topY).getAlpha(), 31, 2) << "other columns stay dark";
}

// The grain is the same in every editor: a fixed generator from a fixed seed. Pixels are stored
// premultiplied, so the greys 0, 179, 235, 135, 105 at alpha 6 read as about a fortieth of that.
TEST_F (EditorPaintingTest, NoiseTextureStartsWithTheGeneratorsFirstGreys)
{
    auto& e = open();
    ASSERT_TRUE (e.noiseTexture.isValid());
    // The texture is 256 pixels wide.
    EXPECT_EQ (e.noiseTexture.getWidth(), 256);
    const juce::Image::BitmapData pixels (e.noiseTexture, juce::Image::BitmapData::readOnly);
    const int greys[] { 0, 179, 235, 135, 105 };
    for (int x = 0; x < 5; ++x)
    {
        // Reading PixelARGB straight from the bitmap sees the stored premultiplied channels, which
        // is what the expected grey * 6 / 255 assumes; for 179 that is about 4.2.
        const auto* p = reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, 0));
        EXPECT_EQ (p->getAlpha(), 6) << x;
        EXPECT_NEAR (p->getRed(), greys[x] * 6.0 / 255.0, 1.0) << x;
        // Red equal to blue, so the pixel is a grey.
        EXPECT_EQ (p->getRed(), p->getBlue()) << x;
    }
}
} // namespace
