/*
 * Draws a rounded floating panel over a cached drop shadow and lays out, inside it, the knob and
 * caption handed over by attachTo. attachTo stores the two pointers and adds them as children.
 * resized puts the caption along the bottom and the knob above it, using margins scaled from the
 * inner width and shifted by the shadow margin. paint renders the shadow into an image only when
 * the component's size differs from the cached image, then fills and outlines the panel on top.
 */
#include "DryWetOverlay.h"

#include "../look/Palette.h"

namespace
{
constexpr int shadowMargin = 18; // room round the panel for the blurred, offset shadow
constexpr float cornerSize = 6.0f;
} // namespace

DryWetOverlay::DryWetOverlay()
{
    // The panel itself must receive mouse events for mouseEnter and mouseExit to update `hovered`,
    // and the carried children still get their own clicks.
    setInterceptsMouseClicks (true, true);
}

// The carried knob and caption belong to the editor; the base class only detaches them.
DryWetOverlay::~DryWetOverlay() = default;

void DryWetOverlay::attachTo (juce::Slider* knobToCarry, juce::Label* labelToCarry)
{
    knob = knobToCarry;
    label = labelToCarry;
    // Both pointers are cast to a common base so they fit in one initializer list; a null one is
    // skipped, so either may be absent.
    for (juce::Component* child : { (juce::Component*) knob, (juce::Component*) label })
        if (child != nullptr)
            addAndMakeVisible (child);
}

void DryWetOverlay::mouseEnter (const juce::MouseEvent&) { hovered = true; }
void DryWetOverlay::mouseExit (const juce::MouseEvent&) { hovered = false; }

void DryWetOverlay::resized()
{
    // Nothing is positioned until both are attached.
    if (knob == nullptr || label == nullptr)
        return;

    // The inner size excludes the shadow margin on each side and is clamped at zero, so a
    // component narrower than 36 px gives an empty area instead of a negative one.
    const int w = juce::jmax (0, getWidth() - 2 * shadowMargin);
    const int h = juce::jmax (0, getHeight() - 2 * shadowMargin);

    // Every margin follows the inner width, so the panel keeps its proportions as it scales.
    const float fw = (float) w;
    // Example: an inner width of 130 gives side 8, top 10, bottom 6 and caption height 18.
    const int side = juce::roundToInt (fw * 0.06153846f);
    const int top = juce::roundToInt (fw * 0.07692308f);
    const int bottom = juce::roundToInt (fw * 0.046153847f);
    const int labelHeight = juce::roundToInt (fw * 0.13846155f);

    juce::Rectangle<int> area (0, 0, w, h);
    area.removeFromLeft (side);
    area.removeFromRight (side);
    area.removeFromTop (top);
    area.removeFromBottom (bottom);
    const auto labelArea = area.removeFromBottom (labelHeight);
    // A side-sized gap separates the caption from the knob. Example: with an inner height of 130,
    // 114 remain after top and bottom, 96 after the caption and 88 for the knob.
    area.removeFromBottom (side);

    // The layout was computed from (0, 0), so both rectangles are moved by the margin to land
    // inside the panel.
    label->setBounds (labelArea.translated (shadowMargin, shadowMargin));
    knob->setBounds (area.translated (shadowMargin, shadowMargin));
}

void DryWetOverlay::paint (juce::Graphics& g)
{
    const auto panel = getLocalBounds().toFloat().reduced ((float) shadowMargin);

    // The shadow depends only on the component's size, so it is re-rendered only when that
    // changes. jmax keeps the image at least 1x1, and `true` clears it to transparent.
    if (shadowImage.isNull() || shadowImage.getWidth() != getWidth() || shadowImage.getHeight() != getHeight())
    {
        shadowImage = juce::Image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()),
                                   true, juce::NativeImageType());
        juce::Graphics sg (shadowImage);
        juce::Path outline;
        outline.addRoundedRectangle (panel, cornerSize);
        shadow.drawForPath (sg, outline);
    }
    // The shadow goes first, so the nearly opaque panel fill covers its centre.
    g.drawImageAt (shadowImage, 0, 0);

    g.setColour (Palette::controlBackground.withAlpha ((juce::uint8) 235));
    g.fillRoundedRectangle (panel, cornerSize);
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 76));
    // Inset by half a pixel so the 1-pixel outline stays inside the filled panel's edge.
    g.drawRoundedRectangle (panel.reduced (0.5f), cornerSize, 1.0f);
}
