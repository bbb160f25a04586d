// The fluctuation delay: its timing constants and the wandering delay it applies.
#include "ChainRig.h"
#include "engine/chain/FluctuationDelay.h"

#include <gtest/gtest.h>

namespace
{
// Each prepare derives the period and depth again from the new rate, replacing the values from the
// previous call.
TEST (FluctuationDelay, TimingFollowsTheRate)
{
    FluctuationDelay d;
    d.prepare (48000.0);
    EXPECT_EQ (d.getPeriod(), 59999);
    d.prepare (44100.0);
    EXPECT_EQ (d.getPeriod(), 55124);
    EXPECT_NEAR (1.0f + d.getDepth(), 6.41f, 0.01f);
}

// An impulse through the line comes out between 1 and 1 + depth samples late.
TEST (FluctuationDelay, DelaysByOneToOnePlusDepthSamples)
{
    FluctuationDelay d;
    d.prepare (44100.0);
    juce::AudioBuffer<float> b (2, 64);
    // Two hundred consecutive blocks let the wandering delay be sampled at many points of its
    // cycle, all with the impulse at sample 10.
    for (int run = 0; run < 200; ++run)
    {
        b.clear();
        b.setSample (0, 10, 1.0f);
        b.setSample (1, 10, 1.0f);
        d.process (b, 2, 10.0f);
        for (int c = 0; c < 2; ++c)
        {
            // The centroid Σ i·x / Σ x gives the delay even when the impulse is spread between two
            // samples: half at 11 and half at 12 gives 11.5, a delay of 1.5.
            double weight = 0.0, centre = 0.0;
            for (int i = 0; i < 64; ++i)
            {
                weight += b.getSample (c, i);
                centre += i * b.getSample (c, i);
            }
            const double delay = centre / weight - 10.0;
            EXPECT_GE (delay, 0.99);
            EXPECT_LE (delay, 1.0 + d.getDepth() + 0.01);
        }
    }
}

TEST (FluctuationDelay, RunsOnlyFullyWetWithTheTubeOnAndNotMuted)
{
    struct Case
    {
        const char* id;
        float value;
        bool muteLfo;
    };
    const auto tone = chain::sine (500.0, 48000.0, 0.5);
    const auto outputOf = [&] (const Case* c)
    {
        // Every run builds its own rig, so no delay state carries over from an earlier case.
        chain::Rig rig (48000.0, 256, 0);
        chain::set (*rig.processor, "tubeBypass", 0.0f);
        chain::set (*rig.processor, "amplitudeLfo", 10.0f);
        rig.processor->settings.muteLfo = c != nullptr && c->muteLfo;
        if (c != nullptr && c->id != nullptr)
            chain::set (*rig.processor, c->id, c->value);
        return rig.run (12, tone);
    };
    // The same settings with the knob at 0, where the delay never runs.
    const auto withoutDelay = [&] (bool tubeBypassed)
    {
        chain::Rig reference (48000.0, 256, 0);
        chain::set (*reference.processor, "tubeBypass", tubeBypassed ? 1.0f : 0.0f);
        chain::set (*reference.processor, "amplitudeLfo", 0.0f);
        return reference.run (12, tone);
    };

    // This establishes that the delay is audible at all; otherwise the equality checks below would
    // pass trivially.
    const auto running = outputOf (nullptr);
    const auto still = withoutDelay (false);
    double movedBy = 0.0;
    // The window starts 2048 samples in, clear of the start of the run.
    for (int i = 2048; i < 3072; ++i)
        movedBy = std::max (movedBy, (double) std::abs (running.getSample (0, i) - still.getSample (0, i)));
    EXPECT_GT (movedBy, 0.01) << "running, the output is delayed";

    // Each case switches the delay off a different way: a small knob value, a bypassed tube or a
    // muted LFO. Each must match the knob-at-0 rig with the same bypass setting.
    for (const auto& c : { Case { "amplitudeLfo", 0.01f, false }, Case { "tubeBypass", 1.0f, false },
                           Case { nullptr, 0.0f, true } })
    {
        const auto out = outputOf (&c);
        const auto expected = withoutDelay (c.id != nullptr && std::string (c.id) == "tubeBypass");
        for (int i = 2048; i < 3072; ++i)
            ASSERT_FLOAT_EQ (out.getSample (0, i), expected.getSample (0, i)) << (c.id != nullptr ? c.id : "muteLfo");
    }
}
} // namespace
