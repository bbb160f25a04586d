/*
 * Drives the X server through Xlib, keeping the connection as an untyped pointer that dpy casts
 * back. The constructor opens the display and insists on XTest, and the destructor closes it.
 * moveMouse and click send fake XTest events, flush them, then call the wait callback so the
 * receiving windows can handle them before the next step. grab reads pixels from the root window
 * and scales each one to 8-bit RGB through channel, while shownWindows lists the viewable direct
 * children of the root.
 */
#include "XScreen.h"

#include "HostOptions.h"

// After the JUCE headers: Xlib's macros (None, Bool, Status) would clash with JUCE's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace
{
Display* dpy (void* display)
{
    return static_cast<Display*> (display);
}

// One channel of a pixel scaled to 8 bits, whatever the visual's mask.
juce::uint8 channel (unsigned long pixel, unsigned long mask)
{
    // Without this check a zero mask would make the shift loop below run forever.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const auto maximum = mask >> shift;
    // With a 16-bit red mask of 0xF800, shift is 11 and maximum is 31, so a raw 31 gives 255 and a
    // raw 16 gives 16 * 255 / 31 = 131.
    return (juce::uint8) (((pixel & mask) >> shift) * 255u / maximum);
}
} // namespace

XScreen::XScreen()
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
        throw HostError ("no X server reachable (DISPLAY is not set or not answering)");
    int event = 0, error = 0, major = 0, minor = 0;
    if (! XTestQueryExtension (dpy (display), &event, &error, &major, &minor))
        throw HostError ("the X server has no XTest extension");
}

XScreen::~XScreen()
{
    XCloseDisplay (dpy (display));
}

void XScreen::moveMouse (juce::Point<int> p)
{
    // Flushing pushes the event to the server at once instead of leaving it in Xlib's output
    // buffer.
    XTestFakeMotionEvent (dpy (display), DefaultScreen (dpy (display)), p.x, p.y, CurrentTime);
    XFlush (dpy (display));
    wait (80);
}

void XScreen::click (juce::Point<int> p)
{
    // The pointer is moved first so the press and release land at p.
    moveMouse (p);
    XTestFakeButtonEvent (dpy (display), 1, True, CurrentTime);
    XFlush (dpy (display));
    wait (80);
    XTestFakeButtonEvent (dpy (display), 1, False, CurrentTime);
    XFlush (dpy (display));
    // The longer pause after release gives menus or dialogs the click opens time to appear.
    wait (400);
}

juce::Rectangle<int> XScreen::screenArea() const
{
    auto* d = dpy (display);
    // The origin is (0, 0), so the area covers the whole default screen.
    return { DisplayWidth (d, DefaultScreen (d)), DisplayHeight (d, DefaultScreen (d)) };
}

juce::Image XScreen::grab (juce::Rectangle<int> area) const
{
    auto* d = dpy (display);
    // Clipping keeps XGetImage from being asked for pixels off the screen.
    area = area.getIntersection (screenArea());
    if (area.isEmpty())
        throw HostError ("nothing on the screen to grab");
    // From the root window, so child windows of other depths (an OpenGL view) and windows
    // lying over this one (menus, dialogs) come out as the screen shows them.
    XImage* x = XGetImage (d, DefaultRootWindow (d), area.getX(), area.getY(), (unsigned) area.getWidth(),
                           (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (x == nullptr)
        throw HostError ("XGetImage failed");
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x0 = 0; x0 < area.getWidth(); ++x0)
            {
                const auto p = XGetPixel (x, x0, y);
                pixels.setPixelColour (x0, y, juce::Colour (channel (p, x->red_mask), channel (p, x->green_mask),
                                                            channel (p, x->blue_mask)));
            }
    }
    XDestroyImage (x);
    return image;
}

juce::Array<juce::Rectangle<int>> XScreen::shownWindows() const
{
    auto* d = dpy (display);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    juce::Array<juce::Rectangle<int>> shown;
    if (XQueryTree (d, DefaultRootWindow (d), &root, &parent, &children, &count) == 0)
        return shown;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (d, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
            shown.add ({ attributes.x, attributes.y, attributes.width, attributes.height });
    }
    // XQueryTree allocates the child list, so it is freed after the loop; a failed query returns
    // early with nothing to free.
    XFree (children);
    return shown;
}
