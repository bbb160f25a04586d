#include "AboutBox.h"

#include "FixedAlertWindow.h"

juce::String aboutBoxTitle()
{
    return "QLX-404 Veldmere";
}

juce::String aboutBoxMessage()
{
    return juce::String ("Version ") + JucePlugin_VersionString + "\n\n"
         + "Analog Line Amplifier Emulation Plugin\n"
         + "Standard / Professional LSTM processing engine\n\n"
         + "Tamsel Works";
}

FixedAlertWindow* launchAboutBox (juce::Component& editor, juce::LookAndFeel& editorLook)
{
    auto* box = new FixedAlertWindow (aboutBoxTitle(), aboutBoxMessage());
    box->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    box->applyEditorStyle (editorLook);
    box->launchOver (editor, {});
    return box;
}
