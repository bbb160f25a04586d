// The plug-in's state and preset files exercised through the built bundle, as a DAW would.
#include "HostRunner.h"
#include "SavedHostState.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

namespace
{
// Paired index by index with unusualSettings, and both loops index the two arrays by
// std::size(settingKeys), so the arrays must keep the same length and order.
const char* const settingKeys[] = { "row2Expanded", "editorScale", "helpMode", "refLevel", "proPlusEnabled",
                                    "editWhileBypassed", "showValues", "bounceAutoOS", "bounceModel", "clipBiasMode",
                                    "useOpenGL", "muteExpansion", "muteLfo", "muteHyst", "muteBloom", "muteClipCh",
                                    "muteClipSym" };
// Every setting and mute flag away from its construction value and its restore default.
const char* const unusualSettings[] = { "1", "125", "0", "0", "1", "1", "1", "1", "4", "1", "0", "1", "1", "1", "1", "1", "1" };

// Each render uses the built-in demo signal at 44100 Hz, so no input file is needed. The name only
// chooses the output WAV in the scratch folder.
juce::StringArray renderArgs (const juce::String& name)
{
    return { "render", "--demo", scratchFile (name + ".wav").getFullPathName(), "--rate", "44100" };
}

HostResult render (const juce::String& name, juce::StringArray extra)
{
    auto args = renderArgs (name);
    args.addArray (extra);
    return runHost (args);
}

// Saves a state, edits every value in its plug-in XML, restores it through the host, and checks
// the saved result twice: value by value, then byte for byte against a second round trip.
TEST (HostStateFiles, StateRestoredThroughTheBundleKeepsEverythingAndSavesIdentically)
{
    const auto first = scratchFile ("first.state");
    ASSERT_EQ (render ("first", { "--state-out", first.getFullPathName() }).exitCode, 0);
    auto state = SavedHostState::read (first);
    ASSERT_NE (state.wrapper, nullptr);
    auto xml = state.plugin();
    ASSERT_NE (xml, nullptr);
    // 54 parameter children are expected, the same count the info command reports.
    ASSERT_EQ (xml->getNumChildElements(), 54);

    // Every parameter to the far end of its range from its default ("bypassLinked" stays off so the
    // link rules leave the bypass values as written), every setting to an unusual value.
    std::map<juce::String, float> written;
    for (const auto& p : createParameterList())
    {
        const auto range = p->getNormalisableRange();
        // getDefaultValue is normalised, so a parameter whose default sits below the middle is
        // written at the end of its range, otherwise at the start. For example, a toggle with
        // default 0 is written as 1.
        const float v = p->getParameterID() == "bypassLinked" ? 0.0f : (p->getDefaultValue() < 0.5f ? range.end : range.start);
        written[p->getParameterID()] = v;
        xml->getChildByAttribute ("id", p->getParameterID())->setAttribute ("value", v);
    }
    for (size_t i = 0; i < std::size (settingKeys); ++i)
        xml->setAttribute (settingKeys[i], unusualSettings[i]);
    // The edited XML must be put back into the wrapper before writing, or the file would keep the
    // values the host saved.
    state.setPlugin (*xml);
    const auto edited = scratchFile ("edited.state");
    state.write (edited);

    const auto second = scratchFile ("second.state");
    // The host loads the edited state and saves it again, so the second file holds what the
    // plug-in actually accepted rather than what was written.
    const auto result = render ("second", { "--state-in", edited.getFullPathName(), "--state-out", second.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto restored = SavedHostState::read (second).plugin();
    ASSERT_NE (restored, nullptr);
    EXPECT_EQ (restored->getNumChildElements(), 54);
    for (const auto& [id, v] : written)
    {
        auto* child = restored->getChildByAttribute ("id", id);
        ASSERT_NE (child, nullptr) << id;
        // The 1e-4 tolerance allows for float rounding of the stored values.
        EXPECT_NEAR (child->getDoubleAttribute ("value"), v, 1e-4) << id;
    }
    for (size_t i = 0; i < std::size (settingKeys); ++i)
        EXPECT_EQ (restored->getStringAttribute (settingKeys[i]), unusualSettings[i]) << settingKeys[i];

    // Restoring what was saved and saving again gives the same bytes.
    const auto third = scratchFile ("third.state");
    // A third load-and-save must reproduce the second file exactly, so any ordering or formatting
    // that varies between saves fails here.
    ASSERT_EQ (render ("third", { "--state-in", second.getFullPathName(), "--state-out", third.getFullPathName() }).exitCode, 0);
    juce::MemoryBlock secondBytes, thirdBytes;
    second.loadFileAsData (secondBytes);
    third.loadFileAsData (thirdBytes);
    EXPECT_TRUE (secondBytes == thirdBytes);
}

TEST (HostStateFiles, PresetAppliesItsParametersSettingsAndMuteFlagsOverTheSavedState)
{
    const auto base = scratchFile ("base.state");
    // The base is saved with bypass on, so the test can see that a parameter the preset does not
    // list returns to its default of 0.
    ASSERT_EQ (render ("base", { "--set", "bypass=1", "--state-out", base.getFullPathName() }).exitCode, 0);
    auto state = SavedHostState::read (base);
    auto xml = state.plugin();
    ASSERT_NE (xml, nullptr);
    // These three values are planted in the saved state to check how the preset is merged over it.
    xml->setAttribute ("bounceModel", 3);
    xml->setAttribute ("editorScale", 80);
    xml->setAttribute ("muteLfo", 1);
    state.setPlugin (*xml);
    const auto saved = scratchFile ("saved.state");
    state.write (saved);

    // Settings a preset does not carry ("bounceModel") must not be taken from it; missing preset
    // settings ("editorScale") keep their values; mute flags come only from the preset.
    const auto preset = scratchFile ("Preset.tspd");
    // Besides tubeDrive, the preset turns bypassLinked and lowShelfLink on, so the link rules act
    // on lowShelfBypass while it is applied.
    preset.replaceWithText (R"(<?xml version="1.0" encoding="UTF-8"?>)"
                            R"(<Parameters refLevel="0" muteHyst="1" bounceModel="6"><PARAM id="tubeDrive" value="12"/>)"
                            R"(<PARAM id="bypassLinked" value="1"/><PARAM id="lowShelfLink" value="1"/></Parameters>)");
    const auto after = scratchFile ("after.state");
    const auto result = render ("preset", { "--state-in", saved.getFullPathName(), "--preset", preset.getFullPathName(),
                                            "--state-out", after.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;

    const auto out = SavedHostState::read (after).plugin();
    ASSERT_NE (out, nullptr);
    const auto valueOf = [&] (const char* id) { return out->getChildByAttribute ("id", id)->getDoubleAttribute ("value"); };
    EXPECT_DOUBLE_EQ (valueOf ("tubeDrive"), 12.0);
    EXPECT_DOUBLE_EQ (valueOf ("bypass"), 0.0); // not in the preset: back to its default
    EXPECT_DOUBLE_EQ (valueOf ("lowShelfBypass"), 1.0); // linked while grouped
    EXPECT_EQ (out->getIntAttribute ("refLevel"), 0);
    // Stays 3 even though the preset carries bounceModel 6.
    EXPECT_EQ (out->getIntAttribute ("bounceModel"), 3);
    EXPECT_EQ (out->getIntAttribute ("editorScale"), 80);
    EXPECT_EQ (out->getIntAttribute ("muteHyst"), 1);
    EXPECT_EQ (out->getIntAttribute ("muteLfo"), 0);
}

// Each bad file or argument must end with exit code 2 and exactly one line of output starting with
// the tool's prefix. State options given to info must also be rejected.
TEST (HostStateFiles, UnreadableStateAndPresetFilesGiveOneLineErrors)
{
    const auto garbage = scratchFile ("garbage.bin");
    garbage.replaceWithText ("not a state");
    const auto foreign = scratchFile ("Foreign.tspd");
    // Well-formed XML with the wrong root element, so this case checks the content of the preset
    // rather than XML parsing.
    foreign.replaceWithText ("<Settings/>");
    const auto missing = scratchFile ("missing-file").getFullPathName();
    // The no-such-dir folder is never created, so the host cannot write a state file inside it.
    const auto unwritable = scratchFile ("no-such-dir").getChildFile ("out.state").getFullPathName();

    struct Case
    {
        juce::StringArray extra;
        const char* message;
    };
    const Case cases[] = {
        { { "--state-in", missing }, "cannot read state file" },
        { { "--state-in", garbage.getFullPathName() }, "not a state saved by veldmere-host" },
        { { "--preset", missing }, "cannot read preset file" },
        { { "--preset", garbage.getFullPathName() }, "not a preset file" },
        { { "--preset", foreign.getFullPathName() }, "not a preset file" },
        { { "--state-out", unwritable }, "cannot write state file" },
        { { "--state-in" }, "missing value after --state-in" },
    };
    for (const auto& c : cases)
    {
        const auto result = render ("errors", c.extra);
        const auto args = c.extra.joinIntoString (" ");
        EXPECT_EQ (result.exitCode, 2) << args;
        EXPECT_TRUE (result.output.startsWith ("veldmere-host: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << args << " said: " << result.output;
        // Once the trailing newline is trimmed, no newline may remain, which allows exactly one
        // line of output.
        EXPECT_EQ (result.output.trimEnd().indexOfChar ('\n'), -1) << result.output;
    }

    // State files belong only to render, so info with --state-out must fail with exit 2.
    const auto info = runHost ({ "info", "--state-out", scratchFile ("x.state").getFullPathName() });
    EXPECT_EQ (info.exitCode, 2);
    EXPECT_TRUE (info.output.contains ("belong to render")) << info.output;
}
} // namespace
