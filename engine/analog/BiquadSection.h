#pragma once

#include <juce_dsp/juce_dsp.h>

/** A second-order section that computes exactly as juce::dsp::IIR::Filter (transposed direct
    form II, same operation order, so the same results) but keeps its five coefficients inline:
    called once per oversampled sample, it then inlines and skips the order checks. */
template <typename SampleType>
class BiquadSection
{
public:
    /** Takes the coefficients of a second-order design; the state is kept. */
    void setCoefficients (const juce::dsp::IIR::Coefficients<SampleType>& design) noexcept
    {
        jassert (design.getFilterOrder() == 2);
        const auto* c = design.getRawCoefficients();
        b0 = c[0];
        b1 = c[1];
        b2 = c[2];
        a1 = c[3];
        a2 = c[4];
    }

    void reset() noexcept { s1 = s2 = SampleType (0); }

    /** Coefficients and state, for loops that run several sections side by side in vector lanes. */
    struct Parts
    {
        SampleType b0, b1, b2, a1, a2, s1, s2;
    };
    Parts parts() const noexcept { return { b0, b1, b2, a1, a2, s1, s2 }; }
    void setState (SampleType newS1, SampleType newS2) noexcept
    {
        s1 = newS1;
        s2 = newS2;
    }

    SampleType processSample (SampleType x) noexcept
    {
        const auto y = (b0 * x) + s1;
        s1 = (b1 * x) - (a1 * y) + s2;
        s2 = (b2 * x) - (a2 * y);
        return y;
    }

private:
    SampleType b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    SampleType s1 = 0, s2 = 0;
};
