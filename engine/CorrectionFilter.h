#pragma once

#include <array>
#include <cstddef>

/** The short symmetric FIR that follows every anti-aliased shaper: it restores the response
    that first-order ADAA rolls off below the host Nyquist frequency and suppresses the band
    above it. Only the first half of the coefficients is stored. */
struct CorrectionFilterDesign
{
    static constexpr int maxTaps = 64;

    int taps = 0;             // even, 0 at 1x
    int halfTaps = 0;         // taps / 2: the delay every shaping section keeps
    int alignmentSamples = 0; // extra delay that rounds the engine latency to host samples
    std::array<double, maxTaps / 2> coefficients {};
};

/** One channel's history of a correction filter. */
class CorrectionFilter
{
public:
    void reset() noexcept { history.fill (0.0); }

    /** Filters one sample; with 0 taps the sample passes unchanged. */
    double process (double x, const CorrectionFilterDesign& design) noexcept
    {
        const auto taps = design.taps;

        if (taps < 1)
            return x;

        // history[i] holds the input i + 1 samples ago.
        auto y = design.coefficients[0] * (x + history[(std::size_t) taps - 2]);

        for (int k = 1; k < taps / 2; ++k)
            y += design.coefficients[(std::size_t) k] * (history[(std::size_t) k - 1] + history[(std::size_t) (taps - k - 2)]);

        for (int i = taps - 2; i >= 1; --i)
            history[(std::size_t) i] = history[(std::size_t) i - 1];

        history[0] = x;
        return y;
    }

private:
    std::array<double, CorrectionFilterDesign::maxTaps - 1> history {};
};
