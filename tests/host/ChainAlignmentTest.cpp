// Latency and alignment through the built bundle: the reported latency, and null tests of the
// dry, bypass and delta paths against the input, at the usual rates and a spread of block sizes.
#include "HostRunner.h"

#include <gtest/gtest.h>

namespace
{
struct Render
{
    int latency = -1;
    double nullDb = 0.0, residualDb = 0.0;
    juce::String log;
};

double numberAfter (const juce::String& text, const juce::String& label, const juce::String& afterLabel = {})
{
    for (const auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith (label + "\t"))
        {
            auto rest = line.fromFirstOccurrenceOf ("\t", false, false);
            if (afterLabel.isNotEmpty())
                rest = rest.fromFirstOccurrenceOf (afterLabel, false, false);
            return rest.trim().getDoubleValue();
        }
    return std::nan ("");
}

struct Config
{
    double rate;
    int block;
};

std::ostream& operator<< (std::ostream& os, const Config& c) { return os << c.rate << " Hz, " << c.block << " samples"; }

class ChainAlignment : public ::testing::TestWithParam<Config>
{
protected:
    void SetUp() override
    {
        const auto c = GetParam();
        input = scratchFile ("align-in-" + juce::String ((int) c.rate) + "-" + juce::String (c.block) + ".wav");
        output = input.getSiblingFile (input.getFileNameWithoutExtension() + "-out.wav");

        // Noise and a tone, different per channel: every sample of misalignment shows.
        const int length = std::max ((int) (0.35 * c.rate), 10 * c.block);
        auto audio = sineBuffer (2, length, c.rate, 1234.5, 0.3f);
        juce::Random random (3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                audio.addSample (ch, i, 0.2f * (random.nextFloat() - 0.5f) * (ch == 0 ? 1.0f : -0.7f));
        writeWav (input, audio, c.rate);
    }

    Render render (const juce::StringArray& sets)
    {
        const auto c = GetParam();
        juce::StringArray args { "render", input.getFullPathName(), output.getFullPathName(), "--compare-dry",
                                 "--rate", juce::String (c.rate), "--block", juce::String (c.block) };
        for (const auto& s : sets)
            args.addArray ({ "--set", s });
        const auto result = runHost (args);
        Render r;
        r.log = result.output;
        EXPECT_EQ (result.exitCode, 0) << result.output;
        r.latency = (int) numberAfter (result.output, "latency");
        r.nullDb = numberAfter (result.output, "null");
        r.residualDb = numberAfter (result.output, "residual");
        return r;
    }

    juce::File input, output;
};

TEST_P (ChainAlignment, DryWetBypassAndDeltaLineUpWithTheReportedLatency)
{
    const auto x1 = render ({ "oversample=0", "dryWet=99.9" });
    const auto x2 = render ({ "oversample=1", "dryWet=99.9" });
    const auto x4 = render ({ "oversample=2", "dryWet=99.9" });
    EXPECT_EQ (x1.latency, 0) << x1.log;
    EXPECT_GT (x2.latency, 0) << x2.log;
    EXPECT_EQ (x4.latency, x2.latency) << "2x and 4x report the same latency";
    for (const auto* r : { &x1, &x2, &x4 })
        EXPECT_LT (r->nullDb, -120.0) << r->log;

    // The main bypass passes the input delayed by the same latency.
    for (const char* oversample : { "oversample=0", "oversample=2" })
    {
        const auto bypassed = render ({ oversample, "bypass=1" });
        EXPECT_LT (bypassed.nullDb, -120.0) << bypassed.log;
    }

    // Delta with nothing shaping the signal: the difference of two aligned copies is silence
    // once the activation's fade has passed.
    const auto delta = render ({ "oversample=1", "deltaMonitor=1" });
    EXPECT_LT (delta.residualDb, -120.0) << delta.log;
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, ChainAlignment,
                          ::testing::Values (Config { 44100.0, 1 }, Config { 44100.0, 333 }, Config { 48000.0, 512 },
                                             Config { 48000.0, 4096 }, Config { 96000.0, 37 }, Config { 96000.0, 1024 },
                                             Config { 192000.0, 64 }, Config { 192000.0, 4096 }));
} // namespace

namespace
{
// The oversampled path itself, with a section on that changes nothing (a shelf at 0 dB): the
// up- and down-sampling, the stage's delays and the pad add up to the reported latency, so
// in-band tones null against the input as deep as the half-band filters' ripple allows.
TEST (ChainAlignmentAnalogPath, TransparentStageNullsAgainstTheInputAtTheReportedLatency)
{
    for (double rate : { 44100.0, 96000.0 })
    {
        const auto input = scratchFile ("analog-align-in.wav"), output = scratchFile ("analog-align-out.wav");
        auto tones = sineBuffer (2, (int) (0.5 * rate), rate, 1000.0, 0.3f);
        const auto upper = sineBuffer (2, (int) (0.5 * rate), rate, 0.15 * rate, 0.2f);
        for (int c = 0; c < 2; ++c)
            tones.addFrom (c, 0, upper, c, 0, tones.getNumSamples());
        writeWav (input, tones, rate);

        for (const char* oversample : { "oversample=1", "oversample=2" })
        {
            const auto result = runHost ({ "render", input.getFullPathName(), output.getFullPathName(), "--compare-dry",
                                           "--rate", juce::String (rate), "--block", "300", "--set", oversample,
                                           "--set", "lowShelfBypass=0", "--set", "lowShelfGain=0" });
            ASSERT_EQ (result.exitCode, 0) << result.output;
            EXPECT_LT (numberAfter (result.output, "null"), -60.0) << rate << " " << oversample << "\n" << result.output;
        }
    }
}
} // namespace
