/*
 * Checks the list built by createParameterList: its size of 54 with unique IDs, which entries are
 * meta parameters and which carry version hint 2, and the exact range, step, skew, default and
 * label of each continuous control. A short test also checks the default text conversion of a
 * float that has no text function of its own.
 */
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

namespace
{
// Linear search by ID. It returns a raw pointer that the list still owns, or nullptr when the ID
// is absent, so the list must outlive the pointer.
juce::RangedAudioParameter* find (const ParameterList& list, const juce::String& id)
{
    for (const auto& p : list)
        if (p->getParameterID() == id)
            return p.get();
    return nullptr;
}
} // namespace

TEST (ParameterLayout, IdsAreUniqueAndFiftyFour)
{
    const auto list = createParameterList();
    // The test stops here on a wrong count so the uniqueness loop never runs over an unexpected
    // list.
    ASSERT_EQ (list.size(), 54u);
    std::set<juce::String> ids;
    for (const auto& p : list)
        EXPECT_TRUE (ids.insert (p->getParameterID()).second) << p->getParameterID();
}

TEST (ParameterLayout, OnlyLinkSwitchesAreMetaAndOnlySubLpfHasVersionTwo)
{
    const juce::StringArray meta { "tubeLink", "transLink", "expansionLink", "clipLink", "hysteresisLink",
                                   "lowShelfLink", "highShelfLink", "filterLink", "lpfLink", "bypassLinked" };
    for (const auto& p : createParameterList())
    {
        const auto id = p->getParameterID();
        // Exactly the ten link switches listed above may be meta parameters, and every other entry
        // must not be.
        EXPECT_EQ (p->isMetaParameter(), meta.contains (id)) << id;
        EXPECT_EQ (p->getVersionHint(), id == "hystSubLPF" ? 2 : 1) << id;
        EXPECT_TRUE (p->isAutomatable()) << id;
    }
}

TEST (ParameterLayout, FloatRangesAndSteps)
{
    struct Range
    {
        const char* id;
        float start, end, defaultValue;
        const char* label;
    };
    const Range cases[] = {
        { "inputTrim", -24, 24, 0, "dB" },      { "outputTrim", -24, 24, 0, "dB" },
        { "tubeDrive", 0, 100, 50, "" },        { "transTolerance", 0, 100, 50, "" },
        { "analogExpansion", 0, 100, 50, "" },  { "hysteresis", 0, 10, 2.5f, "" },
        { "lpfResonance", 0, 100, 50, "%" },    { "hpfResonance", 0, 100, 50, "%" },
        { "dryWet", 0, 100, 100, "" },          { "hysteresisBloom", 0, 10, 0, "" },
        { "analogClipCeil", 0, 100, 100, "" },  { "analogClipChar", 0, 10, 0, "" },
        { "analogClipTone", 0, 24, 0, "" },     { "clipSymmetry", 0, 100, 50, "" },
        { "amplitudeLfo", 0, 10, 1, "" },       { "lowShelfGain", -6, 6, 0, "dB" },
        { "highShelfGain", -6, 6, 0, "dB" },
    };
    const auto list = createParameterList();
    for (const auto& c : cases)
    {
        // dynamic_cast gives nullptr both for a missing ID and for a parameter that is not a
        // float, and the ASSERT catches either case.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (find (list, c.id));
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->range.start, c.start) << c.id;
        EXPECT_EQ (p->range.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (p->range.interval, 0.1f) << c.id;
        EXPECT_EQ (p->range.skew, 1.0f) << c.id;
        // The list is freshly built, so get() still returns the default value.
        EXPECT_FLOAT_EQ (p->get(), c.defaultValue) << c.id;
        EXPECT_EQ (p->getLabel(), juce::String (c.label)) << c.id;
    }
}

TEST (ParameterLayout, FloatsWithoutOwnTextShowOneDecimalAndReadLeadingNumber)
{
    const auto list = createParameterList();
    auto* trim = find (list, "inputTrim");
    // No unit is appended even though the label is dB: the text is the value with one decimal.
    EXPECT_EQ (trim->getText (trim->convertTo0to1 (-6.0f), 64), "-6.0");
    // Parsing reads the leading number and ignores the trailing unit.
    EXPECT_FLOAT_EQ (trim->convertFrom0to1 (trim->getValueForText ("3.5 dB")), 3.5f);
}
