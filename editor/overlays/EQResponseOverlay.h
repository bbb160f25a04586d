#pragma once

#include "OverlayFrame.h"

#include <array>
#include <vector>

/** The combined magnitude response of the two shelves, the low-pass and the high-pass filter,
    drawn as one curve from 3 Hz to 5/12 of the host rate and coloured by the filter that shapes
    each point most. The response is recomputed only when an input moves past its threshold. */
class EQResponseOverlay : public juce::Component
{
public:
    static constexpr int numPoints = 128;
    using Curve = std::array<float, numPoints>;

    struct Settings
    {
        float lowShelfGain = 0.0f, highShelfGain = 0.0f; // dB
        bool lowShelfBypassed = false, highShelfBypassed = false;
        bool lpfOn = false;
        float lpfFrequency = 0.0f, lpfQ = 0.707f; // the corner the host-rate low-pass uses
        bool hpfOn = false;
        float hpfFrequency = 0.0f, hpfQ = 0.707f;
        float lpfResonance = 0.0f, hpfResonance = 0.0f; // knob values, 0..100 %
        float filterRate = 0.0f;                          // rate of the shelves and the high-pass
        float hostRate = 48000.0f;                        // rate of the low-pass; sets the span
    };

    struct GridLine
    {
        float frequency;
        const char* label;
    };

    EQResponseOverlay();
    ~EQResponseOverlay() override;

    /** Returns true when something moved past its threshold, so the response was recomputed and
        the component repainted. */
    bool updateFromSettings (const Settings& s);

    void paint (juce::Graphics& g) override;

    /** Highest plotted frequency for a host rate. */
    static float topFrequency (float hostRate) noexcept;
    /** x of a frequency on the curve's axis, clamped to the plot of width plotWidth starting at 6. */
    static float frequencyToX (float frequency, float top, float plotWidth) noexcept;
    /** The labelled grid frequencies that fit below 0.95 x the top frequency. */
    static std::vector<GridLine> gridLines (float hostRate);

    const Curve& getFrequencies() const noexcept { return frequencies; }
    const Curve& getLowDb() const noexcept { return lowDb; }
    const Curve& getHighDb() const noexcept { return highDb; }
    const Curve& getLpfDb() const noexcept { return lpfDb; }
    const Curve& getHpfDb() const noexcept { return hpfDb; }
    const Curve& getTotalDb() const noexcept { return totalDb; }
    juce::Colour getPointColour (int index) const;
    const juce::Image& getShadowImage() const noexcept { return frame.getShadowImage(); }

private:
    bool movedPastThresholds (float effLow, float effHigh, const Settings& s) const noexcept;
    void computeResponse();
    void drawGrid (juce::Graphics& g, float plotWidth, float panelHeight) const;
    void drawCurve (juce::Graphics& g, float plotWidth, float plotHeight) const;

    float lowShelfGain = -999.0f, highShelfGain = -999.0f;
    bool lpfOn = false, hpfOn = false;
    float lpfFrequency = 0.0f, lpfQ = 0.0f, hpfFrequency = 0.0f, hpfQ = 0.0f;
    float lpfResonance = -1.0f, hpfResonance = -1.0f;
    float filterRate = 0.0f, hostRate = 48000.0f;
    juce::Colour lowColour, highColour, lpfColour, hpfColour;
    Curve lowDb {}, highDb {}, lpfDb {}, hpfDb {}, totalDb {}, frequencies {};
    OverlayFrame frame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EQResponseOverlay)
};
