#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>

/** One channel of a short delay with third-order Lagrange interpolation. It computes exactly as
    juce::dsp::DelayLine with Lagrange3rd (same ring positions, same operations in the same
    order, so the same results), but wraps its positions with a compare instead of the integer
    divisions that line makes on every sample. */
template <int maxDelay>
class LagrangeDelay
{
    static_assert (maxDelay >= 3, "four points must fit");

public:
    void reset() noexcept
    {
        buffer.fill (0.0f);
        writePos = readPos = 0;
    }

    void pushSample (float x) noexcept
    {
        buffer[(size_t) writePos] = x;
        writePos = previous (writePos);
    }

    /** The sample `delayInSamples` (0..maxDelay, limited to it) behind the last one pushed. */
    float popSample (float delayInSamples) noexcept
    {
        const auto delay = juce::jlimit (0.0f, (float) maxDelay, delayInSamples);
        auto delayInt = static_cast<int> (std::floor (delay));
        auto delayFrac = delay - (float) delayInt;

        // The four points straddle the delay: one before it, unless it is under one sample.
        if (delayInt >= 1)
        {
            delayFrac++;
            delayInt--;
        }

        const auto index1 = wrap (readPos + delayInt);
        const auto value1 = buffer[(size_t) index1];
        const auto value2 = buffer[(size_t) wrap (index1 + 1)];
        const auto value3 = buffer[(size_t) wrap (index1 + 2)];
        const auto value4 = buffer[(size_t) wrap (index1 + 3)];

        const auto d1 = delayFrac - 1.f;
        const auto d2 = delayFrac - 2.f;
        const auto d3 = delayFrac - 3.f;

        const auto c1 = -d1 * d2 * d3 / 6.f;
        const auto c2 = d2 * d3 * 0.5f;
        const auto c3 = -d1 * d3 * 0.5f;
        const auto c4 = d1 * d2 / 6.f;

        readPos = previous (readPos);
        return value1 * c1 + delayFrac * (value2 * c2 + value3 * c3 + value4 * c4);
    }

private:
    static constexpr int size = maxDelay + 1;

    // Positions stay below 2 * size: a position plus at most maxDelay + 3.
    static int wrap (int index) noexcept { return index >= size ? index - size : index; }
    static int previous (int index) noexcept { return index == 0 ? size - 1 : index - 1; }

    std::array<float, (size_t) size> buffer {};
    int writePos = 0, readPos = 0;
};
