// Meters, "Compensate Gain" and "AUTO LEVEL" through the whole chain, with their results
// reaching the parameters on the message thread.
#include "ChainRig.h"

#include <gtest/gtest.h>

namespace
{
using chain::get;
using chain::Rig;
using chain::set;

constexpr double rate = 48000.0;
constexpr int block = 512;

TEST (ChainMeters, FullScaleSineReadsOneOnBothMeters)
{
    // A rig at oversampling power 1.
    Rig rig (rate, block, 1);
    // (int)(3 × 48000 / 512) = 281 blocks. The RMS must read 1 for a full-scale sine, not 0.707.
    rig.run ((int) (3.0 * rate / block), chain::sine (1000.0, rate, 1.0));
    const auto& levels = rig.processor->engine.levels;
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_NEAR (levels.inputRms[c].load(), 1.0f, 0.01f);
        EXPECT_NEAR (levels.outputRms[c].load(), 1.0f, 0.01f);
        EXPECT_NEAR (levels.inputPeak[c].load(), 1.0f, 0.001f);
    }
}

TEST (ChainMeters, PeaksOnlyRiseUntilTheReaderResetsThem)
{
    Rig rig (rate, block, 0);
    auto& levels = rig.processor->engine.levels;
    rig.run (20, chain::sine (440.0, rate, 0.8));
    rig.run (20, chain::sine (440.0, rate, 0.2));
    // The peak keeps the 0.8 from the first 20 blocks through the quieter 0.2 sine that follows.
    EXPECT_NEAR (levels.inputPeak[0].load(), 0.8f, 0.001f);
    EXPECT_NEAR (levels.outputPeak[1].load(), 0.8f, 0.001f);

    for (int c = 0; c < 2; ++c)
    {
        // Writing 0 from the reader's side is the reset; the next blocks then raise the peak to
        // 0.2.
        levels.inputPeak[c] = 0.0f;
        levels.outputPeak[c] = 0.0f;
    }
    rig.run (20, chain::sine (440.0, rate, 0.2));
    EXPECT_NEAR (levels.inputPeak[0].load(), 0.2f, 0.001f);
    EXPECT_NEAR (levels.outputPeak[1].load(), 0.2f, 0.001f);
}

TEST (ChainMeters, BypassZeroesTheRmsAndKeepsThePeaks)
{
    Rig rig (rate, block, 0);
    auto& levels = rig.processor->engine.levels;
    rig.run (20, chain::sine (440.0, rate, 0.5));
    set (*rig.processor, "bypass", 1.0f);
    rig.run (2, chain::sine (440.0, rate, 0.5));
    // Two bypassed blocks bring the RMS to exactly 0, while the output peak keeps the 0.5 reached
    // before.
    EXPECT_EQ (levels.inputRms[0].load(), 0.0f);
    EXPECT_EQ (levels.outputRms[1].load(), 0.0f);
    EXPECT_NEAR (levels.outputPeak[0].load(), 0.5f, 0.001f);
}

// Three seconds of audio plus a block, then whatever the audio thread posted.
void measureThreeSeconds (Rig& rig, const std::function<double (long)>& signal)
{
    // 281 blocks cover 143872 samples, short of 144000; the 282nd completes three seconds, and one
    // more follows. pumpMessages then delivers the posted results to the parameters.
    rig.run ((int) (3.0 * rate / block) + 2, signal);
    chain::pumpMessages();
}

TEST (ChainLevelMatch, CompensateGainBringsTheInputToTheReferenceThenStartsLoudnessMatch)
{
    struct Case
    {
        int refLevel;
        bool clipPostOutput;
        float expectedTrim;
    };
    // A sine peaking at -30 dBFS: +12 dB to -18, +10 dB to -20.
    for (const auto& c : { Case { 1, false, 12.0f }, Case { 0, false, 10.0f }, Case { 1, true, 12.0f } })
    {
        Rig rig (rate, block, 0);
        rig.processor->settings.refLevel = c.refLevel;
        set (*rig.processor, "clipPostOutput", c.clipPostOutput ? 1.0f : 0.0f);
        rig.run (4, chain::constant (0.0));
        set (*rig.processor, "compensateGain", 1.0f);
        measureThreeSeconds (rig, chain::sine (1000.0, rate, std::pow (10.0, -30.0 / 20.0)));

        EXPECT_NEAR (get (*rig.processor, "inputTrim"), c.expectedTrim, 0.051f) << "refLevel " << c.refLevel;
        EXPECT_FALSE (get (*rig.processor, "compensateGain") > 0.5f);
        // Loudness match starts after the trim only when clipPostOutput is off.
        EXPECT_EQ (get (*rig.processor, "loudnessMatch") > 0.5f, ! c.clipPostOutput);
    }
}

TEST (ChainLevelMatch, SilenceAsksForTheLargestTrim)
{
    Rig rig (rate, block, 0);
    set (*rig.processor, "compensateGain", 1.0f);
    measureThreeSeconds (rig, chain::constant (0.0));
    // With silence the trim goes to 24 dB, the top of its range.
    EXPECT_FLOAT_EQ (get (*rig.processor, "inputTrim"), 24.0f);
}

TEST (ChainLevelMatch, SwitchingCompensateOffDuringTheMeasurementDoesNotCancelIt)
{
    Rig rig (rate, block, 0);
    set (*rig.processor, "compensateGain", 1.0f);
    rig.run (10, chain::sine (1000.0, rate, 0.1));
    set (*rig.processor, "compensateGain", 0.0f);
    measureThreeSeconds (rig, chain::sine (1000.0, rate, 0.1));
    // A peak of 0.1 is −20 dBFS, so the +2 dB result implies the default reference is −18.
    // Switching compensate off after 10 blocks must not stop the measurement.
    EXPECT_NEAR (get (*rig.processor, "inputTrim"), 2.0f, 0.051f);
}

TEST (ChainLevelMatch, LoudnessMatchTakesOutTheDifferenceWithinTheTrimRange)
{
    struct Case
    {
        float outputTrim, expected;
    };
    // The direct path passes the input at the output trim; the match takes the trim back out,
    // but never beyond +-24 dB.
    for (const auto& c : { Case { 3.0f, 0.0f }, Case { -6.0f, 0.0f }, Case { 24.0f, 0.0f } })
    {
        Rig rig (rate, block, 0);
        set (*rig.processor, "outputTrim", c.outputTrim);
        rig.run (4, chain::constant (0.0));
        set (*rig.processor, "loudnessMatch", 1.0f);
        measureThreeSeconds (rig, chain::sine (1000.0, rate, 0.1));
        // Every case expects an output trim of 0, even at +24, and the measured delta is the
        // negative of the trim.
        EXPECT_NEAR (get (*rig.processor, "outputTrim"), c.expected, 0.051f) << "trim " << c.outputTrim;
        EXPECT_FALSE (get (*rig.processor, "loudnessMatch") > 0.5f);
        EXPECT_NEAR (rig.processor->engine.levels.loudnessDelta.load(), -c.outputTrim, 0.05f);
    }
}

TEST (ChainLevelMatch, ResultArrivesInTheBlockThatCompletesThreeSeconds)
{
    // 144000 samples at 48 kHz: with 512-sample blocks the 282nd measured block finishes it.
    Rig rig (rate, block, 0);
    rig.run (4, chain::constant (0.0));
    set (*rig.processor, "loudnessMatch", 1.0f);
    rig.run (281, chain::sine (1000.0, rate, 0.1));
    // State 1 holds while the measurement runs, and state 2 appears with block 282.
    EXPECT_EQ (rig.processor->engine.levels.loudnessState.load(), 1);
    rig.run (1, chain::sine (1000.0, rate, 0.1));
    EXPECT_EQ (rig.processor->engine.levels.loudnessState.load(), 2);
}

TEST (ChainLevelMatch, DestroyingTheProcessorWithAResultPendingIsSafe)
{
    Rig rig (rate, block, 0);
    set (*rig.processor, "compensateGain", 1.0f);
    rig.run ((int) (3.0 * rate / block) + 2, chain::sine (1000.0, rate, 0.1));
    // The flag is held through a copy taken before destruction so it can still be read afterwards;
    // destroying the processor must set it false.
    const auto alive = rig.processor->aliveFlag;
    rig.processor.reset();
    EXPECT_FALSE (alive->load());
    chain::pumpMessages(); // the posted closure finds the flag false and leaves
    SUCCEED();
}
} // namespace
