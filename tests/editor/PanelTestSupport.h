#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// JUCE's own message pump step (juce_linux_Messaging.cpp); not in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Mouse and key events for driving panels directly, without a window or an X server.
namespace PanelTestSupport
{
inline juce::MouseEvent mouseAt (juce::Component& target, float x, float y, juce::ModifierKeys mods = {})
{
    const juce::Point<float> position (x, y);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &target, &target, now, position, now, 1, false);
}

// Listings compared as one text each, so a failure shows the lines.
inline std::string lines (const juce::StringArray& array)
{
    return array.joinIntoString ("\n").toStdString();
}

inline juce::MouseWheelDetails wheel (float deltaY)
{
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    return details;
}

// Runs the message loop for a while, so posted closures and timers get their turn. Unlike
// stopDispatchLoop, which stops all later posting for good, this can run any number of times.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace PanelTestSupport
