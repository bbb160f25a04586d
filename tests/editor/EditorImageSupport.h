/*
 * Header-only pixel helpers for editor tests. render draws into a fresh software ARGB image.
 * identical, countPixels and inkBounds read images back one pixel at a time through getPixelAt,
 * and writePng saves an image to disk. All are inline free functions with no shared state.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Small helpers for tests that draw into images and inspect pixels.
namespace editortest
{
inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw,
                           juce::Colour background = juce::Colours::transparentBlack)
{
    // Created cleared and then filled with background, so any pixel that draw leaves alone reads
    // back as background.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    draw (g);
    return image;
}

inline bool identical (const juce::Image& a, const juce::Image& b)
{
    // Images of different sizes are never identical; same-size images compare every pixel, alpha
    // included.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

inline int countPixels (const juce::Image& image, const std::function<bool (juce::Colour)>& predicate)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += predicate (image.getPixelAt (x, y)) ? 1 : 0;
    return n;
}

// Bounds of the pixels that are not fully transparent.
inline juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    // any marks whether bounds yet holds a real pixel, so a fully transparent image returns an
    // empty rectangle.
    juce::Rectangle<int> bounds;
    bool any = false;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                const juce::Rectangle<int> p (x, y, 1, 1);
                bounds = any ? bounds.getUnion (p) : p;
                any = true;
            }
    return bounds;
}

inline bool writePng (const juce::Image& image, const juce::File& file)
{
    // Deleting first makes the stream write a new file rather than append to an old one; returns
    // false if the file can't be opened or encoding fails.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace editortest
