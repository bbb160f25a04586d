#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small floating panel with a soft shadow that carries one knob and its caption over the editor.
// The editor owns the knob and the caption, fades the panel in and out and reads `hovered`.
class DryWetOverlay : public juce::Component
{
public:
    DryWetOverlay();
    ~DryWetOverlay() override;

    // Makes both (when not null) visible children of the panel; they stay owned by the caller.
    void attachTo (juce::Slider* knobToCarry, juce::Label* labelToCarry);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    // The shadow rendered at the panel's size; rebuilt only when the size changes.
    const juce::Image& getShadowImage() const noexcept { return shadowImage; }

    juce::Slider* knob = nullptr;
    juce::Label* label = nullptr;
    // The mouse is over the panel itself (not over a child).
    bool hovered = false;

private:
    juce::DropShadow shadow { juce::Colours::black.withAlpha ((juce::uint8) 76), 12, { 0, 6 } };
    juce::Image shadowImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DryWetOverlay)
};
