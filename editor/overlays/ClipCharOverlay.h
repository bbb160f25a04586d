#pragma once

#include "OverlayFrame.h"

#include <array>

/** The soft clipper's character: its transfer curve over inputs -2..+2 with ceiling, knee zones
    and drive markers, a gain-reduction bar, and the levels of harmonics 2 to 5 that a full-scale
    sine gets through the curve. */
class ClipCharOverlay : public juce::Component
{
public:
    struct CurveParameters
    {
        float knee, gain, asymmetry;
    };

    struct Inputs
    {
        float character = 0.0f, driveDb = 0.0f, ceiling = 100.0f, symmetry = 0.0f;
        float reductionDb = 0.0f;
    };

    static constexpr float harmonicFloorDb = -60.0f;

    ClipCharOverlay();
    ~ClipCharOverlay() override;

    /** Takes the knob values and the current reduction when one moved past its threshold. A moved
        knob counts towards the harmonics, which are recomputed on every third such change and on
        the first call after the knobs stopped moving; the panel repaints on any change. Returns
        true when anything changed. */
    bool updateFromControls (const Inputs& in);

    CurveParameters computeCurveParameters() const noexcept;
    void computeHarmonics();

    /** The displayed curve: symmetric knee, then the negative half scaled down by asymmetry. */
    static float shape (float v, float knee, float asymmetry) noexcept;

    void paint (juce::Graphics& g) override;

    const juce::Image& getShadowImage() const noexcept { return frame.getShadowImage(); }

    float character = -1.0f;  // analogClipChar, 0..10
    float driveDb = 0.0f;     // analogClipTone, dB
    float ceiling = 100.0f;   // analogClipCeil, 0..100
    float symmetry = 0.0f;    // clipSymmetry, 0..100
    float reductionDb = 0.0f; // current gain reduction, 0 or positive
    int updateCounter = 2;    // starts at 2 so the first knob change computes the harmonics
    std::array<float, 4> harmonicDb { harmonicFloorDb, harmonicFloorDb, harmonicFloorDb, harmonicFloorDb };
    bool harmonicsStale = false; // a knob moved since the harmonics were last computed

private:
    void drawTransfer (juce::Graphics& g, const CurveParameters& p, float width, float plotHeight) const;
    void drawBars (juce::Graphics& g, float barsX, float barWidth, float panelHeight) const;

    OverlayFrame frame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClipCharOverlay)
};
