// The chain on the audio thread: no allocation on its normal path, and non-finite input that
// does not poison it for ever.
#include "AllocationCounter.h"
#include "ChainRig.h"

#include <gtest/gtest.h>

namespace
{
using chain::Rig;
using chain::set;

constexpr double rate = 48000.0;
constexpr int block = 256;

template <typename T>
void fillSine (juce::AudioBuffer<T>& b, long& position, double amplitude = 0.5)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            b.setSample (c, i, (T) (amplitude * std::sin (0.05 * (double) (position + i))));
    position += b.getNumSamples();
}

// Processes preallocated blocks and counts what the processing calls allocate.
template <typename T>
int allocationsWhileProcessing (VeldmereProcessor& p, int blocks, const std::function<void (int)>& beforeBlock = {})
{
    juce::AudioBuffer<T> buffer (2, block);
    juce::MidiBuffer midi;
    long position = 0;
    int count = 0;
    for (int b = 0; b < blocks; ++b)
    {
        if (beforeBlock)
            beforeBlock (b);
        fillSine (buffer, position);
        AllocationCounter::ScopedCount counter;
        p.processBlock (buffer, midi);
        count += counter.allocations();
    }
    return count;
}

template <typename T>
void expectNoAllocationOnTheNormalPath (int oversample)
{
    Rig rig (rate, block, oversample, false);
    auto& p = *rig.processor;
    set (p, "dryWet", 70.0f);
    set (p, "tubeBypass", 0.0f);
    // Hysteresis only acts at a wet-only mix, so the mix change below moves its band corner, and
    // redesigning the band filters is one of the allowed allocations: keep it out of this count.
    set (p, "hysteresisBypass", 1.0f);
    // Warm-up: the activation blocks and the first filter designs may allocate.
    allocationsWhileProcessing<T> (p, 8);

    // Knobs move, switches change (mute and fade), the mix and delta run, the fluctuation runs.
    const int count = allocationsWhileProcessing<T> (p, 60, [&p] (int b)
    {
        set (p, "tubeDrive", (float) (b % 50));
        set (p, "outputTrim", (float) (b % 7) - 3.0f);
        if (b == 10) set (p, "transPattern", 1.0f);
        if (b == 20) set (p, "deltaMonitor", 1.0f);
        if (b == 30) { set (p, "deltaMonitor", 0.0f); set (p, "dryWet", 100.0f); }
        if (b == 40) set (p, "invertPolarity", 1.0f);
        if (b == 50) set (p, "bypass", 1.0f);
        if (b == 55) set (p, "bypass", 0.0f);
    });
    EXPECT_EQ (count, 0) << "oversample " << oversample;
}

TEST (ChainAudioThread, NormalPathAllocatesNothing)
{
    for (int oversample : { 0, 1, 2 })
    {
        expectNoAllocationOnTheNormalPath<float> (oversample);
        expectNoAllocationOnTheNormalPath<double> (oversample);
    }
}

TEST (ChainAudioThread, AllowedAllocationsHappenOnlyWhereExpected)
{
    Rig rig (rate, block, 1, false);
    auto& p = *rig.processor;
    allocationsWhileProcessing<float> (p, 8);
    // A filter corner past its threshold designs new coefficients; an oversampling change rebuilds.
    EXPECT_GT (allocationsWhileProcessing<float> (p, 1, [&p] (int) { set (p, "lpfResonance", 90.0f); }), 0);
    EXPECT_GT (allocationsWhileProcessing<float> (p, 1, [&p] (int) { set (p, "oversample", 2.0f); }), 0);
    // The first processed block after the rebuild designs the shelves for the new rate.
    allocationsWhileProcessing<float> (p, 5);
    EXPECT_EQ (allocationsWhileProcessing<float> (p, 10), 0);
}

// Non-finite samples are silenced where they enter, and anything non-finite the chain itself
// produces (an overflow) resets what it passed through, so the output is finite again at once
// and carries the signal again within the fade that follows.
template <typename T>
void expectRecoveryFrom (T bad, int oversample, float inputTrim)
{
    Rig rig (rate, block, oversample, false);
    auto& p = *rig.processor;
    set (p, "tubeBypass", 0.0f);
    set (p, "inputTrim", inputTrim);
    juce::AudioBuffer<T> buffer (2, block);
    juce::MidiBuffer midi;
    long position = 0;
    for (int b = 0; b < 20; ++b)
    {
        fillSine (buffer, position);
        p.processBlock (buffer, midi);
    }

    fillSine (buffer, position);
    for (int i = 3; i < block; i += 17)
        buffer.setSample (i % 2, i, bad);
    p.processBlock (buffer, midi);

    double lastBlockEnergy = 0.0;
    for (int b = 0; b < 40; ++b)
    {
        fillSine (buffer, position, 0.25);
        p.processBlock (buffer, midi);
        lastBlockEnergy = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
            {
                const double y = (double) buffer.getSample (c, i);
                ASSERT_TRUE (std::isfinite (y)) << "block " << b << " after the bad one, oversample " << oversample;
                lastBlockEnergy += y * y;
            }
    }
    EXPECT_GT (lastBlockEnergy, 1.0) << "the signal came back";
}

TEST (ChainAudioThread, NonFiniteInputDoesNotPoisonTheChain)
{
    for (int oversample : { 0, 1, 2 })
    {
        expectRecoveryFrom (std::numeric_limits<float>::quiet_NaN(), oversample, 0.0f);
        expectRecoveryFrom (std::numeric_limits<float>::infinity(), oversample, 0.0f);
        expectRecoveryFrom (-std::numeric_limits<double>::infinity(), oversample, 0.0f);
        expectRecoveryFrom (std::numeric_limits<double>::quiet_NaN(), oversample, 0.0f);
        // Finite but so large that the trim overflows it inside the chain.
        expectRecoveryFrom (3.0e38f, oversample, 24.0f);
        expectRecoveryFrom (1.0e308, oversample, 24.0f);
    }
}
} // namespace
