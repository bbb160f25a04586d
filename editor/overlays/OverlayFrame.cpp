/*
 * Draws the frame shared by the editor's panels. paint renders the drop shadow into an image only
 * when the component's size changes, then draws that image. It then shifts the graphics origin by
 * the inset, so anything the caller draws afterwards is in panel-local coordinates. drawText and
 * drawCaption draw centred labels in the embedded Latin font.
 */
#include "OverlayFrame.h"

#include "../look/EmbeddedTypefaces.h"

juce::Point<float> OverlayFrame::paint (juce::Graphics& g, int width, int height)
{
    // A repaint at the same size reuses the cached shadow image; only a resize renders it again.
    if (shadowImage.isNull() || shadowImage.getWidth() != width || shadowImage.getHeight() != height)
    {
        // jmax keeps the image at least 1 by 1, so a zero-sized component still gets a valid
        // image.
        shadowImage = juce::Image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics sg (shadowImage);
        juce::Path panel;
        panel.addRoundedRectangle (juce::Rectangle<float> ((float) width, (float) height).reduced (inset), cornerSize);
        shadow.drawForPath (sg, panel);
    }
    g.drawImageAt (shadowImage, 0, 0);

    // The translation stays on g after return, so callers must draw their content after calling
    // paint.
    g.addTransform (juce::AffineTransform::translation (inset, inset));
    // For example, a 300 by 200 component gives a 264 by 164 panel; sizes under 36 clamp to zero.
    const auto w = juce::jmax (0.0f, (float) width - 2.0f * inset);
    const auto h = juce::jmax (0.0f, (float) height - 2.0f * inset);
    g.setColour (juce::Colour (0xeb101020));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, cornerSize);
    g.setColour (juce::Colour (0x40ffffff));
    // The half-pixel offset and one-pixel-smaller size keep the 1-pixel outline inside the filled
    // panel.
    g.drawRoundedRectangle (0.5f, 0.5f, w - 1.0f, h - 1.0f, cornerSize, 1.0f);
    return { w, h };
}

void OverlayFrame::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box,
                             juce::Colour colour, float fontHeight)
{
    g.setColour (colour);
    g.setFont (EmbeddedTypefaces::latinFont (fontHeight));
    g.drawText (text, box, juce::Justification::centred, false);
}

void OverlayFrame::drawCaption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box)
{
    drawText (g, text, box, juce::Colour (0xaaddddee), 9.0f);
}
