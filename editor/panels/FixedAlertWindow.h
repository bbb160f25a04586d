#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The editor's modal message boxes: an alert window that stays where the editor puts it. The
// framework's alert window drags itself on mouse-down/drag; this one ignores both.
class FixedAlertWindow : public juce::AlertWindow
{
public:
    FixedAlertWindow (const juce::String& title, const juce::String& message);
    ~FixedAlertWindow() override;

    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}

    // The framework's alert window leaves custom components to the caller; one added here
    // belongs to the box and goes with it.
    void addOwnedCustomComponent (std::unique_ptr<juce::Component> component);

    // The editor's look-and-feel and the dialog colours, buttons included: call after adding the
    // buttons.
    void applyEditorStyle (juce::LookAndFeel& editorLook);

    // Centres the box on the editor, takes keyboard focus and goes modal without blocking. The box
    // deletes itself when dismissed, after onClosed (which may be empty) got the button's result.
    void launchOver (juce::Component& editor, std::function<void (int)> onClosed);

    // Keeps an open box centred while the editor is resized; nothing when no FixedAlertWindow is
    // the modal component.
    static void centreCurrentBoxOn (juce::Component& editor);

private:
    void centreOn (juce::Component& editor);

    std::vector<std::unique_ptr<juce::Component>> ownedComponents;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixedAlertWindow)
};
