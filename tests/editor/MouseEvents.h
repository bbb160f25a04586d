#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace editortest
{
// A plain left-button press at position on component, as the component would receive it.
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    auto* source = juce::Desktop::getInstance().getMouseSource (0);
    jassert (source != nullptr);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (*source, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false);
}
} // namespace editortest
