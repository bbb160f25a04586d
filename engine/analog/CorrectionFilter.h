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

/** Both channels' histories of one correction filter, filtered together: a frame holds the
    left and the right sample side by side, so one vector operation covers both channels and
    two taps at once (four float lanes, or two double ones).

    The history is kept in two rings of frames: one newest first, one oldest first, each written
    twice so the last `taps` frames always lie contiguous without shifting. The two halves of
    the symmetric FIR then read forwards through both rings, which vectorises without reversing
    any lanes.

    The float chain runs it in float: the shaped samples it filters are float already and the
    chain rounds its output to float, so double sums only add digits that the next rounding
    drops (CorrectionFilterTest measures the difference). The double chain keeps double. */
template <typename T>
class StereoCorrectionFilter
{
public:
    static constexpr int maxTaps = CorrectionFilterDesign::maxTaps;

    /** The design's coefficients in this precision, each written once per channel. */
    struct Coefficients
    {
        int taps = 0;
        alignas (16) std::array<T, (std::size_t) maxTaps> perChannel {};

        static Coefficients of (const CorrectionFilterDesign& design) noexcept
        {
            Coefficients c;
            c.taps = design.taps;
            for (int k = 0; k < design.taps / 2; ++k)
                c.perChannel[(std::size_t) (2 * k)] = c.perChannel[(std::size_t) (2 * k + 1)] = (T) design.coefficients[(std::size_t) k];
            return c;
        }
    };

    void reset() noexcept
    {
        newestFirst.fill (T (0));
        oldestFirst.fill (T (0));
        newest = 0;
    }

    /** Filters one frame in place; with 0 taps it passes unchanged. */
    void process (T& left, T& right, const Coefficients& c) noexcept
    {
        // The lengths the oversampled stages use get loops of fixed length, which unroll.
        switch (c.taps)
        {
            case 0:  return;
            case 32: return filter<32> (left, right, c);
            case 64: return filter<64> (left, right, c);
            default: return filter<0> (left, right, c);
        }
    }

    /** Applies f (left, right) to every stored frame. */
    template <typename Function>
    void transformFrames (Function f) noexcept
    {
        for (std::size_t i = 0; i < newestFirst.size(); i += 2)
        {
            f (newestFirst[i], newestFirst[i + 1]);
            f (oldestFirst[i], oldestFirst[i + 1]);
        }
    }

    /** Takes over the histories of a filter of the other precision. */
    template <typename Other>
    void copyFrom (const StereoCorrectionFilter<Other>& other) noexcept
    {
        for (std::size_t i = 0; i < newestFirst.size(); ++i)
        {
            newestFirst[i] = (T) other.newestFirst[i];
            oldestFirst[i] = (T) other.oldestFirst[i];
        }
        newest = other.newest;
    }

private:
    template <typename>
    friend class StereoCorrectionFilter;

    // fixedTaps: the design's length known at compile time, or 0 to read it from the design.
    template <int fixedTaps>
    void filter (T& left, T& right, const Coefficients& coefficients) noexcept
    {
        const auto taps = fixedTaps > 0 ? fixedTaps : coefficients.taps;

        if (taps < 1)
            return;

        const T x[2] { left, right };
        newest = (newest + size - 1) % size;
        // The oldest-first ring is the mirror image: frame size - 1 - newest holds the newest.
        const auto mirrored = size - 1 - newest;
        store (oldestFirst, mirrored, x[0], x[1]);

        // Frame j of w is the input j samples ago; frame j of v the input taps - 1 - j samples
        // ago. The FIR is symmetric around (taps - 1) / 2, so coefficient k weighs w[k] + v[k].
        // w[0], this frame, is still 0 in the ring and enters below: a vector load of values
        // stored just before would wait for the stores to complete.
        const auto* w = newestFirst.data() + 2 * newest;
        const auto* v = oldestFirst.data() + 2 * (mirrored + 1 - taps + size);
        const auto* c = coefficients.perChannel.data();
        const auto values = taps; // half the taps, two channels each

        // Independent partial sums instead of one chain per channel: the additions no longer
        // wait for each other and fill vector lanes. Even lanes sum the left channel, odd ones
        // the right. Only the rounding order changes.
        constexpr int lanes = 8;
        T partial[lanes] {};
        int k = 0;

        for (; k + lanes <= values; k += lanes)
            for (int j = 0; j < lanes; ++j)
                partial[j] += c[k + j] * (w[k + j] + v[k + j]);

        for (; k < values; k += 2)
            for (int j = 0; j < 2; ++j)
                partial[j] += c[k + j] * (w[k + j] + v[k + j]);

        store (newestFirst, newest, x[0], x[1]);
        // The frame the next sample takes is no longer read at this length (w spans half the taps).
        store (newestFirst, (newest + size - 1) % size, T (0), T (0));

        left = ((partial[0] + partial[4]) + (partial[2] + partial[6])) + c[0] * x[0];
        right = ((partial[1] + partial[5]) + (partial[3] + partial[7])) + c[1] * x[1];
    }

    template <typename Ring>
    static void store (Ring& ring, int frame, T l, T r) noexcept
    {
        const auto i = (std::size_t) (2 * frame), j = (std::size_t) (2 * (frame + size));
        ring[i] = ring[j] = l;
        ring[i + 1] = ring[j + 1] = r;
    }

    static constexpr int size = maxTaps;
    alignas (16) std::array<T, 4 * (std::size_t) size> newestFirst {}, oldestFirst {};
    int newest = 0;
};
