#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class FixedAlertWindow;

// The About box's texts.
juce::String aboutBoxTitle();
juce::String aboutBoxMessage();

// Opens the About box over the editor and returns at once; the box deletes itself when "OK" or
// Escape closes it. The returned pointer is only valid until then.
FixedAlertWindow* launchAboutBox (juce::Component& editor, juce::LookAndFeel& editorLook);
