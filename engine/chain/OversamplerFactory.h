#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The engine's oversampler for factor 2^power: two channels, half-band equiripple FIR, maximum
// quality, no integer latency, ready for blocks of up to maxBlock host samples.
template <typename SampleType>
std::unique_ptr<juce::dsp::Oversampling<SampleType>> makeOversampler (int power, int maxBlock);
