#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

// Two analog-style needle dials, "IN" and "OUT", each with a left and a right needle. The static
// dials are drawn once into an image at the display's pixel density; each paint strokes only the
// four needles, whose smoothers advance one step per paint.
class RmsMeter : public juce::Component
{
public:
    RmsMeter();

    // Needle angle in radians, -0.5 at -36 dB and below to +0.5 at 0 dB and above.
    static float decibelsToPosition (float decibels);

    // Linear RMS amplitudes.
    void setLevels (float inputLeftLevel, float inputRightLevel, float outputLeftLevel, float outputRightLevel);
    // Pixels between the dials; a negative gap means 16 units of width / 400. Changes of half a
    // pixel or less are ignored so a resize does not redraw the dials for nothing.
    void setDialGap (float gapPixels);

    void resized() override;
    void paint (juce::Graphics&) override;

    // Times the dial image has been redrawn; lets tests check the caching.
    int getDialImageRedraws() const noexcept { return dialImageRedraws; }

private:
    struct DialGeometry
    {
        juce::Rectangle<float> inDial, outDial;
        float unit;
    };

    DialGeometry geometry() const;
    void drawDial (juce::Graphics&, juce::Rectangle<float> dial, const juce::String& name, float unit) const;
    void drawNeedle (juce::Graphics&, juce::Rectangle<float> dial, float level, float unit) const;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputLeft, inputRight, outputLeft, outputRight;
    float dialGap = -1.0f;
    juce::Image dialImage;
    bool dialImageDirty = true;
    float displayScale = 1.0f;
    int dialImageRedraws = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RmsMeter)
};
