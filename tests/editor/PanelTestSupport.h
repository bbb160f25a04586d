#pragma once

#include "editor/panels/OptionsPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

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

// Index of the first row with this text; -1 when there is none.
inline int rowIndex (const OptionsPanel& panel, const juce::String& text)
{
    const auto& items = panel.getItems();
    for (int i = 0; i < (int) items.size(); ++i)
        if (items[(size_t) i].text == text)
            return i;
    return -1;
}

inline const OptionsPanelItem& rowNamed (const OptionsPanel& panel, const juce::String& text)
{
    const int index = rowIndex (panel, text);
    if (index < 0)
        throw std::runtime_error ("no row " + text.toStdString());
    return panel.getItems()[(size_t) index];
}

// Middle of a shown row in the panel's pixels, found through the panel's own hit test.
inline float rowCentreY (const OptionsPanel& panel, int index)
{
    const float limit = (float) juce::jmax (panel.getHeight(), panel.getTotalHeight());
    for (float y = 0.0f; y < limit; y += 1.0f)
        if (panel.getItemIndexAt (y) == index)
            return y + 13.0f * panel.uiScale;
    throw std::runtime_error ("row " + std::to_string (index) + " is not shown");
}

inline void clickRow (OptionsPanel& panel, int index)
{
    panel.mouseDown (mouseAt (panel, 40.0f, rowCentreY (panel, index)));
}

inline void clickRow (OptionsPanel& panel, const juce::String& text)
{
    clickRow (panel, rowIndex (panel, text));
}

inline void hoverRow (OptionsPanel& panel, int index)
{
    panel.mouseMove (mouseAt (panel, 40.0f, rowCentreY (panel, index)));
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
