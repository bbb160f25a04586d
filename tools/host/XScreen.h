#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

// The X server behind DISPLAY, reached directly rather than through JUCE: input events go in
// through XTest as a real mouse's would (so they reach a plug-in's window whatever toolkit copy
// drew it), and pictures come out with XGetImage (xwd fails once an OpenGL child window exists).
class XScreen
{
public:
    // Throws HostError when no X server is reachable.
    XScreen();
    ~XScreen();

    // Runs between input events so both sides can handle them.
    std::function<void (int milliseconds)> wait = [] (int) {};

    void moveMouse (juce::Point<int> screenPosition);
    void click (juce::Point<int> screenPosition);

    // What the screen shows in this area (screen pixels), read back from the server.
    juce::Image grab (juce::Rectangle<int> screenArea) const;
    // The top-level windows now shown (menus and dialogs included), in screen pixels.
    juce::Array<juce::Rectangle<int>> shownWindows() const;
    juce::Rectangle<int> screenArea() const;

private:
    void* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (XScreen)
};
