#pragma once

#include "BiquadSection.h"

#include <juce_dsp/juce_dsp.h>

/** The low and high shelves (-6..+6 dB each). Their corners move outwards with the amount of
    boost or cut. Coefficients change only when a gain moves by more than 0.05 dB, and by at most
    maxGlideDb per update: a jump of the gain glides over several blocks instead of clicking. */
class ShelvingEq
{
public:
    static constexpr float forceRedesignGain = -999.0f;
    static constexpr float maxGlideDb = 1.0f;

    static double lowShelfCornerHz (float gainDb) noexcept;
    static double highShelfCornerHz (float gainDb) noexcept;
    static constexpr double lowShelfQ = 0.603, highShelfQ = 0.352;

    /** Unity shelves at the new rate with cleared states; the next update designs the real ones. */
    void prepare (double sampleRate);

    /** Makes the next update redesign both shelves whatever their gains. */
    void forceRedesign() noexcept { lastLowShelfGain = lastHighShelfGain = forceRedesignGain; }
    void reset() noexcept;

    /** Once per block. Allocates new coefficient objects only for a shelf that is redesigned. */
    void updateDesign (float lowGainDb, float highGainDb, double sampleRate);

    double processLow (double x, int channel) noexcept { return lowShelfFilters[channel].processSample (x); }
    double processHigh (double x, int channel) noexcept { return highShelfFilters[channel].processSample (x); }

    float getLastLowShelfGain() const noexcept { return lastLowShelfGain; }
    float getLastHighShelfGain() const noexcept { return lastHighShelfGain; }

private:
    // Inline sections: both shelves run per oversampled sample inside the stage's loops.
    using Filter = BiquadSection<double>;
    using Coefficients = juce::dsp::IIR::Coefficients<double>;

    static double gainFactor (float gainDb) noexcept;
    static float glide (float lastGainDb, float targetGainDb) noexcept;
    void install (Filter (&filters)[2], Coefficients::Ptr coefficients);

    Filter lowShelfFilters[2], highShelfFilters[2];
    float lastLowShelfGain = forceRedesignGain, lastHighShelfGain = forceRedesignGain;
};
