// Switch changes, bypass, preparation and oversampling changes as the host hears them: which
// blocks are silent, muted, faded in or normal, and that no switch makes a step the signal
// itself could not make.
#include "ChainRig.h"
#include "engine/chain/SwitchTransitions.h"

#include <gtest/gtest.h>

namespace
{
using chain::Rig;
using chain::set;

enum class Block
{
    silent, // all zero
    fade,   // the signal times (i + 1) / N
    normal  // the signal
};

constexpr double level = 0.5;
constexpr int blockLength = 256;

void expectBlocks (const juce::AudioBuffer<float>& out, std::initializer_list<Block> expected, const char* what)
{
    int b = 0;
    for (const auto kind : expected)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockLength; ++i)
            {
                const double want = kind == Block::silent ? 0.0 : kind == Block::fade ? level * (i + 1) / blockLength : level;
                ASSERT_NEAR (out.getSample (c, b * blockLength + i), want, 1.0e-6) << what << ": block " << b << " sample " << i;
            }
        ++b;
    }
}

// The direct path at 1x carries a constant unchanged, so every gain the transitions apply shows.
struct TransitionRig : Rig
{
    TransitionRig() : Rig (48000.0, blockLength, 0) {}
    juce::AudioBuffer<float> blocks (int n) { return run (n, chain::constant (level)); }
};

TEST (ChainTransitions, TheFirstBlockAfterConstructionIsABypassChangeThenOneFadeIn)
{
    TransitionRig rig;
    expectBlocks (rig.blocks (3), { Block::silent, Block::fade, Block::normal }, "activation");
}

TEST (ChainTransitions, SwitchChangeMutesItsBlockAndFadesInTheNext)
{
    struct Case
    {
        const char* id;
        float value;
    };
    // Switches of every kind in the configuration word; knobs are not among them.
    for (const auto& c : { Case { "transPattern", 1.0f }, Case { "clipperPos", 1.0f }, Case { "hpfTight", 1.0f },
                           Case { "standardMode", 1.0f }, Case { "modelMode", 3.0f }, Case { "lowShelfPreTrans", 1.0f } })
    {
        TransitionRig rig;
        rig.blocks (3);
        set (*rig.processor, c.id, c.value);
        expectBlocks (rig.blocks (3), { Block::silent, Block::fade, Block::normal }, c.id);
    }
}

TEST (ChainTransitions, KnobsNeverStartATransition)
{
    TransitionRig rig;
    rig.blocks (3);
    set (*rig.processor, "tubeDrive", 90.0f);
    set (*rig.processor, "hysteresis", 7.0f);
    expectBlocks (rig.blocks (2), { Block::normal, Block::normal }, "knobs");
}

TEST (ChainTransitions, ASecondChangeDuringATransitionIsAbsorbed)
{
    TransitionRig rig;
    rig.blocks (3);
    set (*rig.processor, "transPattern", 1.0f);
    auto first = rig.blocks (1);
    set (*rig.processor, "clipperPos", 1.0f);
    auto rest = rig.blocks (2);
    expectBlocks (first, { Block::silent }, "change");
    expectBlocks (rest, { Block::fade, Block::normal }, "second change");
}

TEST (ChainTransitions, BypassPassesTheInputAndLeavingItFadesIn)
{
    TransitionRig rig;
    rig.blocks (3);
    set (*rig.processor, "bypass", 1.0f);
    expectBlocks (rig.blocks (2), { Block::silent, Block::normal }, "entering bypass");
    set (*rig.processor, "bypass", 0.0f);
    expectBlocks (rig.blocks (3), { Block::silent, Block::fade, Block::normal }, "leaving bypass");
}

TEST (ChainTransitions, PreparationMutesTwoBlocksThenFadesIn)
{
    TransitionRig rig;
    rig.blocks (3);
    rig.prepare();
    expectBlocks (rig.blocks (4), { Block::silent, Block::silent, Block::fade, Block::normal }, "preparation");
}

TEST (ChainTransitions, OversamplingRebuildIsSilentThenThreeMutedBlocksThenAFade)
{
    TransitionRig rig;
    rig.blocks (3);
    set (*rig.processor, "oversample", 1.0f);
    // The direct path is delayed at 2x; a constant does not show the delay once the line is full.
    expectBlocks (rig.blocks (6), { Block::silent, Block::silent, Block::silent, Block::silent, Block::fade, Block::normal },
                  "rebuild");
}

TEST (ChainTransitions, DeltaFadeRampsFromZeroAfterItsSectionsChange)
{
    SwitchTransitions t;
    t.prepare();
    const auto steady = t.beginDeltaBlock (5, 100);
    EXPECT_FLOAT_EQ (steady.start, 0.0f); // the word differs from the prepared 0
    const auto next = t.beginDeltaBlock (5, 100);
    EXPECT_FLOAT_EQ (next.start, 1.0f);
    EXPECT_FLOAT_EQ (next.step, 0.0f);
    const auto changed = t.beginDeltaBlock (7, 101);
    EXPECT_FLOAT_EQ (changed.start, 0.0f);
    EXPECT_FLOAT_EQ (changed.start + 100 * changed.step, 1.0f);
    EXPECT_FLOAT_EQ (t.beginDeltaBlock (7, 1).step, 0.0f);
}

// Scans the output of the full default chain for steps while switches, bypass and the
// oversampling factor change: no step may exceed what the signal's own level allows (going
// from the signal to a mute is at most its peak), and nothing may overshoot that level.
TEST (ChainTransitions, SwitchingNeverStepsBeyondTheSignal)
{
    const double rate = 48000.0;
    const auto tone = chain::sine (997.0, rate, 0.5);

    const auto scan = [] (const juce::AudioBuffer<float>& out, int from)
    {
        float peak = 0.0f, step = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = from; i < out.getNumSamples(); ++i)
            {
                peak = std::max (peak, std::abs (out.getSample (c, i)));
                step = std::max (step, std::abs (out.getSample (c, i) - out.getSample (c, i - 1)));
            }
        return std::make_pair (peak, step);
    };

    Rig steadyRig (rate, blockLength, 1, false);
    const auto [steadyPeak, steadyStep] = scan (steadyRig.run (80, tone), 20 * blockLength);
    ASSERT_GT (steadyPeak, 0.1f);

    Rig rig (rate, blockLength, 1, false);
    auto previous = rig.run (20, tone);
    float last[2] { previous.getSample (0, previous.getNumSamples() - 1), previous.getSample (1, previous.getNumSamples() - 1) };
    const std::vector<std::pair<const char*, float>> changes {
        { "transPattern", 1.0f }, { "clipperPos", 1.0f }, { "hpfTight", 1.0f }, { "lpfBypass", 1.0f },
        { "lowShelfBypass", 0.0f }, { "invertPolarity", 1.0f }, { "oversample", 2.0f }, { "bypass", 1.0f },
        { "bypass", 0.0f }, { "clipBypass", 1.0f }, { "oversample", 0.0f }, { "deltaMonitor", 1.0f },
        { "deltaMonitor", 0.0f }, { "transBypass", 1.0f }
    };
    float peak = 0.0f, step = 0.0f;
    for (const auto& [id, value] : changes)
    {
        set (*rig.processor, id, value);
        const auto out = rig.run (7, tone);
        for (int c = 0; c < 2; ++c)
        {
            // The step into the block of the change counts too.
            step = std::max (step, std::abs (out.getSample (c, 0) - last[c]));
            last[c] = out.getSample (c, out.getNumSamples() - 1);
        }
        const auto [p, s] = scan (out, 1);
        peak = std::max (peak, p);
        step = std::max (step, s);
    }
    EXPECT_LE (peak, steadyPeak * 1.05f);
    EXPECT_LE (step, steadyPeak + steadyStep);
}
} // namespace
