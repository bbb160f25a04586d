// The engine's oversampler against juce::dsp::Oversampling with the same designs: the same
// samples (it sums the same products in the same order) and the same latency, over blocks of
// changing length, mono and stereo, and after a reset.
#include "engine/chain/HalfBandOversampler.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
template <typename SampleType>
void expectSameAsJuce (int power, int numChannels)
{
    using Reference = juce::dsp::Oversampling<SampleType>;
    constexpr int maxBlock = 300;
    Reference reference (2, (size_t) power, Reference::filterHalfBandFIREquiripple, true, false);
    reference.initProcessing (maxBlock);
    HalfBandOversampler<SampleType> oversampler (power, maxBlock);

    ASSERT_EQ (oversampler.getLatencyInSamples(), reference.getLatencyInSamples()) << power;

    juce::AudioBuffer<SampleType> a (numChannels, maxBlock), b (numChannels, maxBlock);
    int64_t t = 0;
    const int lengths[] { 1, 17, 300, 64, 3, 299, 128, 300 };

    for (int pass = 0; pass < 2; ++pass) // the second pass follows a reset of used state
    {
        for (const auto n : lengths)
        {
            for (int i = 0; i < n; ++i, ++t)
                for (int ch = 0; ch < numChannels; ++ch)
                {
                    const auto x = (SampleType) (0.6 * std::sin (0.37 * (double) t + ch) + 0.3 * std::sin (2.9 * (double) t));
                    a.setSample (ch, i, x);
                    b.setSample (ch, i, x);
                }

            juce::dsp::AudioBlock<SampleType> blockA (a.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
            juce::dsp::AudioBlock<SampleType> blockB (b.getArrayOfWritePointers(), (size_t) numChannels, (size_t) n);
            auto upA = reference.processSamplesUp (blockA);
            auto upB = oversampler.processSamplesUp (blockB);
            ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());

            for (int ch = 0; ch < numChannels; ++ch)
                for (size_t i = 0; i < upA.getNumSamples(); ++i)
                {
                    ASSERT_EQ (upA.getSample (ch, (int) i), upB.getSample (ch, (int) i)) << "up, power " << power << ", channel " << ch << ", sample " << i;
                    // Something for the way down that the up path alone would not give.
                    const auto shaped = std::tanh (2 * upA.getSample (ch, (int) i));
                    upA.setSample (ch, (int) i, shaped);
                    upB.setSample (ch, (int) i, shaped);
                }

            reference.processSamplesDown (blockA);
            oversampler.processSamplesDown (blockB);

            for (int ch = 0; ch < numChannels; ++ch)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "down, power " << power << ", channel " << ch << ", sample " << i;
        }

        reference.reset();
        oversampler.reset();
    }
}
} // namespace

TEST (HalfBandOversampler, ComputesWhatJuceOversamplingComputes)
{
    for (int power = 0; power <= 2; ++power)
        for (int channels = 1; channels <= 2; ++channels)
        {
            expectSameAsJuce<float> (power, channels);
            expectSameAsJuce<double> (power, channels);
        }
}
