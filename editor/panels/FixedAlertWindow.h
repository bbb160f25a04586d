#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's modal message boxes: an alert window that stays where the editor puts it. The
// framework's alert window drags itself on mouse-down/drag; this one ignores both.
class FixedAlertWindow : public juce::AlertWindow
{
public:
    FixedAlertWindow (const juce::String& title, const juce::String& message);

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}

    // The editor's look-and-feel and the dialog colours, buttons included: call after adding the
    // buttons.
    void applyEditorStyle (juce::LookAndFeel& editorLook);

    // Centres the box on the editor, takes keyboard focus and goes modal without blocking. The box
    // deletes itself when dismissed, after onClosed (which may be empty) got the button's result.
    void launchOver (juce::Component& editor, std::function<void (int)> onClosed);

    // Keeps an open box centred while the editor is resized; nothing when the modal component is
    // not a FixedAlertWindow launched over this editor (modal state is shared by every plug-in
    // instance in the host's process).
    static void centreCurrentBoxOn (juce::Component& editor);

private:
    void centreOn (juce::Component& editor);

    juce::Component::SafePointer<juce::Component> owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedAlertWindow)
};
