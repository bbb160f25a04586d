#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A segmented switch of two or three labelled segments with a tinted thumb that slides to the
// selected one. It holds no parameter: a click only reports the segment, and the owner sets the
// index (animated or not) when its parameter or state changes.
class SlideToggle : public juce::Component,
                    private juce::Timer
{
public:
    SlideToggle() = default;

    void setLabels (const juce::String& first, const juce::String& second);
    // Three-way only when the third label is not empty.
    void setLabels3 (const juce::String& first, const juce::String& second, const juce::String& third);
    // Clamped to the segments; animated moves run a 16 ms timer until the thumb settles.
    void setIndex (int index, bool animate);
    void setOn (bool on, bool animate) { setIndex (on ? 1 : 0, animate); }

    bool isAnimating() const noexcept { return isTimerRunning(); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // Called with the clicked segment; takes precedence over onClick.
    std::function<void (int)> onSegmentClicked;
    std::function<void()> onClick;

    int currentIndex = 0;
    float position = 0.0f; // drawn thumb position in segments; equals currentIndex when settled
    int numPositions = 2;
    bool segmentEnabled[3] { true, true, true };
    juce::String labels[3] { "A", "B", {} };
    juce::Colour segmentColours[3] { juce::Colour (0xff4fc3f7), juce::Colour (0xffff9800), juce::Colour (0xffff8800) };
    juce::Colour textColour { 0xffddddee };
    float labelFontHeight = 12.0f;
    juce::Typeface::Ptr labelTypeface;

    // The animation step, public so the settle can be driven without a message loop.
    void timerCallback() override;

private:
    juce::Colour thumbColour() const;
    juce::Colour labelColour (int segment, float alphaScale) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlideToggle)
};
