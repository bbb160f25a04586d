/*
 * Designs the FIR that corrects first-order ADAA in an oversampled stage, together with the
 * latency that results. designOversampledStage reads the oversampler's latency and sizes the
 * filter. It pads the filter so the total delay divides by the factor. It then fits the
 * half-length symmetric coefficients by weighted least squares, solving the normal equations by
 * elimination.
 */
#include "OversampledStageDesign.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

bool solveWithPartialPivoting (std::vector<std::vector<double>>& g, std::vector<double>& b, std::vector<double>& x)
{
    const auto n = b.size();

    for (size_t k = 0; k < n; ++k)
    {
        auto pivot = k;
        for (size_t r = k + 1; r < n; ++r)
            if (std::abs (g[r][k]) > std::abs (g[pivot][k]))
                pivot = r;

        if (std::abs (g[pivot][k]) < 1e-30)
            return false;

        std::swap (g[pivot], g[k]);
        std::swap (b[pivot], b[k]);

        for (size_t r = k + 1; r < n; ++r)
        {
            const auto f = g[r][k] / g[k][k];
            for (size_t c = k; c < n; ++c)
                g[r][c] -= f * g[k][c];
            b[r] -= f * b[k];
        }
    }

    x.assign (n, 0.0);
    for (size_t k = n; k-- > 0;)
    {
        auto sum = b[k];
        for (size_t j = k + 1; j < n; ++j)
            sum -= g[k][j] * x[j];
        x[k] = std::abs (g[k][k]) < 1e-30 ? 0.0 : sum / g[k][k];
    }
    return true;
}

namespace
{
    using Matrix = std::vector<std::vector<double>>;

    int oversamplerLatency (int power, int blockSize)
    {
        // A temporary oversampler built with the engine's settings reports its latency in host
        // samples. Multiplying by the factor converts it to oversampled samples; for example, 3.2
        // at 4x gives 12.8, which rounds to 13.
        juce::dsp::Oversampling<float> oversampler (2, (size_t) power,
                                                    juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                    true, false);
        oversampler.initProcessing ((size_t) juce::jmax (1, blockSize));
        const auto latency = (float) (1 << power) * (float) oversampler.getLatencyInSamples();
        return (int) std::round (latency);
    }

    // Symmetric basis of the half-length coefficients at frequency w.
    std::vector<double> basis (int half, double w)
    {
        std::vector<double> v ((size_t) half);
        for (int j = 0; j < half; ++j)
            v[(size_t) j] = 2.0 * std::cos (((double) half - 0.5 - (double) j) * w);
        return v;
    }

    void accumulate (Matrix& g, std::vector<double>& b, const std::vector<double>& v, double weight, double target)
    {
        // Adds one weighted sample point to the normal equations.
        for (size_t r = 0; r < v.size(); ++r)
        {
            for (size_t c = 0; c < v.size(); ++c)
                g[r][c] += weight * v[r] * v[c];
            b[r] += target * v[r];
        }
    }


    // Passband: undo the two-sample average of first-order ADAA up to the host Nyquist frequency.
    // Stopband: suppress what lies above it.
    void designCoefficients (int factor, int half, CorrectionFilterDesign& d)
    {
        const auto pi = juce::MathConstants<double>::pi;
        Matrix g ((size_t) half, std::vector<double> ((size_t) half, 0.0));
        std::vector<double> b ((size_t) half, 0.0), c;

        for (int i = 0; i < 64; ++i)
        {
            // Places 64 passband points across 0..pi/factor, the host Nyquist frequency in
            // oversampled radians. The target 1 / cos(w/2) inverts the magnitude of the two-sample
            // average.
            const auto w = ((double) i + 0.5) * (pi / (double) factor) / 64.0;
            accumulate (g, b, basis (half, w), 1.0, 1.0 / std::cos (w / 2.0));
        }

        // The stopband starts at 0.7 pi at 2x and at 0.5 pi at higher factors. Each of its 64
        // points weighs five times a passband point.
        const auto edge = factor == 2 ? 0.7 * pi : 0.5 * pi;
        for (int i = 0; i < 64; ++i)
            accumulate (g, b, basis (half, edge + ((double) i + 0.5) * (pi - edge) / 64.0), 5.0, 0.0);

        d.coefficients.fill (0.0);

        if (! solveWithPartialPivoting (g, b, c))
        {
            // A singular system leaves a single unit coefficient.
            d.coefficients[0] = 1.0;
            return;
        }

        for (int k = 0; k < half; ++k)
            d.coefficients[(size_t) k] = c[(size_t) k];
    }
}

OversampledStageDesign designOversampledStage (int power, int blockSize, int extraDelay)
{
    OversampledStageDesign result;

    if (power < 1)
        return result;

    const auto factor = 1 << power;
    const auto m = oversamplerLatency (power, blockSize);
    auto& d = result.correction;
    d.taps = power == 1 ? 64 : 32;
    d.halfTaps = d.taps / 2;
    // Example at 2x: 32 half taps plus an oversampler latency of 7 and no extra delay make 39. One
    // alignment sample brings this to 40, an engine latency of 20 host samples. The outer modulo
    // keeps the alignment at 0 when the sum already divides.
    d.alignmentSamples = (factor - (d.halfTaps + m + extraDelay) % factor) % factor;
    designCoefficients (factor, d.halfTaps, d);

    result.engineLatency = (d.alignmentSamples + d.halfTaps + m + extraDelay) / factor;
    return result;
}
