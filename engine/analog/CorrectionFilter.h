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

/** One channel's history of a correction filter. The history is kept in two rings: one
    newest first, one oldest first, each written twice so the last `taps` inputs always lie
    contiguous without shifting. The two halves of the symmetric FIR then read forwards
    through both rings, which vectorises without reversing any lanes. */
class CorrectionFilter
{
public:
    void reset() noexcept
    {
        newestFirst.fill (0.0);
        oldestFirst.fill (0.0);
        newest = 0;
    }

    /** Filters one sample; with 0 taps the sample passes unchanged. */
    double process (double x, const CorrectionFilterDesign& design) noexcept
    {
        // The lengths the oversampled stages use get loops of fixed length, which unroll.
        switch (design.taps)
        {
            case 0:  return x;
            case 32: return filter<32> (x, design);
            case 64: return filter<64> (x, design);
            default: return filter<0> (x, design);
        }
    }

    /** Applies f (sampleOfA, sampleOfB) to every stored pair of two filters that run in step
        (the two channels of one section). */
    template <typename Function>
    static void transformPairs (CorrectionFilter& a, CorrectionFilter& b, Function f) noexcept
    {
        for (std::size_t i = 0; i < a.newestFirst.size(); ++i)
        {
            f (a.newestFirst[i], b.newestFirst[i]);
            f (a.oldestFirst[i], b.oldestFirst[i]);
        }
    }

private:
    // fixedTaps: the design's length known at compile time, or 0 to read it from the design.
    template <int fixedTaps>
    double filter (double x, const CorrectionFilterDesign& design) noexcept
    {
        const auto taps = fixedTaps > 0 ? fixedTaps : design.taps;

        if (taps < 1)
            return x;

        newest = (newest + size - 1) % size;
        // The oldest-first ring is the mirror image: slot size - 1 - newest holds the newest.
        const auto mirrored = size - 1 - newest;
        oldestFirst[(std::size_t) mirrored] = oldestFirst[(std::size_t) (mirrored + size)] = x;

        // w[j] is the input j samples ago; v[j] the input taps - 1 - j samples ago. The FIR is
        // symmetric around (taps - 1) / 2, so coefficient k weighs w[k] + v[k]. w[0], this
        // sample, is still 0 in the ring and enters below: a vector load of a value stored just
        // before would wait for the store to complete.
        const auto* w = newestFirst.data() + newest;
        const auto* v = oldestFirst.data() + mirrored + 1 - taps + size;
        const auto* c = design.coefficients.data();
        const auto half = taps / 2;

        // Eight independent partial sums instead of one chain: the additions no longer wait for
        // each other and fill vector lanes. Only the rounding order changes, far below anything
        // audible in double precision.
        constexpr int lanes = 8;
        double partial[lanes] {};
        int k = 0;

        for (; k + lanes <= half; k += lanes)
            for (int j = 0; j < lanes; ++j)
                partial[j] += c[k + j] * (w[k + j] + v[k + j]);

        for (; k < half; ++k)
            partial[0] += c[k] * (w[k] + v[k]);

        newestFirst[(std::size_t) newest] = newestFirst[(std::size_t) (newest + size)] = x;
        // The slot the next sample takes is no longer read at this length (w spans half the taps).
        const auto next = (newest + size - 1) % size;
        newestFirst[(std::size_t) next] = newestFirst[(std::size_t) (next + size)] = 0.0;

        const auto sum = ((partial[0] + partial[4]) + (partial[1] + partial[5])) + ((partial[2] + partial[6]) + (partial[3] + partial[7]));
        return sum + c[0] * x;
    }

    static constexpr int size = CorrectionFilterDesign::maxTaps;
    std::array<double, 2 * (std::size_t) size> newestFirst {}, oldestFirst {};
    int newest = 0;
};
