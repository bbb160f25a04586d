/*
 * Tests of the factory presets on a processor: the list getFactoryPresets returns, and what
 * applyParameterPreset does to parameters, mute flags and settings. Each test runs in the
 * FreshHome fixture, scrambles state with the support helpers, applies a preset and then reads
 * every parameter back in plain units.
 */
#include "ProcessorTestSupport.h"

using namespace ProcessorTestSupport;

namespace
{
class FactoryPresets : public FreshHome
{
};

TEST_F (FactoryPresets, ThirteenEntriesInTheirOrderOnEveryCall)
{
    const juce::StringArray names { "Gentle Warmth",  "Saturated",         "Subtle Tube", "Tape Machine",   "Bus Glue",
                                    "Aggressive",     "Vintage Warmth",    "Transformer Color", "Clean Presence",
                                    "Thick & Dark",   "Transformer Drive", "Iron Tone",   "Clipper Only" };
    for (int call = 0; call < 2; ++call)
    {
        const auto presets = getFactoryPresets();
        // The list is built the same way on each call, so two calls must agree in count and order.
        ASSERT_EQ (presets.size(), 13u);
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ (presets[(size_t) i].name, names[i]);
    }
}

TEST_F (FactoryPresets, EveryEntryResetsAllOtherParametersAndClearsMuteFlags)
{
    VeldmereProcessor p;
    for (const auto& preset : getFactoryPresets())
    {
        moveEveryParameter (p); // includes "bypass" and "bypassLinked" with every link on
        setUnusualSettings (p);
        p.muteFlagsChanged = false;
        p.applyParameterPreset (preset.values);

        for (auto* parameter : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            const auto id = ranged->getParameterID();
            const auto listed = std::find_if (preset.values.begin(), preset.values.end(),
                                              [&] (const auto& v) { return v.first == id; });
            // A parameter the preset does not list must be back at its default, turned from the
            // normalized default into plain units to compare with value.
            const float expected = listed != preset.values.end() ? listed->second
                                                                 : ranged->convertFrom0to1 (ranged->getDefaultValue());
            EXPECT_NEAR (value (p, id), expected, 1e-4f) << preset.name << " " << id;
        }
        const auto& s = p.settings;
        // Every preset clears all six mute flags and raises muteFlagsChanged, which the test
        // lowered before applying it.
        for (auto* flag : { &s.muteExpansion, &s.muteLfo, &s.muteHyst, &s.muteBloom, &s.muteClipCh, &s.muteClipSym })
            EXPECT_FALSE (flag->load()) << preset.name;
        EXPECT_TRUE (p.muteFlagsChanged.load());
        // Settings are not part of a factory preset.
        EXPECT_EQ (s.refLevel.load(), 0);
        EXPECT_EQ (s.bounceModel.load(), 4);
    }
}

TEST_F (FactoryPresets, FactoryDefaultAndPatternSwitching)
{
    VeldmereProcessor p;
    const auto presets = getFactoryPresets();
    p.applyParameterPreset (presets[11].values); // "Iron Tone"
    EXPECT_TRUE (on (p, "transPattern"));
    EXPECT_FALSE (on (p, "highShelfBypass"));
    p.applyParameterPreset (presets[0].values); // "Gentle Warmth"
    EXPECT_FALSE (on (p, "transPattern"));

    moveEveryParameter (p);
    // An empty preset resets every parameter, compared here in normalized form.
    p.applyParameterPreset ({});
    for (auto* parameter : p.getParameters())
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue());
}

TEST_F (FactoryPresets, RulesStayQuietUntilTheFinalSync)
{
    VeldmereProcessor p;
    set (p, "tubeLink", 1.0f);
    set (p, "bypassLinked", 1.0f);
    ASSERT_TRUE (on (p, "tubeBypass"));
    // Resetting the group would bring the tube back in, if the rules heard it; the tube's default
    // bypass is on, so it must stay on.
    set (p, "lowShelfLink", 1.0f);
    ASSERT_TRUE (on (p, "lowShelfBypass"));
    // The unknown id is ignored and 250 lands on the range's top of 100; bypassLinked goes back to
    // off, while tubeBypass keeps the on it had, which is also its default.
    p.applyParameterPreset ({ { "lowShelfBypass", 0.0f }, { "unknownParameter", 3.0f }, { "tubeDrive", 250.0f } });
    EXPECT_TRUE (on (p, "tubeBypass"));
    EXPECT_FALSE (on (p, "bypassLinked"));
    EXPECT_FALSE (on (p, "lowShelfBypass"));
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 100.0f); // clamped by the range
}
} // namespace
