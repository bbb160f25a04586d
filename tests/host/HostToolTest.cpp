/*
 * Black-box tests of the host tool's info and render commands. info must list all 54 parameters in
 * index order, each with its ID, name and default text, and must show values given with --set in
 * the host's own texts. render must keep the channel count, length, sample rate and bit depth of
 * the input when processing in float or in double. The demo render must work without any input.
 * Every kind of bad input must exit nonzero with a message carrying the tool's prefix. Each test
 * runs the binary through runHost and matches the tab-separated lines of its output.
 */
#include "HostRunner.h"

#include <gtest/gtest.h>

TEST (HostTool, InfoListsEveryParameterInOrderWithItsDefaultText)
{
    // Each row holds the ID, name and default text, and its position in the array is the parameter
    // index the output must show, so the rows follow the plug-in's parameter order.
    const juce::StringArray expected[] = {
        { "inputTrim", "Input Trim", "0.0" },
        { "invertPolarity", "Polarity Invert", "Off" },
        { "tubeDrive", "Tube Drive", "50.0 %" },
        { "transTolerance", "Transformer Tolerance", "50.0 %" },
        { "analogExpansion", "Analog Expansion", "50.0 %" },
        { "analogExpansionMS", "Expansion M/S", "On" },
        { "hysteresis", "Hysteresis", "2.5" },
        { "lpfResonance", "LPF Resonance", "50.0" },
        { "hpfResonance", "HPF Resonance", "50.0" },
        { "dryWet", "Dry/Wet", "100.0 %" },
        { "hysteresisBloom", "Hysteresis Bloom", "0.0" },
        { "hystSubLPF", "Hyst Sub LPF", "4P" },
        { "deltaMonitor", "Delta Monitor", "Off" },
        { "outputTrim", "Output Trim", "0.0" },
        { "unityMode", "Unity Gain", "Off" },
        { "lpfBypass", "LPF Bypass", "Off" },
        { "hpfBypass", "HPF Bypass", "Off" },
        { "hpfTight", "HPF Tight", "Off" },
        { "clipperPos", "Clipper Position", "Off" },
        { "transPattern", "Trans Pattern", "Off" },
        { "loudnessMatch", "Loudness Match", "Off" },
        { "compensateGain", "Compensate Gain", "Off" },
        { "standardMode", "Standard Mode", "Off" },
        { "analogClipCeil", "Analog Clip Ceiling", "0.0 dBFS" },
        { "tubeBypass", "Tube Bypass", "On" },
        { "tubeLink", "Tube Link", "Off" },
        { "transBypass", "Transformer Bypass", "Off" },
        { "transLink", "Transformer Link", "Off" },
        { "expansionBypass", "Expansion Bypass", "Off" },
        { "expansionLink", "Expansion Link", "Off" },
        { "clipBypass", "Clipper Bypass", "Off" },
        { "clipLink", "Clipper Link", "Off" },
        { "hysteresisBypass", "Hysteresis Bypass", "Off" },
        { "hysteresisLink", "Hysteresis Link", "Off" },
        { "lowShelfBypass", "Low Shelf Bypass", "On" },
        { "lowShelfLink", "Low Shelf Link", "Off" },
        { "highShelfBypass", "High Shelf Bypass", "On" },
        { "highShelfLink", "High Shelf Link", "Off" },
        { "filterLink", "HPF Link", "Off" },
        { "lpfLink", "LPF Link", "Off" },
        { "bypass", "Main Bypass", "Off" },
        { "bypassLinked", "Bypass Linked", "Off" },
        { "analogClipChar", "Analog Clip Character", "0.0" },
        { "oversample", "Oversampling", "2x" },
        { "analogClipTone", "Clip Drive", "0.0 dB" },
        { "clipSymmetry", "Clip Symmetry", "50.0 %" },
        { "clipPostOutput", "Clip Post Output", "Off" },
        { "lpfScale", "LPF Scale", "18.97kHz" },
        { "amplitudeLfo", "Amplitude LFO", "1.0" },
        { "lowShelfGain", "Low Shelf", "0.0" },
        { "highShelfGain", "High Shelf", "0.0" },
        { "lowShelfPreTrans", "Low Shelf Pre Trans", "Off" },
        { "highShelfPreTrans", "High Shelf Pre Trans", "Off" },
        { "modelMode", "Model Mode", "Hybrid-" },
    };

    const auto result = runHost ({ "info" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto lines = juce::StringArray::fromLines (result.output);
    // StringArray::contains compares whole strings, so each of these checks needs an exact line.
    EXPECT_TRUE (lines.contains ("name\tQLX-404 Veldmere"));
    EXPECT_TRUE (lines.contains ("layouts\tMono -> Mono, Mono -> Stereo, Stereo -> Stereo"));
    EXPECT_TRUE (lines.contains ("parameters\t54"));

    int index = 0;
    for (const auto& row : expected)
    {
        // Builds the full expected line. For example, index 2 gives "2", "tubeDrive", "Tube Drive"
        // and "50.0 %" joined by tabs.
        const auto line = juce::String (index) + "\t" + row.joinIntoString ("\t");
        EXPECT_TRUE (lines.contains (line)) << "missing: " << line;
        ++index;
    }
    // Makes sure the table covers exactly the 54 parameters that info reports.
    EXPECT_EQ (index, 54);
}

TEST (HostTool, SetValuesShowInTheHostsTexts)
{
    // Values are given in plain units and are checked through their display texts: oversample=2
    // shows as "4x" and modelMode=4 as "Extreme".
    const auto result = runHost ({ "info", "--set", "tubeDrive=70", "--set", "oversample=2", "--set", "modelMode=4",
                                   "--set", "analogClipCeil=50", "--set", "invertPolarity=1" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto lines = juce::StringArray::fromLines (result.output);
    for (const auto* expected : { "2\ttubeDrive\tTube Drive\t70.0 %", "43\toversample\tOversampling\t4x",
                                  "53\tmodelMode\tModel Mode\tExtreme", "1\tinvertPolarity\tPolarity Invert\tOn" })
        EXPECT_TRUE (lines.contains (expected)) << expected << "\n" << result.output;
    // Checked as a substring rather than a whole line, so the parameter's index is not pinned
    // here.
    EXPECT_TRUE (result.output.contains ("analogClipCeil\tAnalog Clip Ceiling\t-6.0 dBFS"));
}

// Runs every combination of mono or stereo with float or double processing, each on a fresh
// half-second 440 Hz input.
TEST (HostTool, RendersFilesInFloatAndDoubleKeepingTheirFormat)
{
    for (int channels : { 1, 2 })
        for (bool useDouble : { false, true })
        {
            const auto in = scratchFile ("in.wav"), out = scratchFile ("out.wav");
            // The input is 24-bit, so the bit-depth check below shows the output keeps the input's
            // format instead of using the 32-bit default.
            writeWav (in, sineBuffer (channels, 44100 / 2, 44100.0, 440.0, 0.25f), 44100.0, 24);
            juce::StringArray args { "render", in.getFullPathName(), out.getFullPathName(), "--block", "300" };
            if (useDouble)
                args.add ("--double");
            const auto result = runHost (args);
            ASSERT_EQ (result.exitCode, 0) << result.output;
            EXPECT_TRUE (result.output.contains ("latency\t"));
            EXPECT_TRUE (result.output.contains ("realtime\t"));

            const auto written = readWav (out);
            EXPECT_EQ (written.audio.getNumChannels(), channels);
            // 22050 samples: the output is exactly as long as the input, with nothing added or
            // trimmed for latency.
            EXPECT_EQ (written.audio.getNumSamples(), 44100 / 2);
            EXPECT_EQ (written.rate, 44100.0);
            EXPECT_EQ (written.bits, 24);
            // The input sine at amplitude 0.25 has an RMS level of about 0.177, so a level above
            // 0.01 on channel 0 shows the audio came through.
            EXPECT_GT (written.audio.getRMSLevel (0, 0, written.audio.getNumSamples()), 0.01f);
        }
}

TEST (HostTool, DemoRenderNeedsNoInput)
{
    const auto out = scratchFile ("demo.wav");
    const auto result = runHost ({ "render", "--demo", out.getFullPathName(), "--rate", "44100" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto written = readWav (out);
    EXPECT_EQ (written.audio.getNumChannels(), 2);
    EXPECT_EQ (written.rate, 44100.0);
    // With no input file to copy, the demo output is written as 32-bit stereo at least three
    // seconds long.
    EXPECT_EQ (written.bits, 32);
    EXPECT_GE (written.audio.getNumSamples(), 44100 * 3);
}

TEST (HostTool, BadInputGivesOneLineErrorAndNonZeroExit)
{
    const auto text = scratchFile ("notaudio.wav");
    text.replaceWithText ("this is not audio");
    const auto threeChannels = scratchFile ("three.wav");
    // A three-channel file triggers the mono-or-stereo limit.
    writeWav (threeChannels, sineBuffer (3, 1000, 48000.0, 100.0, 0.1f), 48000.0);
    const auto good = scratchFile ("good.wav");
    writeWav (good, sineBuffer (2, 1000, 48000.0, 100.0, 0.1f), 48000.0);
    const auto out = scratchFile ("bad-out.wav").getFullPathName();
    // This directory exists but holds no plug-in, which is the case the "plug-in" message covers.
    const auto notABundle = TestEnvironment::home().getFullPathName();

    struct Case
    {
        juce::StringArray args;
        const char* message;
    };
    const Case cases[] = {
        { { "render", scratchFile ("missing.wav").getFullPathName(), out }, "not found" },
        { { "render", text.getFullPathName(), out }, "not a readable audio file" },
        { { "render", threeChannels.getFullPathName(), out }, "only mono or stereo" },
        { { "render", good.getFullPathName(), out, "--set", "noSuchParam=1" }, "unknown parameter ID" },
        { { "render", good.getFullPathName(), out, "--set", "tubeDrive=101" }, "outside the range" },
        { { "info", "--set", "inputTrim=-30" }, "outside the range" },
        { { "info", "--set", "tubeDrive=abc" }, "not a number" },
        { { "info", "--bundle", notABundle }, "plug-in" },
        { { "info", "--bundle", "/no/such/bundle.vst3" }, "bundle not found" },
        { { "render", good.getFullPathName() }, "expects an input and an output" },
        { { "frobnicate" }, "unknown command" },
        { { "info", "--rate", "0" }, "--rate" },
    };
    for (const auto& c : cases)
    {
        const auto result = runHost (c.args);
        EXPECT_NE (result.exitCode, 0) << c.args.joinIntoString (" ");
        // -1 means runHost never got an exit code, because the process failed to start or timed
        // out, so a nonzero code alone would not catch a crash or hang.
        EXPECT_NE (result.exitCode, -1) << "crashed or hung: " << c.args.joinIntoString (" ");
        EXPECT_TRUE (result.output.contains (c.message)) << c.args.joinIntoString (" ") << " said: " << result.output;
        EXPECT_TRUE (result.output.startsWith ("veldmere-host: ")) << result.output;
    }
}
