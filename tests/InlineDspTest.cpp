// The inline filter section and delay line must give exactly what the JUCE processors they
// replace give, bit for bit, so that swapping them in changes no output.
#include "engine/analog/BiquadSection.h"
#include "engine/chain/LagrangeDelay.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<double>;

std::vector<double> noiseWithSteps (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<double> x ((size_t) length);
    for (int n = 0; n < length; ++n)
        x[(size_t) n] = noise (rng) * 0.3 + ((n / 500) % 2 == 0 ? 0.8 : -0.6);
    return x;
}

// The designs the chain runs per sample; each is swapped for a second one halfway through, as a
// redesign does while the states carry on.
TEST (InlineDsp, BiquadSectionMatchesJuceFilterThroughARedesign)
{
    struct Case
    {
        const char* name;
        std::function<Coefficients::Ptr (double gainDb)> design;
    };
    const Case cases[] {
        { "low shelf", [] (double g) { return Coefficients::makeLowShelf (96000.0, 80.0, 0.603, juce::Decibels::decibelsToGain (g)); } },
        { "high shelf", [] (double g) { return Coefficients::makeHighShelf (192000.0, 4000.0, 0.352, juce::Decibels::decibelsToGain (g)); } },
        { "high-pass", [] (double g) { return Coefficients::makeHighPass (88200.0, 8.0 + g, 0.9); } },
    };

    const auto input = noiseWithSteps (6000, 7);

    for (const auto& c : cases)
    {
        juce::dsp::IIR::Filter<double> reference;
        BiquadSection<double> section;
        const auto first = c.design (5.5), second = c.design (-3.0);
        reference.coefficients = first;
        section.setCoefficients (*first);

        for (size_t n = 0; n < input.size(); ++n)
        {
            if (n == input.size() / 2)
            {
                reference.coefficients = second;
                section.setCoefficients (*second);
            }
            ASSERT_EQ (section.processSample (input[n]), reference.processSample (input[n])) << c.name << " sample " << n;
        }
    }
}

// A delay that wanders over the whole range, through whole and fractional values and both ends,
// for longer than the ring so that every position wraps.
TEST (InlineDsp, LagrangeDelayMatchesJuceDelayLine)
{
    constexpr int maxDelay = 128;
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd> reference (maxDelay);
    reference.prepare ({ 48000.0, 64, 1 });
    LagrangeDelay<maxDelay> line;
    line.reset();

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> anywhere (0.0f, (float) maxDelay);
    const float fixedDelays[] { 0.0f, 0.25f, 1.0f, 1.5f, 2.0f, 3.75f, 127.5f, (float) maxDelay };
    const auto input = noiseWithSteps (2000, 3);

    for (size_t n = 0; n < input.size(); ++n)
    {
        const auto delay = n % 3 == 0 ? fixedDelays[(n / 3) % std::size (fixedDelays)] : anywhere (rng);
        reference.pushSample (0, (float) input[n]);
        line.pushSample ((float) input[n]);
        ASSERT_EQ (line.popSample (delay), reference.popSample (0, delay)) << "sample " << n << ", delay " << delay;
    }
}
} // namespace
