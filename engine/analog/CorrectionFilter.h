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

/** One channel's history of a correction filter. The history is kept twice in a ring so that
    the last `taps` inputs always lie contiguous, newest first, without shifting. */
class CorrectionFilter
{
public:
    void reset() noexcept
    {
        ring.fill (0.0);
        newest = 0;
    }

    /** Filters one sample; with 0 taps the sample passes unchanged. */
    double process (double x, const CorrectionFilterDesign& design) noexcept
    {
        const auto taps = design.taps;

        if (taps < 1)
            return x;

        newest = (newest + size - 1) % size;
        ring[(std::size_t) newest] = ring[(std::size_t) (newest + size)] = x;

        // w[j] is the input j samples ago; the FIR is symmetric around (taps - 1) / 2.
        const auto* w = ring.data() + newest;
        double y = 0.0;

        for (int k = 0; k < taps / 2; ++k)
            y += design.coefficients[(std::size_t) k] * (w[k] + w[taps - 1 - k]);

        return y;
    }

    /** Applies f (sampleOfA, sampleOfB) to every stored pair of two filters that run in step
        (the two channels of one section). */
    template <typename Function>
    static void transformPairs (CorrectionFilter& a, CorrectionFilter& b, Function f) noexcept
    {
        for (std::size_t i = 0; i < a.ring.size(); ++i)
            f (a.ring[i], b.ring[i]);
    }

private:
    static constexpr int size = CorrectionFilterDesign::maxTaps;
    std::array<double, 2 * (std::size_t) size> ring {};
    int newest = 0;
};
