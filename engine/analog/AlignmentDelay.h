#pragma once

#include <algorithm>
#include <array>

/** A whole-sample delay of up to Capacity samples for one channel, used to keep every
    section's delay the same whichever path runs. A length of 0 passes the sample. */
template <typename SampleType, int Capacity>
class AlignmentDelay
{
public:
    static_assert (Capacity > 0);

    void reset() noexcept
    {
        buffer.fill (SampleType (0));
        writeIndex = 0;
    }

    SampleType process (SampleType x, int length) noexcept
    {
        if (length <= 0)
            return x;

        length = std::min (length, Capacity);

        const auto readIndex = (writeIndex + Capacity - length) % Capacity;
        const auto y = buffer[(std::size_t) readIndex];
        buffer[(std::size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) % Capacity;
        return y;
    }

    /** Applies f (sampleOfA, sampleOfB) to every stored pair of two delays that run in step
        (the two channels of one section). */
    template <typename Function>
    static void transformPairs (AlignmentDelay& a, AlignmentDelay& b, Function f) noexcept
    {
        for (std::size_t i = 0; i < a.buffer.size(); ++i)
            f (a.buffer[i], b.buffer[i]);
    }

private:
    std::array<SampleType, (std::size_t) Capacity> buffer {};
    int writeIndex = 0;
};
