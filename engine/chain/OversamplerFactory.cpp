#include "OversamplerFactory.h"

template <typename SampleType>
std::unique_ptr<juce::dsp::Oversampling<SampleType>> makeOversampler (int power, int maxBlock)
{
    using OS = juce::dsp::Oversampling<SampleType>;
    auto os = std::make_unique<OS> (2, (size_t) juce::jmax (0, power), OS::filterHalfBandFIREquiripple, true, false);
    os->initProcessing ((size_t) juce::jmax (1, maxBlock));
    return os;
}

template std::unique_ptr<juce::dsp::Oversampling<float>> makeOversampler<float> (int, int);
template std::unique_ptr<juce::dsp::Oversampling<double>> makeOversampler<double> (int, int);
