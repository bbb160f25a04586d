/*
 * Tests a tracker that adds to its input a component at half the bass frequency, gated by an
 * envelope with an opening and a lower closing threshold, smoothed by one of three sub low-pass
 * choices and optionally passed through a "bloom" all-pass whose corner follows the envelope.
 * Helpers prepare a tracker at 96 kHz with a band cutoff derived from the amount, and feed two
 * channels through it sample by sample, keeping both the output and what the tracker added. The
 * last test checks that processRun, which takes whole runs of samples, reproduces those per-sample
 * calls bit for bit, including the end envelope and bloom corner.
 */
#include "engine/analog/HysteresisBandTracker.h"
#include "SignalMeasurement.h"

#include <gtest/gtest.h>

namespace
{
    // Every signal and tracker here runs at this rate, so one second is 96000 samples; the tests
    // measure over whole seconds or fractions of one.
    constexpr double rate = 96000.0;

    // The two-channel result of process; index 0 is the left channel, 1 the right.
    struct Run
    {
        std::vector<double> added[2]; // output minus input per channel
        std::vector<double> output[2];
    };

    // Runs both channels through a tracker; `blockChannels` 1 treats each channel as a mono block.
    Run process (HysteresisBandTracker& t, const std::vector<double>& left, const std::vector<double>& right,
                 int blockChannels, float amount, int subLpf, double bloom)
    {
        Run r;
        // At each sample channel 0 is processed before channel 1, the order in which the stereo
        // test expects channel 1 to follow channel 0's sign.
        for (size_t n = 0; n < left.size(); ++n)
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto x = (float) (ch == 0 ? left[n] : right[n]);
                const auto y = t.processSample (x, ch, blockChannels, amount, subLpf, bloom);
                r.output[ch].push_back (y);
                // Taken in double so that the added component is the exact difference between the
                // float output and the float input.
                r.added[ch].push_back ((double) y - (double) x);
            }
        return r;
    }

    // The cutoff scales with the amount: an amount of 1 gives (1 + 1) × 63.2 = 126.4 Hz, the value
    // the cutoff test starts from.
    HysteresisBandTracker prepared (float amount)
    {
        HysteresisBandTracker t;
        t.prepare (rate, 2);
        t.setBandCutoff ((1.0f + amount) * 63.2f);
        return t;
    }
}

TEST (HysteresisBandTracker, AddsAComponentAtHalfTheBassFrequency)
{
    auto t = prepared (1.0f);
    const auto in = measure::sine (40.0, rate, (int) rate * 2, 0.5);
    const auto r = process (t, in, in, 2, 1.0f, HysteresisBandTracker::subLpfOff, 0.0);

    // Measures only the second of the two seconds, after the tracker has settled.
    const size_t start = (size_t) rate, count = (size_t) rate;
    const auto sub = measure::amplitudeAt (r.added[0], 20.0, rate, start, count);
    EXPECT_GT (sub, 0.02);
    // The input has nothing at 20 Hz, so the 20 Hz amplitude found in the added part comes from
    // the tracker.
    EXPECT_LT (measure::amplitudeAt (in, 20.0, rate, start, count), 1e-4);

    auto silent = prepared (1.0f);
    const std::vector<double> zeros ((size_t) rate / 10, 0.0);
    const auto quiet = process (silent, zeros, zeros, 2, 1.0f, HysteresisBandTracker::subLpfOff, 0.0);
    // Silence must add exactly nothing, not merely very little.
    EXPECT_EQ (measure::rms (quiet.added[0], 0, zeros.size()), 0.0);
}

TEST (HysteresisBandTracker, StereoFollowsTheFirstChannelsSignMonoKeepsItsOwn)
{
    const auto left = measure::sine (40.0, rate, (int) rate, 0.5);
    auto right = left;
    for (auto& x : right)
        x = -x; // crosses downwards half a period later than the left

    auto stereo = prepared (1.0f);
    const auto s = process (stereo, left, right, 2, 1.0f, HysteresisBandTracker::subLpfOff, 0.0);
    auto mono = prepared (1.0f);
    // With blockChannels 1 each channel keeps its own state, so the inverted right channel gets
    // its own, differently timed component.
    const auto m = process (mono, left, right, 1, 1.0f, HysteresisBandTracker::subLpfOff, 0.0);

    double stereoDiff = 0.0, monoDiff = 0.0;
    // Compares from half a second on, once both trackers have settled.
    for (size_t n = (size_t) rate / 2; n < left.size(); ++n)
    {
        stereoDiff = std::max (stereoDiff, std::abs (s.added[1][n] - s.added[0][n]));
        monoDiff = std::max (monoDiff, std::abs (m.added[1][n] - m.added[0][n]));
    }
    EXPECT_LT (stereoDiff, 1e-6);
    EXPECT_GT (monoDiff, 0.01);
}

TEST (HysteresisBandTracker, SubLowPassChoicesSmoothTheComponentMoreAndMore)
{
    const auto in = measure::sine (40.0, rate, (int) rate * 2, 0.5);
    const size_t start = (size_t) rate, count = (size_t) rate;
    // Starts huge so that the first setting passes; each later setting must then at least halve
    // the ratio the previous one reached.
    double previousRatio = 1e9;

    for (int subLpf : { 0, 1, 2 })
    {
        auto t = prepared (1.0f);
        const auto r = process (t, in, in, 2, 1.0f, subLpf, 0.0);
        const auto fundamental = measure::amplitudeAt (r.added[0], 20.0, rate, start, count);
        double upper = 0.0;
        // The summed amplitude at 300, 500 and 700 Hz stands for the component's upper partials,
        // set against its 20 Hz fundamental.
        for (double f : { 300.0, 500.0, 700.0 })
            upper += measure::amplitudeAt (r.added[0], f, rate, start, count);
        const auto ratio = upper / fundamental;
        EXPECT_GT (fundamental, 0.01) << subLpf;
        EXPECT_LT (ratio, previousRatio * 0.5) << "sub low-pass " << subLpf;
        previousRatio = ratio;
    }
}

TEST (HysteresisBandTracker, GateOpensAboveOneThousandthAndClosesBelowHalfOfThat)
{
    // A burst, then silence: the envelope decays through both thresholds.
    auto in = measure::sine (40.0, rate, (int) rate / 2, 0.5);
    // Half a second of tone, then half a second of zeros.
    in.resize ((size_t) rate, 0.0);

    auto t = prepared (1.0f);
    bool sawHeldOpen = false, closed = false;
    for (size_t n = 0; n < in.size(); ++n)
    {
        // "Adding" means the output differs from the input at all; this runs channel 0 alone as a
        // mono block.
        const auto adding = t.processSample ((float) in[n], 0, 1, 1.0f, 0, 0.0) != (float) in[n];
        const auto env = t.getEnvelope (0);
        // Only the silent half is examined, where the envelope only decays.
        if (n < in.size() / 2)
            continue;
        // An envelope between 0.0005 and 0.001 that still adds shows the gate held open below the
        // opening threshold.
        sawHeldOpen = sawHeldOpen || (env > 0.0005f && env < 0.001f && adding);
        closed = closed || env < 0.0005f;
        if (closed)
        {
            // Once the envelope has fallen below 0.0005, nothing may be added again for the rest
            // of the silence.
            ASSERT_FALSE (adding) << "sample " << n;
        }
    }
    EXPECT_TRUE (sawHeldOpen) << "the gate stays open between the thresholds";
    EXPECT_TRUE (closed);

    // From silence, a tone whose envelope peaks between the thresholds never opens it.
    auto rising = prepared (1.0f);
    // An amplitude of 0.0009 makes the envelope peak between the thresholds, as the next two
    // assertions confirm before the real check.
    const auto faint = measure::sine (60.0, rate, (int) rate, 0.0009);
    float peakEnvelope = 0.0f;
    bool added = false;
    for (auto x : faint)
    {
        added = added || rising.processSample ((float) x, 0, 1, 1.0f, 0, 0.0) != (float) x;
        peakEnvelope = std::max (peakEnvelope, rising.getEnvelope (0));
    }
    ASSERT_GT (peakEnvelope, 0.0005f);
    ASSERT_LT (peakEnvelope, 0.001f);
    EXPECT_FALSE (added);
}

TEST (HysteresisBandTracker, BloomIsAnAllPassWhoseCornerRestsAt5HzAndRisesWithTheBass)
{
    auto t = prepared (1.0f);
    const auto treble = measure::sine (5000.0, rate, (int) rate / 2, 0.5);
    const auto r = process (t, treble, treble, 2, 1.0f, 0, 1.0);
    const size_t start = treble.size() / 2, count = treble.size() / 2;

    // The level is kept to within 1e-4 of the input's RMS.
    EXPECT_NEAR (measure::rms (r.output[0], start, count), measure::rms (treble, start, count), 1e-4) << "all-pass keeps the level";
    double correlation = 0.0;
    for (size_t n = start; n < start + count; ++n)
        correlation += r.output[0][n] * treble[n];
    // For a sine of amplitude 0.5 the mean of x² is 0.125, so a mean product below −0.12 means the
    // output is close to fully inverted.
    EXPECT_LT (correlation / (double) count, -0.12) << "far above a 5 Hz corner the all-pass inverts";

    auto silent = prepared (1.0f);
    const std::vector<double> zeros ((size_t) rate / 10, 0.0);
    process (silent, zeros, zeros, 2, 1.0f, 0, 1.0);
    // After silence the corner sits exactly at 5 Hz.
    EXPECT_EQ (silent.getBloomCornerHz (0), 5.0);

    auto bass = prepared (1.0f);
    const auto low = measure::sine (40.0, rate, (int) rate, 0.5);
    process (bass, low, low, 2, 1.0f, 0, 1.0);
    // The corner must exceed 5 Hz plus 115 × 0.5 × envelope; with an envelope of 0.2, for
    // instance, that bound is 5 + 11.5 = 16.5 Hz.
    EXPECT_GT (bass.getBloomCornerHz (0), 5.0 + 115.0 * 0.5 * bass.getEnvelope (0));
}

TEST (HysteresisBandTracker, BandCutoffMovesOnlyByATenthOfAHertzOrMore)
{
    HysteresisBandTracker t;
    t.prepare (rate, 2);
    // A freshly prepared tracker reports −1 until a cutoff has been set.
    EXPECT_EQ (t.getBandCutoff(), -1.0f);
    t.setBandCutoff (126.4f);
    // A 0.05 Hz step is ignored; the 0.2 Hz step after it is applied.
    t.setBandCutoff (126.45f);
    EXPECT_EQ (t.getBandCutoff(), 126.4f);
    t.setBandCutoff (126.6f);
    EXPECT_FLOAT_EQ (t.getBandCutoff(), 126.6f);
}

// The stage runs the tracker over runs of samples, both channels at once: it must give what the
// per-sample calls give, bit for bit, in every configuration, including samples it skips.
TEST (HysteresisBandTracker, RunsOfSamplesMatchSampleBySampleCalls)
{
    struct Case
    {
        int channels, subLpf;
        double bloomFirst, bloomThen; // bloom of the first and of the later runs (fading out)
    };
    // Covers both channel counts, every sub low-pass choice, a steady bloom, and bloom dropping to
    // zero after the first run.
    const Case cases[] {
        { 2, 0, 0.0, 0.0 }, { 2, 1, 0.0, 0.0 }, { 2, 2, 0.0, 0.0 }, { 1, 2, 0.0, 0.0 },
        { 2, 2, 0.6, 0.6 }, { 2, 1, 0.6, 0.0 }, { 1, 0, 0.3, 0.0 },
    };

    const auto left = measure::sine (40.0, rate, 9000, 0.5);
    auto right = measure::sine (55.0, rate, 9000, 0.3);
    for (size_t n = 0; n < right.size(); ++n)
        right[n] += 0.05 * std::sin (0.3 * (double) n);

    for (const auto& c : cases)
    {
        auto reference = prepared (1.0f), runs = prepared (1.0f);
        std::vector<double> expected[2] { left, right }, actual[2] { left, right };
        std::vector<float> amounts (left.size());
        // Every 700-sample stretch whose index modulo 3 is 1 has amount 0, samples 700 to 1399 for
        // instance; elsewhere the amount ramps from 0.2 towards 0.9.
        for (size_t n = 0; n < amounts.size(); ++n)
            amounts[n] = (n / 700) % 3 == 1 ? 0.0f : 0.2f + 0.7f * (float) n / (float) amounts.size();

        constexpr int runLength = 500;
        // Runs of 500 samples; the 9000-sample signals divide into 18 runs exactly.
        for (size_t start = 0; start < left.size(); start += runLength)
        {
            const auto count = (int) std::min ((size_t) runLength, left.size() - start);
            const auto bloom = start == 0 ? c.bloomFirst : c.bloomThen;

            // The reference leaves samples with a zero amount untouched and does not advance on
            // them, so processRun must skip those same samples.
            for (size_t n = start; n < start + (size_t) count; ++n)
                if (amounts[n] > 0.0f)
                    for (int ch = 0; ch < c.channels; ++ch)
                        expected[ch][n] = reference.processSample ((float) expected[ch][n], ch, c.channels, amounts[n], c.subLpf, bloom);

            // In mono the second channel pointer is null and only the left signal is processed.
            double* data[2] { actual[0].data() + start, c.channels > 1 ? actual[1].data() + start : nullptr };
            runs.processRun (data, c.channels, count, amounts.data() + start, c.subLpf, bloom);
        }

        for (int ch = 0; ch < c.channels; ++ch)
        {
            // Reports the first differing sample index, or the length when none differs.
            size_t firstDifference = expected[ch].size();
            for (size_t n = 0; n < expected[ch].size() && firstDifference == expected[ch].size(); ++n)
                if (expected[ch][n] != actual[ch][n])
                    firstDifference = n;
            EXPECT_EQ (firstDifference, expected[ch].size())
                << "channels " << c.channels << ", sub low-pass " << c.subLpf << ", bloom " << c.bloomFirst << ", channel " << ch;
            // The end states must match too, not just the output samples.
            EXPECT_EQ (reference.getEnvelope (ch), runs.getEnvelope (ch));
            EXPECT_EQ (reference.getBloomCornerHz (ch), runs.getBloomCornerHz (ch));
        }
    }
}
