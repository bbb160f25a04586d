/*
 * Builds the engine's oversamplers and designs the short symmetric correction filter that runs
 * after the shaping at 2x and 4x. designOversampledStage probes an oversampler for its delay and
 * fixes the tap count. It pads the stage with alignment samples so its length is a whole number of
 * host samples. It then fills the coefficients from designCorrectionCoefficients, which builds
 * weighted least-squares normal equations and solves them with solveWithPartialPivoting.
 */
#include "OversamplingDesign.h"

#include <cmath>

template <typename SampleType>
std::unique_ptr<juce::dsp::Oversampling<SampleType>> makeOversampler (int power, int maxBlock)
{
    using OS = juce::dsp::Oversampling<SampleType>;
    // A negative power is clamped to 0, a factor of 1.
    auto os = std::make_unique<OS> (2, (size_t) juce::jmax (0, power), OS::filterHalfBandFIREquiripple, true, false);
    // A block size below 1 is raised to 1.
    os->initProcessing ((size_t) juce::jmax (1, maxBlock));
    return os;
}

template std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler<float> (int, int);
template std::unique_ptr<juce::dsp::Oversampling<double>> makeOversampler<double> (int, int);

bool solveWithPartialPivoting (DesignMatrix g, DesignVector b, int n, DesignVector& x)
{
    constexpr double tiny = 1.0e-30;

    for (int k = 0; k < n; ++k)
    {
        int pivot = k;
        for (int r = k + 1; r < n; ++r)
            if (std::abs (g[(size_t) r][(size_t) k]) > std::abs (g[(size_t) pivot][(size_t) k]))
                pivot = r;

        // A column whose largest entry is below tiny counts as singular, and x keeps its old
        // contents.
        if (std::abs (g[(size_t) pivot][(size_t) k]) < tiny)
            return false;

        // Rows of g and b swap together so each equation stays intact.
        std::swap (g[(size_t) pivot], g[(size_t) k]);
        std::swap (b[(size_t) pivot], b[(size_t) k]);

        for (int r = k + 1; r < n; ++r)
        {
            const double factor = g[(size_t) r][(size_t) k] / g[(size_t) k][(size_t) k];
            for (int j = k; j < n; ++j)
                g[(size_t) r][(size_t) j] -= factor * g[(size_t) k][(size_t) j];
            b[(size_t) r] -= factor * b[(size_t) k];
        }
    }

    DesignVector result {};
    // Back substitution from the last unknown upward, each row using the unknowns already found.
    for (int k = n - 1; k >= 0; --k)
    {
        double sum = b[(size_t) k];
        for (int j = k + 1; j < n; ++j)
            sum -= g[(size_t) k][(size_t) j] * result[(size_t) j];
        const double diagonal = g[(size_t) k][(size_t) k];
        result[(size_t) k] = std::abs (diagonal) < tiny ? 0.0 : sum / diagonal;
    }
    x = result;
    return true;
}

DesignVector designCorrectionCoefficients (int power, int halfTaps)
{
    // power 1 gives factor 2, power 2 gives factor 4.
    const int factor = 1 << power;
    const int h = juce::jlimit (1, CorrectionDesign::maxHalfTaps, halfTaps);
    constexpr int points = 64;
    constexpr double pi = juce::MathConstants<double>::pi;

    DesignMatrix g {};
    DesignVector b {};

    // Cosine basis of a symmetric FIR with an even number of taps.
    const auto accumulate = [&] (double w, double target, double weight)
    {
        DesignVector v {};
        for (int j = 0; j < h; ++j)
            v[(size_t) j] = 2.0 * std::cos ((h - 0.5 - j) * w);
        for (int r = 0; r < h; ++r)
        {
            for (int c = 0; c < h; ++c)
                g[(size_t) r][(size_t) c] += weight * v[(size_t) r] * v[(size_t) c];
            b[(size_t) r] += weight * target * v[(size_t) r];
        }
    };

    // Passband up to the host Nyquist frequency: undo the two-sample average of the anti-aliasing.
    for (int i = 0; i < points; ++i)
    {
        // w is in radians at the oversampled rate, so pi/factor is the host Nyquist; at 2x the
        // points are pi/256, 3pi/256, up to 127pi/256.
        const double w = (i + 0.5) * (pi / factor) / points;
        accumulate (w, 1.0 / std::cos (w / 2.0), 1.0);
    }

    // Stopband, weighted five times.
    const double edge = power == 1 ? 0.7 * pi : 0.5 * pi;
    for (int i = 0; i < points; ++i)
        accumulate (edge + (i + 0.5) * (pi - edge) / points, 0.0, 5.0);

    DesignVector coefficients {};
    if (! solveWithPartialPivoting (g, b, h, coefficients))
    {
        coefficients.fill (0.0);
        coefficients[0] = 1.0;
    }
    return coefficients;
}

int designOversampledStage (int power, int blockSize, int extraDelay, CorrectionDesign& design)
{
    // Clearing design first means a factor of 1 returns zeros and latency 0.
    design = {};
    if (power < 1)
        return 0;

    const int factor = 1 << power;
    int oversamplerDelay = 0;
    {
        auto probe = makeOversampler<float> (power, blockSize);
        // getLatencyInSamples is in host samples; times factor and rounded, it becomes oversampled
        // samples.
        oversamplerDelay = (int) std::round ((float) factor * probe->getLatencyInSamples());
    }

    design.taps = power == 1 ? 64 : 32;
    design.halfTaps = design.taps / 2;
    // Example at 4x with an oversampler delay of 13: 16 + 13 + 32 = 61, 61 % 4 = 1, so alignment
    // is 3 and the total becomes 64.
    design.alignmentSamples = (factor - (design.halfTaps + oversamplerDelay + extraDelay) % factor) % factor;
    design.coefficients = designCorrectionCoefficients (power, design.halfTaps);

    // The total is now a multiple of factor, so the division is exact: 64 / 4 gives 16 host
    // samples.
    return (design.alignmentSamples + design.halfTaps + oversamplerDelay + extraDelay) / factor;
}
