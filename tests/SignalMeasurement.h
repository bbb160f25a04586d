/*
 * Provides the tone generator and measurements the audio tests use: a sampled sine, the amplitude
 * of one frequency component, RMS over a span and conversion to decibels.
 */
#pragma once

#include <cmath>
#include <vector>

// Small measuring helpers shared by the audio tests.
namespace measure
{
    constexpr double pi = 3.14159265358979323846;

    inline std::vector<double> sine (double frequency, double sampleRate, int length, double amplitude = 1.0)
    {
        std::vector<double> s ((size_t) length);
        for (int n = 0; n < length; ++n)
            s[(size_t) n] = amplitude * std::sin (2.0 * pi * frequency * n / sampleRate);
        return s;
    }

    /** Amplitude of the component at `frequency` over [start, start + count), Hann-windowed. */
    template <typename Container>
    double amplitudeAt (const Container& x, double frequency, double sampleRate, size_t start, size_t count)
    {
        double re = 0.0, im = 0.0, windowSum = 0.0;
        for (size_t n = 0; n < count; ++n)
        {
            // Hann weights; doubling the correlation's magnitude and dividing by the weight sum
            // gives the peak amplitude of a sine at that frequency, so amplitude 1 reads close to
            // 1.
            const auto w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) n / (double) count);
            // Phase follows the absolute index, so signals measured over the same span share one
            // phase reference.
            const auto phase = 2.0 * pi * frequency * (double) (start + n) / sampleRate;
            re += w * (double) x[start + n] * std::cos (phase);
            im -= w * (double) x[start + n] * std::sin (phase);
            windowSum += w;
        }
        return 2.0 * std::sqrt (re * re + im * im) / windowSum;
    }

    template <typename Container>
    double rms (const Container& x, size_t start, size_t count)
    {
        double sum = 0.0;
        for (size_t n = start; n < start + count; ++n)
            sum += (double) x[n] * (double) x[n];
        return std::sqrt (sum / (double) count);
    }

    // Clamping to 1e-30 turns a zero gain into -600 dB instead of minus infinity.
    inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-30)); }
}
