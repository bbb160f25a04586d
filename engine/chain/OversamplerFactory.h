#pragma once

#include "HalfBandOversampler.h"

#include <memory>

// The engine's oversampler for factor 2^power: two channels, half-band equiripple FIR, maximum
// quality, no integer latency, ready for blocks of up to maxBlock host samples.
template <typename SampleType>
std::unique_ptr<HalfBandOversampler<SampleType>> makeOversampler (int power, int maxBlock);
