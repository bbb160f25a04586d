/*
 * Wraps the framework's alert window for the editor. A box is constructed, given custom components
 * and buttons, styled by applyEditorStyle, then shown by launchOver, which enters a self-deleting
 * modal state. Components handed over through addOwnedCustomComponent live in ownedComponents and
 * are detached in the destructor before the vector frees them. centreCurrentBoxOn lets the editor
 * re-centre whichever of these boxes is currently modal.
 */
#include "FixedAlertWindow.h"

#include "../look/Palette.h"

FixedAlertWindow::FixedAlertWindow (const juce::String& title, const juce::String& message)
    : juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, nullptr)
{
}

FixedAlertWindow::~FixedAlertWindow()
{
    // Out of the box's lists before they are deleted, so it never holds a dangling child.
    for (auto& owned : ownedComponents)
        for (int i = getNumCustomComponents(); --i >= 0;)
            if (getCustomComponent (i) == owned.get())
                removeCustomComponent (i);
}

void FixedAlertWindow::addOwnedCustomComponent (std::unique_ptr<juce::Component> component)
{
    // The raw pointer stays valid after the move, because only the unique_ptr moves, not the
    // component.
    addCustomComponent (component.get());
    ownedComponents.push_back (std::move (component));
}

void FixedAlertWindow::applyEditorStyle (juce::LookAndFeel& editorLook)
{
    if (&getLookAndFeel() != &editorLook)
        setLookAndFeel (&editorLook);

    setColour (juce::AlertWindow::backgroundColourId, Palette::dialogBackground.withAlpha ((juce::uint8) 224));
    setColour (juce::AlertWindow::textColourId, Palette::text);
    setColour (juce::AlertWindow::outlineColourId, Palette::border);

    // Only buttons that are already children get restyled, which is why this must follow
    // addButton.
    for (auto* child : getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setColour (juce::TextButton::buttonColourId, Palette::buttonBackground);
            button->setColour (juce::TextButton::textColourOffId, Palette::accent);
        }
}

void FixedAlertWindow::centreOn (juce::Component& editor)
{
    centreAroundComponent (&editor, getWidth(), getHeight());
}

void FixedAlertWindow::launchOver (juce::Component& editor, std::function<void (int)> onClosed)
{
    centreOn (editor);
    // The first true takes keyboard focus and the last true deletes the box when it is dismissed;
    // the wrapper calls onClosed only when it is non-empty.
    enterModalState (true, juce::ModalCallbackFunction::create ([onClosed = std::move (onClosed)] (int result)
                                                                {
                                                                    if (onClosed)
                                                                        onClosed (result);
                                                                }),
                     true);
}

void FixedAlertWindow::centreCurrentBoxOn (juce::Component& editor)
{
    // Any other kind of modal component, or none, makes this do nothing.
    if (auto* box = dynamic_cast<FixedAlertWindow*> (juce::Component::getCurrentlyModalComponent()))
        box->centreOn (editor);
}
