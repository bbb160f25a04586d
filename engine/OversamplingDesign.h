#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>

// The correction FIR that follows every anti-aliased shaper at 2x and 4x, and the alignment that
// makes the whole oversampled stage a whole number of host samples long.
struct CorrectionDesign
{
    static constexpr int maxHalfTaps = 32;

    int taps = 0;             // 64 at 2x, 32 at 4x, 0 at 1x
    int halfTaps = 0;         // taps / 2: the delay each shaping section keeps
    int alignmentSamples = 0; // extra oversampled-rate delay, below the factor
    std::array<double, maxHalfTaps> coefficients {}; // first half of the symmetric FIR, rest 0
};

// The engine's oversampler for factor 2^power: two channels, half-band equiripple FIR, maximum
// quality, no integer latency, ready for blocks of up to maxBlock host samples.
template <typename SampleType>
std::unique_ptr<juce::dsp::Oversampling<SampleType>> makeOversampler (int power, int maxBlock);

// Designs the correction filter for factor 2^power and returns the engine latency in host samples.
// extraDelay is the tap count of the factor (64 at 2x, 32 at 4x).
int designOversampledStage (int power, int blockSize, int extraDelay, CorrectionDesign& design);

// The least-squares coefficients for factor 2^power with halfTaps coefficients; the pass-through
// {1, 0, ...} when the normal equations are singular.
std::array<double, CorrectionDesign::maxHalfTaps> designCorrectionCoefficients (int power, int halfTaps);

using DesignMatrix = std::array<std::array<double, CorrectionDesign::maxHalfTaps>, CorrectionDesign::maxHalfTaps>;
using DesignVector = std::array<double, CorrectionDesign::maxHalfTaps>;

// Solves the leading n x n system g x = b by Gaussian elimination with partial pivoting (first row
// of the largest magnitude on ties). Returns false, leaving x alone, when a pivot is below 1e-30.
bool solveWithPartialPivoting (DesignMatrix g, DesignVector b, int n, DesignVector& x);
