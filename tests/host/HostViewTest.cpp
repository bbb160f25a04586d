// What a host reads back from the built bundle: parameter values after a restored project, and
// the program list.
#include "HostRunner.h"
#include "SavedHostState.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The "normalised" lines of `info`: each parameter's value as the host reads it.
std::map<juce::String, double> hostReadValues (const juce::String& output)
{
    std::map<juce::String, double> values;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("normalised\t"))
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", "");
            values[fields[1]] = fields[2].getDoubleValue();
        }
    return values;
}

// A legal plain value anywhere in the parameter's range, on its step grid.
float randomPlainValue (const juce::RangedAudioParameter& p, juce::Random& random)
{
    const auto& range = p.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (random.nextFloat()));
}

TEST (HostView, RestoredStateReadsBackExactlyOverInBetweenHostValues)
{
    const auto base = scratchFile ("base.state");
    ASSERT_EQ (runHost ({ "render", "--demo", scratchFile ("base.wav").getFullPathName(), "--state-out", base.getFullPathName() })
                   .exitCode,
               0);

    for (const int seed : { 1, 7, 23, 101, 4242 })
    {
        juce::Random random (seed);
        auto state = SavedHostState::read (base);
        auto xml = state.plugin();
        ASSERT_NE (xml, nullptr);

        // The saved project: a random legal value for every parameter ("bypassLinked" off, so the
        // link rules keep the bypasses as written). The host's automation before the reopen:
        // an unrounded value between the steps for every parameter.
        std::map<juce::String, double> expected;
        juce::StringArray args { "info" };
        for (const auto& p : createParameterList())
        {
            const auto& id = p->getParameterID();
            const float plain = id == "bypassLinked" ? 0.0f : randomPlainValue (*p, random);
            xml->getChildByAttribute ("id", id)->setAttribute ("value", plain);
            expected[id] = p->convertTo0to1 (plain);
            args.addArray ({ "--set-normalised", id + "=" + juce::String (0.02f + 0.96f * random.nextFloat(), 6) });
        }
        state.setPlugin (*xml);
        const auto saved = scratchFile ("restore-" + juce::String (seed) + ".state");
        state.write (saved);
        args.addArray ({ "--state-in", saved.getFullPathName() });

        const auto result = runHost (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto read = hostReadValues (result.output);
        ASSERT_EQ (read.size(), expected.size()) << result.output;
        for (const auto& [id, value] : expected)
            EXPECT_NEAR (read.at (id), value, 1.0e-6) << id << " with seed " << seed;
    }
}

TEST (HostView, TheOneProgramHasTheProductName)
{
    const auto result = runHost ({ "info" });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto lines = juce::StringArray::fromLines (result.output);
    EXPECT_TRUE (lines.contains ("programs\t1")) << result.output;
    EXPECT_TRUE (lines.contains ("program\t0\tQLX-404 Veldmere")) << result.output;
}
} // namespace
