#include "HalfBandOversampler.h"
#include "../neural/NeuralKernels.h"

#include <algorithm>

namespace
{
    template <typename SampleType>
    std::vector<SampleType> halfBandDesign (float transitionWidth, float stopbandDb, int& half)
    {
        auto design = juce::dsp::FilterDesign<SampleType>::designFIRLowpassHalfBandEquirippleMethod (
            (SampleType) transitionWidth, (SampleType) stopbandDb);
        const auto n = (int) design->getFilterOrder() + 1;
        half = n / 2;
        // The even-tap layout below (one centre tap, every other tap zero) needs an odd half.
        jassert (n % 2 == 1 && half % 2 == 1);
        return { design->getRawCoefficients(), design->getRawCoefficients() + n };
    }

    // Outputs computed side by side: each lane sums its own products in the reference order.
    constexpr int lanes = 16;

    // Vectors of `bytes` bytes that may start at any sample.
    template <typename SampleType, int bytes>
    struct VectorOf;
    template <>
    struct VectorOf<float, 16> { typedef float Type __attribute__ ((vector_size (16), aligned (4))); };
    template <>
    struct VectorOf<float, 32> { typedef float Type __attribute__ ((vector_size (32), aligned (4))); };
    template <>
    struct VectorOf<double, 16> { typedef double Type __attribute__ ((vector_size (16), aligned (8))); };
    template <>
    struct VectorOf<double, 32> { typedef double Type __attribute__ ((vector_size (32), aligned (8))); };

    // sum over m < taps of (a[m] + b[-m]) * fir[2 m], from zero upwards, for `lanes`
    // consecutive outputs starting at a and b: each output in its own vector lane, in the
    // reference order. `bytes` is the vector width.
    template <int bytes, typename SampleType>
    inline __attribute__ ((always_inline)) void sumLanes (const SampleType* a, const SampleType* b, const SampleType* fir,
                                                          int taps, SampleType* sums) noexcept
    {
        using Vector = typename VectorOf<SampleType, bytes>::Type;
        constexpr int perVector = bytes / (int) sizeof (SampleType), vectors = lanes / perVector;
        static_assert (sizeof (Vector) == (size_t) bytes);
        static_assert (lanes % perVector == 0);

        Vector acc[(std::size_t) vectors] {};

        for (int m = 0; m < taps; ++m)
        {
            const auto c = fir[2 * m];
            for (int v = 0; v < vectors; ++v)
            {
                const auto x = *reinterpret_cast<const Vector*> (a + m + v * perVector);
                const auto y = *reinterpret_cast<const Vector*> (b + (v * perVector - m));
                acc[v] += (x + y) * c;
            }
        }

        for (int v = 0; v < vectors; ++v)
            *reinterpret_cast<Vector*> (sums + v * perVector) = acc[v];
    }

    // The same sums in the wider vectors of processors that have them. Without fused
    // multiply-adds every lane still rounds exactly as the narrow code does, so the samples
    // are the same on every processor.
    template <typename SampleType>
    __attribute__ ((target ("avx2"), noinline)) void sumLanesWide (const SampleType* a, const SampleType* b,
                                                                  const SampleType* fir, int taps, SampleType* sums) noexcept
    {
        sumLanes<32> (a, b, fir, taps, sums);
    }

    // The wide sums run with any kernel build above the baseline one, which the tests
    // choose to run the narrow code on this processor too.
    bool wideSums() noexcept
    {
        static const bool avx2 = __builtin_cpu_supports ("avx2");
        return avx2 && &neural::activeKernels() != &neural::baselineKernels();
    }

    template <typename SampleType>
    void symmetricSums (const SampleType* a, const SampleType* b, const SampleType* fir, int taps, SampleType* sums,
                        bool wide) noexcept
    {
        if (wide)
            sumLanesWide (a, b, fir, taps, sums);
        else
            sumLanes<16> (a, b, fir, taps, sums);
    }

    template <typename SampleType>
    SampleType symmetricSum (const SampleType* a, const SampleType* b, const SampleType* fir, int taps) noexcept
    {
        SampleType acc = 0;
        for (int m = 0; m < taps; ++m)
            acc += (a[m] + b[-m]) * fir[2 * m];
        return acc;
    }
}

//==============================================================================
template <typename SampleType>
HalfBandOversampler<SampleType>::HalfBandOversampler (int power, int maxBlock)
{
    auto order = 1;
    auto input = std::max (1, maxBlock);

    for (int n = 0; n < power; ++n)
    {
        // The parameters of juce::dsp::Oversampling's maximum-quality equiripple stages.
        Stage stage;
        const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f), twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        stage.firUp = halfBandDesign<SampleType> (twUp, -90.0f + 10.0f * (float) n, stage.halfUp);
        stage.firDown = halfBandDesign<SampleType> (twDown, -75.0f + 10.0f * (float) n, stage.halfDown);
        stage.oddDelay = stage.halfDown / 2 + 1;
        stage.prepare (input);

        order *= 2;
        const auto orders = (int) stage.firUp.size() - 1 + (int) stage.firDown.size() - 1;
        latency += (SampleType) orders * 0.5f / (SampleType) order;

        stages.push_back (std::move (stage));
        input *= 2;
    }
}

template <typename SampleType>
void HalfBandOversampler<SampleType>::Stage::prepare (int maxInput)
{
    for (int ch = 0; ch < maxChannels; ++ch)
    {
        upHistory[ch].assign ((size_t) (halfUp + maxInput + lanes), SampleType (0));
        evenHistory[ch].assign ((size_t) (halfDown + maxInput + lanes), SampleType (0));
        oddHistory[ch].assign ((size_t) (oddDelay + maxInput), SampleType (0));
    }

    buffer.setSize (maxChannels, 2 * maxInput);
    buffer.clear();
}

template <typename SampleType>
void HalfBandOversampler<SampleType>::Stage::reset() noexcept
{
    for (int ch = 0; ch < maxChannels; ++ch)
        for (auto* h : { &upHistory[ch], &evenHistory[ch], &oddHistory[ch] })
            std::fill (h->begin(), h->end(), SampleType (0));

    buffer.clear();
}

template <typename SampleType>
void HalfBandOversampler<SampleType>::reset() noexcept
{
    for (auto& s : stages)
        s.reset();
}

//==============================================================================
// Up: with h[p] = 2 x[p - L] (L = halfUp), output 2i is the sum over m of
// (h[i + m] + h[i + L - m]) * fir[2m], and output 2i + 1 is h[i + (L + 1) / 2] * fir[L].
template <typename SampleType>
void HalfBandOversampler<SampleType>::Stage::up (const SampleType* in, SampleType* out, int numInput, int channel) noexcept
{
    const auto half = halfUp;
    auto* h = upHistory[channel].data();
    const auto* fir = firUp.data();
    const auto taps = (half + 1) / 2;
    const auto centre = fir[half];

    for (int i = 0; i < numInput; ++i)
        h[half + i] = 2 * in[i];

    int i = 0;
    SampleType sums[lanes];
    const auto wide = wideSums();

    for (; i + lanes <= numInput; i += lanes)
    {
        symmetricSums (h + i, h + i + half, fir, taps, sums, wide);

        for (int j = 0; j < lanes; ++j)
        {
            out[2 * (i + j)] = sums[j];
            out[2 * (i + j) + 1] = h[i + j + (half + 1) / 2] * centre;
        }
    }

    for (; i < numInput; ++i)
    {
        out[2 * i] = symmetricSum (h + i, h + i + half, fir, taps);
        out[2 * i + 1] = h[i + (half + 1) / 2] * centre;
    }

    std::copy (h + numInput, h + numInput + half, h);
}

// Down: with e[p] = x[2 (p - L)] (L = halfDown) and o[p] = x[2 (p - D) + 1], output i is the sum
// over m of (e[i + m] + e[i + L - m]) * fir[2m], plus o[i] * fir[L].
template <typename SampleType>
void HalfBandOversampler<SampleType>::Stage::down (const SampleType* in, SampleType* out, int numOutput, int channel) noexcept
{
    const auto half = halfDown;
    auto* e = evenHistory[channel].data();
    auto* o = oddHistory[channel].data();
    const auto* fir = firDown.data();
    const auto taps = (half + 1) / 2;
    const auto centre = fir[half];

    for (int i = 0; i < numOutput; ++i)
    {
        e[half + i] = in[2 * i];
        o[oddDelay + i] = in[2 * i + 1];
    }

    int i = 0;
    SampleType sums[lanes];
    const auto wide = wideSums();

    for (; i + lanes <= numOutput; i += lanes)
    {
        symmetricSums (e + i, e + i + half, fir, taps, sums, wide);

        for (int j = 0; j < lanes; ++j)
            out[i + j] = sums[j] + o[i + j] * centre;
    }

    for (; i < numOutput; ++i)
        out[i] = symmetricSum (e + i, e + i + half, fir, taps) + o[i] * centre;

    std::copy (e + numOutput, e + numOutput + half, e);
    std::copy (o + numOutput, o + numOutput + oddDelay, o);
}

//==============================================================================
template <typename SampleType>
juce::dsp::AudioBlock<SampleType> HalfBandOversampler<SampleType>::processSamplesUp (const juce::dsp::AudioBlock<SampleType>& input) noexcept
{
    lastNumChannels = (int) std::min (input.getNumChannels(), (size_t) maxChannels);
    lastNumSamples = (int) input.getNumSamples();

    if (stages.empty())
        return input;

    auto numInput = lastNumSamples;

    for (size_t s = 0; s < stages.size(); ++s)
    {
        auto& stage = stages[s];
        for (int ch = 0; ch < lastNumChannels; ++ch)
        {
            const auto* in = s == 0 ? input.getChannelPointer ((size_t) ch) : stages[s - 1].buffer.getReadPointer (ch);
            stage.up (in, stage.buffer.getWritePointer (ch), numInput, ch);
        }
        numInput *= 2;
    }

    return juce::dsp::AudioBlock<SampleType> (stages.back().buffer.getArrayOfWritePointers(), (size_t) lastNumChannels, (size_t) numInput);
}

template <typename SampleType>
void HalfBandOversampler<SampleType>::processSamplesDown (juce::dsp::AudioBlock<SampleType>& output) noexcept
{
    const auto numOutput = (int) output.getNumSamples();
    const auto numChannels = std::min ((int) output.getNumChannels(), lastNumChannels);

    for (auto s = (int) stages.size() - 1; s >= 0; --s)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* out = s == 0 ? output.getChannelPointer ((size_t) ch) : stages[(size_t) s - 1].buffer.getWritePointer (ch);
            stages[(size_t) s].down (stages[(size_t) s].buffer.getReadPointer (ch), out, numOutput << s, ch);
        }
}

template class HalfBandOversampler<float>;
template class HalfBandOversampler<double>;
