#pragma once

#include <array>
#include <cstddef>
#include <cstring>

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
    // What the filter runs with (see CorrectionFilter::process).
    std::array<float, maxTaps / 2> singleCoefficients {};

    void setCoefficient (int k, double value) noexcept
    {
        coefficients[(std::size_t) k] = value;
        singleCoefficients[(std::size_t) k] = (float) value;
    }
};

/** One channel's history of a correction filter. The history is kept in two rings: one
    newest first, one oldest first, each written twice so the last `taps` inputs always lie
    contiguous without shifting. The two halves of the symmetric FIR then read forwards
    through both rings, which vectorises without reversing any lanes.

    The filter computes in single precision: the curves before it deliver float samples, and
    its own rounding (near -140 dB below the signal) lies far below anything audible and below
    the resolution of a float output, while four lanes per vector halve its cost. */
class CorrectionFilter
{
public:
    void reset() noexcept
    {
        newestFirst.fill (0.0f);
        oldestFirst.fill (0.0f);
        newest = 0;
    }

    /** Filters one sample; with 0 taps the sample passes unchanged. */
    double process (double input, const CorrectionFilterDesign& design) noexcept
    {
        const auto taps = design.taps;

        if (taps < 1)
            return input;

        const auto x = (float) input;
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
        const auto* c = design.singleCoefficients.data();
        const auto half = taps / 2;

        // Four vectors of partial sums instead of one chain: the additions no longer wait for
        // each other. Designs have a multiple of 16 half taps; others finish one by one.
        Lanes a0 {}, a1 {}, a2 {}, a3 {};
        int k = 0;

        for (; k + 16 <= half; k += 16)
        {
            a0 += load (c + k) * (load (w + k) + load (v + k));
            a1 += load (c + k + 4) * (load (w + k + 4) + load (v + k + 4));
            a2 += load (c + k + 8) * (load (w + k + 8) + load (v + k + 8));
            a3 += load (c + k + 12) * (load (w + k + 12) + load (v + k + 12));
        }

        const auto sums = (a0 + a1) + (a2 + a3);
        auto y = (sums[0] + sums[1]) + (sums[2] + sums[3]) + c[0] * x;

        for (; k < half; ++k)
            y += c[k] * (w[k] + v[k]);

        newestFirst[(std::size_t) newest] = newestFirst[(std::size_t) (newest + size)] = x;
        // The slot the next sample takes is no longer read at this length (w spans half the taps).
        const auto next = (newest + size - 1) % size;
        newestFirst[(std::size_t) next] = newestFirst[(std::size_t) (next + size)] = 0.0f;

        return (double) y;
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
    using Lanes = float __attribute__ ((vector_size (16)));

    static Lanes load (const float* p) noexcept
    {
        Lanes v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    static constexpr int size = CorrectionFilterDesign::maxTaps;
    std::array<float, 2 * (std::size_t) size> newestFirst {}, oldestFirst {};
    int newest = 0;
};
