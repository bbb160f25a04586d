#pragma once

#include "../analog/CorrectionFilter.h"

#include <vector>

/** The correction filter and alignment of one oversampling factor, with the engine latency
    they lead to. */
struct OversampledStageDesign
{
    CorrectionFilterDesign correction;
    int engineLatency = 0; // host samples
};

/** Designs the least-squares correction FIR for factor 2^power (64 taps at 2x, 32 at 4x) and
    the alignment that makes the engine latency a whole number of host samples. The latency
    counts the oversampler, `extraDelay` and half the taps (three shaping sections of half the
    taps each when extraDelay equals the tap count). At power 0 everything is 0. */
OversampledStageDesign designOversampledStage (int power, int blockSize, int extraDelay);

/** Solves g x = b by Gaussian elimination with partial pivoting (the first row of the largest
    magnitude wins a tie); g and b are overwritten. Returns false, leaving x alone, when a pivot
    falls below 1e-30: the design then uses the pass-through coefficients. */
bool solveWithPartialPivoting (std::vector<std::vector<double>>& g, std::vector<double>& b, std::vector<double>& x);
