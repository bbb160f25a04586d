/*
 * Builds the oversampler with the power floored at 0 and the block size floored at 1. Only the
 * float and double forms are instantiated.
 */
#include "OversamplerFactory.h"

template <typename SampleType>
std::unique_ptr<HalfBandOversampler<SampleType>> makeOversampler (int power, int maxBlock)
{
    return std::make_unique<HalfBandOversampler<SampleType>> (juce::jmax (0, power), juce::jmax (1, maxBlock));
}

template std::unique_ptr<HalfBandOversampler<float>> makeOversampler<float> (int, int);
template std::unique_ptr<HalfBandOversampler<double>> makeOversampler<double> (int, int);
