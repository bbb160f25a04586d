// Automation of a continuous parameter never clicks: a step from one end of the range to the other
// at a block boundary, under a running sine, moves the output no faster than the sine itself moves
// at either end.
#include "ChainRig.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int blocksPerPhase = 8; // 43 ms: longer than every smoothing ramp
constexpr int steadyBlocks = 3;   // the end of a phase, where the output has settled

// A step is a click when the output's largest sample-to-sample change after it exceeds, by this
// factor, the largest change of the settled output at either end of the step. Steps through the
// 5 ms smoothing ramps stay between 1.0 and 1.7 (the clipper ceiling's ramp is the highest: the
// waveform passes through intermediate clip shapes); the unsmoothed steps this test found before
// they were smoothed gave 2.5 (high shelf) to 13.6 (dry/wet).
constexpr double clickBound = 2.0;

const char* const sections[] { "tubeBypass", "transBypass", "clipBypass", "hysteresisBypass", "expansionBypass",
                               "lowShelfBypass", "highShelfBypass", "lpfBypass", "hpfBypass" };

std::vector<juce::String> continuousParameters()
{
    std::vector<juce::String> ids;
    for (const auto& p : createParameterList())
        if (dynamic_cast<juce::AudioParameterFloat*> (p.get()) != nullptr)
            ids.push_back (p->getParameterID());
    return ids;
}

// Largest |y[n] - y[n-1]| over samples [from, to) of the output, on either channel; `previous`
// holds each channel's sample before `from` (the end of the last phase).
double largestJump (const juce::AudioBuffer<float>& out, int from, int to, const float* previous)
{
    double jump = 0.0;
    for (int c = 0; c < out.getNumChannels(); ++c)
    {
        double last = from == 0 ? previous[c] : out.getSample (c, from - 1);
        for (int i = from; i < to; ++i)
        {
            jump = std::max (jump, std::abs ((double) out.getSample (c, i) - last));
            last = out.getSample (c, i);
        }
    }
    return jump;
}

struct Phase
{
    double step;   // largest jump over the whole phase, from its first sample on
    double steady; // largest jump once settled
};

// Model mode, oversampling power, and the dry/wet share the other parameters step at.
class AutomationClicks : public ::testing::TestWithParam<std::tuple<int, int, float>>
{
protected:
    Phase runPhase (chain::Rig& rig, const juce::String& id, float plainValue)
    {
        chain::set (*rig.processor, id.toRawUTF8(), plainValue);
        const auto out = rig.run (blocksPerPhase, chain::sine (1000.0, rate, 0.25));
        const int n = out.getNumSamples();
        const Phase phase { largestJump (out, 0, n, lastSample), largestJump (out, n - steadyBlocks * blockSize, n, lastSample) };
        for (int c = 0; c < 2; ++c)
            lastSample[c] = out.getSample (c, n - 1);
        return phase;
    }

    float lastSample[2] {};
};

TEST_P (AutomationClicks, EveryContinuousParameterStepsWithoutAClick)
{
    const auto [mode, power, dryWet] = GetParam();
    chain::Rig rig (rate, blockSize, power, false);
    for (const auto* id : sections)
        chain::set (*rig.processor, id, 0.0f);
    chain::set (*rig.processor, "modelMode", (float) mode);
    chain::set (*rig.processor, "dryWet", dryWet);
    rig.run (24, chain::sine (1000.0, rate, 0.25)); // preparation and mode change fade in

    for (const auto& id : continuousParameters())
    {
        auto* parameter = rig.processor->getValueTreeState().getParameter (id);
        const auto& range = parameter->getNormalisableRange();
        const float restValue = id == "dryWet" ? dryWet : parameter->convertFrom0to1 (parameter->getDefaultValue());

        const auto atMin = runPhase (rig, id, range.start);
        const auto up = runPhase (rig, id, range.end);
        const auto down = runPhase (rig, id, range.start);
        runPhase (rig, id, restValue);

        const double settled = std::max (atMin.steady, up.steady);
        const double ratio = std::max (up.step, down.step) / settled;
        std::cout << "click\t" << mode << "\t" << (1 << power) << "x\t" << dryWet << "%\t" << id << "\t" << juce::String (ratio, 3) << "\n";
        EXPECT_LE (ratio, clickBound) << id << " in mode " << mode << " at " << (1 << power) << "x, dry/wet " << dryWet;
    }
}

std::string caseName (const ::testing::TestParamInfo<std::tuple<int, int, float>>& info)
{
    return "mode" + std::to_string (std::get<0> (info.param)) + "_" + std::to_string (1 << std::get<1> (info.param)) + "x_"
           + std::to_string ((int) std::get<2> (info.param)) + "wet";
}

INSTANTIATE_TEST_SUITE_P (ModesAndFactors, AutomationClicks,
                          ::testing::Combine (::testing::Range (0, 7), ::testing::Range (0, 3), ::testing::Values (100.0f)),
                          caseName);
// Half wet, the dry part of the mix carries the output trim too (one mode suffices: the dry path
// does not depend on it).
INSTANTIATE_TEST_SUITE_P (HalfWet, AutomationClicks,
                          ::testing::Combine (::testing::Values (6), ::testing::Range (0, 3), ::testing::Values (50.0f)),
                          caseName);
} // namespace
