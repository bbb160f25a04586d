/*
 * Draws the editor in two layers. paint stretches a cached background image, made of radial glows,
 * a vignette and an optional tiled noise texture, and then draws the header and footer bands on
 * top. rebuildBackground renders that image at the display's pixel density, and paint rebuilds it
 * whenever it is dirty, missing or the wrong size. paintOverChildren clips out open menus, then
 * draws button icons, knob rings and the peak columns over the children, and finally the help
 * bubble outside that clip. Rings and the meter are drawn only where they meet the clip, so small
 * repaints stay cheap.
 */
#include "VeldmereEditor.h"

#include "KnobRings.h"
#include "LevelText.h"

#include <optional>
#include "controls/CpuLoadPainter.h"
#include "look/Icons.h"
#include "look/LevelColours.h"
#include "look/Palette.h"

// The editor paints the background under its children and the rings, peak meter and help
// bubble over them. The background is rendered once per size into an image at the display's
// pixel density.
namespace
{
// Uses the scale of the display under the component's centre, or 2.0 when no display is found
// there.
float displayScaleAt (const juce::Component& component)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (
        component.getScreenBounds().getCentre());
    return display != nullptr ? (float) display->scale : 2.0f;
}

struct Glow
{
    // Centre and radius are fractions of the field, with the radius measured against its longer
    // side. inner is the centre colour. A stop of 0 or more adds stopColour at that fraction,
    // while -1 adds no stop.
    float x, y, radius;
    juce::uint32 inner;
    float stop;
    juce::uint32 stopColour;
};

// Soft coloured light over the dark field; the last one is a vignette.
const Glow glows[] {
    { 0.22f, 0.55f, 0.5f, 0xa6b03030, 0.25f, 0x73c04535 },
    { 0.42f, 0.40f, 0.45f, 0x99203080, -1.0f, 0 },
    { 0.65f, 0.38f, 0.5f, 0x9918a070, 0.25f, 0x6630a878 },
    { 0.60f, 0.35f, 0.22f, 0x4c98c840, -1.0f, 0 },
    { 0.82f, 0.45f, 0.38f, 0x8c2060c0, -1.0f, 0 },
    { 0.48f, 0.50f, 0.28f, 0x330c0a1a, -1.0f, 0 },
};

void fillPeakColumns (juce::Graphics& g, juce::Rectangle<int> bounds, const float levels[4], float u)
{
    if (bounds.getHeight() < 1)
        return;
    const float pitch = 2.5f * u, sh = 1.5f * u;
    // The number of segments that fit the height, at least 1; 100 pixels at u = 1 gives 40.
    const int v = std::max (1, (int) ((float) bounds.getHeight() / pitch));
    // A bar is 22.5 units wide, capped at 18% of the bounds width.
    const float barW = std::min (22.5f * u, 0.18f * (float) bounds.getWidth());
    const float mid = (float) bounds.getX() + (float) bounds.getWidth() / 2.0f;
    const float columnX[4] { mid - 3.0f * u - barW - u - barW, mid - 3.0f * u - barW, mid + 3.0f * u,
                             mid + 3.0f * u + barW + u };
    int lit[4];
    for (int c = 0; c < 4; ++c)
    {
        // Levels are linear gains, and 0 or less counts as -36 dB. The -36..0 dB range maps onto
        // 0..1, so -18 dB lights 20 of 40 segments.
        const float db = levels[c] > 0.0f ? std::max (-36.0f, 20.0f * std::log10 (levels[c])) : -36.0f;
        lit[c] = (int) (juce::jlimit (0.0f, 1.0f, db / 36.0f + 1.0f) * (float) v);
    }
    for (int i = 0; i < v; ++i)
    {
        const float y = (float) bounds.getBottom() - (float) (i + 1) * pitch;
        // A segment's colour is set by its height, from -36 dB at the bottom to 0 dB at the top.
        // Lit segments are nearly opaque and unlit ones faint.
        const auto base = levelToColour ((float) i / (float) std::max (v - 1, 1) * 36.0f - 36.0f);
        for (int c = 0; c < 4; ++c)
        {
            g.setColour (base.withAlpha ((juce::uint8) (i < lit[c] ? 230 : 31)));
            g.fillRect (columnX[c], y, barW, sh);
        }
    }
}
} // namespace

void VeldmereEditor::CpuLoadIndicator::paint (juce::Graphics& g)
{
    paintCpuLoad (g, (float) getWidth(), (float) getHeight(), load);
}

void VeldmereEditor::rebuildBackground (int pw, int ph, float ds)
{
    // The image is pw by ph physical pixels, and the graphics is scaled by ds, so everything below
    // draws in editor units.
    backgroundImage = juce::Image (juce::Image::RGB, pw, ph, false, juce::NativeImageType());
    juce::Graphics g (backgroundImage);
    g.addTransform (juce::AffineTransform::scale (ds));
    // The field is the editor width by 850 design units; gradient radii are measured against the
    // larger of the two.
    const float W = (float) getWidth(), Hd = 850.0f * designUnit(), M = std::max (W, Hd);
    const juce::Rectangle<int> field (0, 0, (int) W, (int) Hd);

    g.fillAll (Palette::editorBackground);
    for (const auto& glow : glows)
    {
        const juce::Point<float> centre (glow.x * W, glow.y * Hd);
        // Each radial gradient fades from the glow colour at its centre to transparent at radius ×
        // M.
        juce::ColourGradient gradient (juce::Colour (glow.inner), centre, juce::Colour (0x00000000),
                                       centre.translated (glow.radius * M, 0.0f), true);
        if (glow.stop >= 0.0f)
            gradient.addColour (glow.stop, juce::Colour (glow.stopColour));
        g.setGradientFill (gradient);
        g.fillRect (field);
    }
    // The vignette is clear out to 70% of its radius, then darkens toward its edge at 0.65 × M.
    const juce::Point<float> vignetteCentre (0.5f * W, 0.45f * Hd);
    juce::ColourGradient vignette (juce::Colour (0x00000000), vignetteCentre, juce::Colour (0x33050508),
                                   vignetteCentre.translated (0.65f * M, 0.0f), true);
    vignette.addColour (0.7, juce::Colour (0x00000000));
    g.setGradientFill (vignette);
    g.fillRect (field);

    if (noiseTexture.isValid())
    {
        g.setTiledImageFill (noiseTexture, 0, 0, 1.0f);
        g.fillRect (field);
    }
    // After this, paint rebuilds the image only when the flag is set again, the image becomes
    // invalid or its pixel size changes.
    backgroundDirty = false;
}

void VeldmereEditor::paint (juce::Graphics& g)
{
    const float u = designUnit();
    const int bandH = juce::roundToInt (40.0f * u);
    const int line = juce::roundToInt (u);
    const float ds = displayScaleAt (*this);
    // The editor's size in physical pixels, at least 1 by 1; a resize or a change in display scale
    // triggers a rebuild.
    const int pw = std::max (1, juce::roundToInt ((float) getWidth() * ds));
    const int ph = std::max (1, juce::roundToInt ((float) getHeight() * ds));
    if (backgroundDirty || ! backgroundImage.isValid() || backgroundImage.getWidth() != pw
        || backgroundImage.getHeight() != ph)
        rebuildBackground (pw, ph, ds);
    // The image is stretched back to the logical bounds, so at scale 2 each logical pixel receives
    // 2 by 2 image pixels.
    g.drawImage (backgroundImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);

    // Header and footer bands, each 40 design units tall, with a one-unit accent line on the side
    // facing the middle.
    const int W = getWidth(), H = getHeight();
    g.setColour (Palette::controlBackground);
    g.fillRect (0, 0, W, bandH);
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 64));
    g.fillRect (0, bandH, W, line);
    g.fillRect (0, H - bandH, W, line);
    g.setColour (Palette::controlBackground);
    g.fillRect (0, H - bandH + line, W, bandH);
}

void VeldmereEditor::paintOverChildren (juce::Graphics& g)
{
    // Nothing is drawn over an open menu; the help bubble still is.
    std::optional<juce::Graphics::ScopedSaveState> menuClip;
    // The saved state limits the menu exclusion to the icons, rings and meter; resetting it
    // restores the full clip for the help bubble.
    if (settingsPanel.isVisible() || presetPanel.isVisible())
    {
        menuClip.emplace (g);
        excludeOpenPanels (g);
    }
    // Passed to each drawer so it can skip items outside the area being repainted.
    const auto clip = g.getClipBounds();
    for (auto [button, icon] : { std::pair (&masterBypassButton, ButtonIcon::power), std::pair (&polarityButton, ButtonIcon::polarity),
                                 std::pair (&undoButton, ButtonIcon::undo), std::pair (&redoButton, ButtonIcon::redo),
                                 std::pair (&savePresetButton, ButtonIcon::save), std::pair (&loadPresetButton, ButtonIcon::load),
                                 std::pair (&homeButton, ButtonIcon::home), std::pair (&settingsButton, ButtonIcon::settings) })
        drawButtonIcon (g, *button, icon, clip, designUnit());
    paintOverlayKnobRings (g, clip);
    paintKnobRings (g, clip);
    // The peak meter is drawn only when it has an area and that area meets the clip.
    if (peakMeterBounds.getWidth() > 0 && peakMeterBounds.getHeight() > 0 && peakMeterBounds.intersects (clip))
        fillPeakColumns (g, peakMeterBounds, peakLevels, designUnit());
    menuClip.reset();
    if (helpBubbleLabel.isVisible())
        paintHelpBubble (g);
}

// The rings of the two knobs carried by the hover panels fade with their panel.
void VeldmereEditor::paintOverlayKnobRings (juce::Graphics& g, juce::Rectangle<int> clip)
{
    const float u = designUnit();
    // A 14-unit margin around each knob, so rings reaching past the knob's bounds still count as
    // meeting the clip.
    const int m = juce::roundToInt (14.0f * u);
    KnobRings rings (g, u);
    const auto withRing = [&] (DryWetOverlay& overlay, juce::Slider& knob, float alpha, auto&& draw)
    {
        if (! overlay.isVisible() || alpha < 0.001f)
            return;
        // These knobs sit inside their overlay, so their bounds are shifted by the overlay's
        // position to get editor coordinates.
        const auto kr = knob.getBounds() + overlay.getPosition();
        const auto area = kr.expanded (m);
        if (kr.isEmpty() || ! area.intersects (clip))
            return;
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (area);
        // Opacity follows the overlay's fade alpha; an alpha near 1 draws fully opaque.
        if (alpha < 0.999f)
            g.setOpacity (alpha);
        draw (KnobRings::geometry (knob, kr, u));
    };

    withRing (dryWetOverlay, dryWetKnob, dryWetOverlayAlpha, [&] (const KnobRings::Geometry& ring)
    {
        rings.drawTrack (ring);
        rings.drawPointerMarker (ring, ring.angleAt (KnobRings::proportion (dryWetKnob)), ! isVisuallyDisabled (dryWetKnob));
    });
    withRing (clipCeilingOverlay, clipCeilingKnob, clipCeilingOverlayAlpha, [&] (const KnobRings::Geometry& ring)
    {
        const bool dimmed = isVisuallyDisabled (clipCeilingKnob);
        auto colour = levelProportionToColour (LevelText::clipReductionProportion (lastClipReduction));
        colour = dimmed ? KnobRings::dim (colour) : colour;
        const float p = KnobRings::proportion (clipCeilingKnob);
        rings.drawTrack (ring);
        // Above 0.996 the ceiling draws only a marker at the ring's end. Otherwise an arc runs
        // from the knob's position to the end, coloured by clip reduction.
        if (p > 0.996f)
            rings.drawMarker (ring, ring.end, colour);
        else
            rings.drawStyledArc (ring, ring.angleAt (p), ring.end, colour, ! dimmed);
    });
}

void VeldmereEditor::paintKnobRings (juce::Graphics& g, juce::Rectangle<int> clip)
{
    const float u = designUnit();
    const int m = juce::roundToInt (14.0f * u);
    KnobRings rings (g, u);
    const auto areaOf = [this] (const juce::Slider& knob) { return getLocalArea (knob.getParentComponent(), knob.getBounds()); };
    // Only what meets the clip is drawn, so the timer's small repaints redraw one ring each.
    const auto shows = [&] (const juce::Slider& knob)
    { return knob.isVisible() && areaOf (knob).expanded (m).intersects (clip); };

    // These knobs draw a level arc; below 0.004 a pointer marker at the start shows where they
    // sit.
    for (auto* knob : { &tubeDriveKnob, &analogExpansionKnob, &hysteresisKnob, &hysteresisBloomKnob, &amplitudeLfoKnob,
                        &transToleranceKnob, &clipCharacterKnob, &clipSymmetryKnob, &lpfResonanceKnob,
                        &hpfResonanceKnob })
    {
        if (! shows (*knob))
            continue;
        const auto ring = KnobRings::geometry (*knob, areaOf (*knob), u);
        const float p = KnobRings::proportion (*knob);
        rings.drawLevelArc (*knob, ring, p);
        if (p < 0.004f)
            rings.drawPointerMarker (ring, ring.start, ! isVisuallyDisabled (*knob));
    }

    // Clip drive's arc runs from the start to its position and uses the same reduction colour as
    // the ceiling ring.
    const float q = LevelText::clipReductionProportion (lastClipReduction);
    if (shows (clipDriveKnob))
    {
        const auto ring = KnobRings::geometry (clipDriveKnob, areaOf (clipDriveKnob), u);
        auto colour = levelProportionToColour (q);
        const bool dimmed = isVisuallyDisabled (clipDriveKnob);
        colour = dimmed ? KnobRings::dim (colour) : colour;
        const float p = KnobRings::proportion (clipDriveKnob);
        rings.drawTrack (ring);
        if (p < 0.004f)
            rings.drawMarker (ring, ring.start, colour);
        else
            rings.drawStyledArc (ring, ring.start, ring.angleAt (p), colour, ! dimmed);
    }

    // Trim rings take their colour from the levels that updateKnobLevelColours stores in
    // lastLevelValues.
    if (shows (inputTrimKnob))
        rings.drawBipolarRing (inputTrimKnob, KnobRings::geometry (inputTrimKnob, areaOf (inputTrimKnob), u),
                               levelToColour (lastLevelValues[0]));
    if (shows (outputTrimKnob))
    {
        // The output ring stays below the header band.
        juce::Graphics::ScopedSaveState state (g);
        const int bandH = juce::roundToInt (40.0f * u);
        // Clips away everything above bandH.
        g.reduceClipRegion (0, bandH, getWidth(), getHeight() - bandH);
        rings.drawBipolarRing (outputTrimKnob, KnobRings::geometry (outputTrimKnob, areaOf (outputTrimKnob), u),
                               levelToColour (lastLevelValues[1]));
    }
    // Shelf rings colour by absolute gain over 6, so 3 dB gives 0.5, which is -18 on the colour
    // scale.
    for (auto* shelf : { &lowShelfKnob, &highShelfKnob })
        if (shows (*shelf))
            rings.drawBipolarRing (*shelf, KnobRings::geometry (*shelf, areaOf (*shelf), u),
                                   levelToColour (juce::jlimit (0.0f, 1.0f, (float) std::abs (shelf->getValue()) / 6.0f) * 36.0f - 36.0f));
}

void VeldmereEditor::paintHelpBubble (juce::Graphics& g)
{
    HelpBubble::paint (g, helpBubbleLabel.getBounds(), helpBubbleLabel.getText(), helpBubbleAlpha, designUnit(),
                       helpBubbleFonts(), overlayImage);
}
