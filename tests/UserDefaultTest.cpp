/*
 * Checks how construction handles the user default file and the installed Vocal Chain preset,
 * starting each test from the FreshHome fixture. writeUserDefault stores a Parameters document
 * with chosen root attributes, one tubeDrive value and three link and bypass parameters. Each test
 * then constructs processors and reads back parameter values, settings and the files on disk. The
 * tests require that only a file with userDefaultVersion 3 is applied, that an older or
 * unversioned file is overwritten with the constructed defaults, and that an unparsable file is
 * left as it is.
 */
#include "ProcessorTestSupport.h"

using namespace ProcessorTestSupport;

namespace
{
class UserDefault : public FreshHome
{
protected:
    // Both paths come from the processor's static folder functions, so they lie inside whatever
    // home the test process set up.
    juce::File userDefault() { return VeldmereProcessor::getUserDefaultFile(); }
    juce::File vocalChain() { return VeldmereProcessor::getPresetFolder().getChildFile ("Vocal/Vocal Chain.tspd"); }

    // A user default as a previous instance would have saved it, with one parameter changed.
    void writeUserDefault (const juce::String& rootAttributes, const juce::String& tubeDrive = "30")
    {
        // The folder may not exist yet in a fresh home, so it is created before the file is
        // written.
        userDefault().getParentDirectory().createDirectory();
        userDefault().replaceWithText ("<Parameters " + rootAttributes + "><PARAM id=\"tubeDrive\" value=\"" + tubeDrive
                                       + "\"/><PARAM id=\"bypassLinked\" value=\"1\"/><PARAM id=\"tubeLink\" value=\"1\"/>"
                                         "<PARAM id=\"tubeBypass\" value=\"0\"/></Parameters>");
    }
};

TEST_F (UserDefault, FirstStartWritesBothFilesAndKeepsTheConstructedState)
{
    VeldmereProcessor p;
    ASSERT_TRUE (userDefault().existsAsFile());
    ASSERT_TRUE (vocalChain().existsAsFile());

    const auto xml = juce::parseXML (userDefault());
    ASSERT_NE (xml, nullptr);
    // The first start writes version 3 together with refLevel 1 and muteBloom 0 as root
    // attributes.
    EXPECT_EQ (xml->getIntAttribute ("userDefaultVersion"), 3);
    EXPECT_EQ (xml->getIntAttribute ("refLevel"), 1);
    EXPECT_EQ (xml->getIntAttribute ("muteBloom", -1), 0);
    // The child count is pinned at 54, so adding or removing a saved element changes this
    // expectation.
    EXPECT_EQ (xml->getNumChildElements(), 54);
    // The constructed drive of 50 is kept, and the file's version attribute is not copied into the
    // live tree on a first start.
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 50.0f);
    EXPECT_FALSE (p.getValueTreeState().copyState().hasProperty ("userDefaultVersion"));
}

TEST_F (UserDefault, CurrentFileIsAppliedWithOnlyRefLevelProPlusAndMuteFlags)
{
    writeUserDefault ("userDefaultVersion=\"3\" refLevel=\"0\" proPlusEnabled=\"1\" editorScale=\"140\" helpMode=\"1\" "
                      "row2Expanded=\"1\" muteClipCh=\"1\"");
    VeldmereProcessor p;
    // The file's drive of 30 is applied. Of its root attributes only refLevel, proPlusEnabled and
    // the mute flags are used. editorScale, helpMode and row2Expanded keep their defaults (100,
    // off, off) although the file sets them.
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 30.0f);
    EXPECT_EQ (p.settings.refLevel.load(), 0);
    EXPECT_TRUE (p.settings.proPlusEnabled.load());
    EXPECT_TRUE (p.settings.muteClipCh.load());
    EXPECT_FALSE (p.settings.muteLfo.load());
    EXPECT_EQ (p.settings.editorScale.load(), 100);
    EXPECT_FALSE (p.settings.helpMode.load());
    EXPECT_FALSE (p.settings.row2Expanded.load());
    EXPECT_TRUE (on (p, "tubeBypass")); // the link sync after the load
    EXPECT_FALSE (p.slotA.isValid()); // unlike a preset load, the slots stay empty
    // The live tree keeps the file's version, so later saves carry it too.
    EXPECT_EQ ((int) p.getValueTreeState().copyState()["userDefaultVersion"], 3);
}

TEST_F (UserDefault, OutdatedFileIsRewrittenAndNotApplied)
{
    // A version 2 file and one with no version take the same path: the constructed defaults are
    // kept (drive 50, refLevel 1) and the file is rewritten.
    for (const juce::String attributes : { "userDefaultVersion=\"2\" refLevel=\"0\"", "refLevel=\"0\"" })
    {
        writeUserDefault (attributes);
        VeldmereProcessor p;
        EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 50.0f) << attributes;
        EXPECT_EQ (p.settings.refLevel.load(), 1) << attributes;
        const auto xml = juce::parseXML (userDefault());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getIntAttribute ("userDefaultVersion"), 3);
        // The rewritten file holds the default drive of 50, not the 30 from the file it replaced.
        EXPECT_EQ (xml->getChildByAttribute ("id", "tubeDrive")->getDoubleAttribute ("value"), 50.0);
    }
}

TEST_F (UserDefault, PresetSavedUnderTheNameWithoutVersionIsRewrittenAtTheNextStart)
{
    {
        VeldmereProcessor first;
        first.presetListChanged = false;
    }
    VeldmereProcessor p; // loads the fresh default: its live tree carries the version now
    set (p, "tubeDrive", 66.0f);
    auto xml = p.createPresetXml();
    xml->removeAttribute ("userDefaultVersion"); // as saved by an instance whose tree lacked it
    // A save under the user default's name without the version makes that file outdated. The next
    // instance therefore rewrites it and ignores the 66.
    VeldmereProcessor::onSavePresetChosen (&p, p.aliveFlag, *xml, userDefault());

    VeldmereProcessor next;
    EXPECT_FLOAT_EQ (value (next, "tubeDrive"), 50.0f);

    // The same save from a tree that carries the version becomes the next default.
    set (p, "tubeDrive", 66.0f);
    // createPresetXml carries the live tree's version attribute, so this save is taken as current
    // and applied by the next instance.
    VeldmereProcessor::onSavePresetChosen (&p, p.aliveFlag, *p.createPresetXml(), userDefault());
    VeldmereProcessor after;
    EXPECT_FLOAT_EQ (value (after, "tubeDrive"), 66.0f);
}

TEST_F (UserDefault, UnreadableFileIsLeftAloneAndIgnored)
{
    // Neither plain text nor an XML document with the wrong root element is applied, and neither
    // is rewritten; the file keeps its exact text.
    for (const juce::String text : { juce::String ("not xml at all"), juce::String ("<Settings userDefaultVersion=\"3\"/>") })
    {
        userDefault().getParentDirectory().createDirectory();
        userDefault().replaceWithText (text);
        VeldmereProcessor p;
        EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 50.0f);
        EXPECT_EQ (userDefault().loadFileAsString(), text);
    }
}

TEST_F (UserDefault, DeletedFilesComeBackWithTheNextInstance)
{
    {
        VeldmereProcessor first;
    }
    // Deleting both files after a first instance shows they are written again whenever they are
    // missing, not only on the first start.
    ASSERT_TRUE (userDefault().deleteFile());
    ASSERT_TRUE (vocalChain().deleteFile());
    VeldmereProcessor second;
    EXPECT_TRUE (userDefault().existsAsFile());
    EXPECT_TRUE (vocalChain().existsAsFile());
}

TEST_F (UserDefault, InstalledVocalChainHoldsDefaultsExceptItsEightValues)
{
    // Parameters moved by the user default must not leak into the installed preset.
    userDefault().getParentDirectory().createDirectory();
    userDefault().replaceWithText (R"(<Parameters userDefaultVersion="3"><PARAM id="tubeDrive" value="77"/>)"
                                   R"(<PARAM id="hysteresis" value="9"/><PARAM id="bypass" value="1"/></Parameters>)");
    // This instance applies the drive 77 default while it writes the Vocal Chain preset, so the
    // preset file is the thing being checked.
    VeldmereProcessor installer;
    ASSERT_TRUE (vocalChain().existsAsFile());

    // A second processor, which also starts with drive 77, loads the preset; every value must then
    // come from the preset.
    VeldmereProcessor p;
    p.loadPresetFile (vocalChain());
    // The eight values the preset sets. Every other parameter must sit at its default, converted
    // to real units with convertFrom0to1 so it can be compared with value().
    const std::map<juce::String, float> listed { { "tubeDrive", 12 },       { "transTolerance", 35 }, { "analogClipTone", 2 },
                                                 { "analogClipCeil", 90 },  { "lowShelfGain", 1.5f }, { "lowShelfBypass", 0 },
                                                 { "highShelfGain", 1 },    { "highShelfBypass", 0 } };
    for (auto* parameter : p.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto it = listed.find (ranged->getParameterID());
        const float expected = it != listed.end() ? it->second : ranged->convertFrom0to1 (ranged->getDefaultValue());
        EXPECT_NEAR (value (p, ranged->getParameterID()), expected, 1e-4f) << ranged->getParameterID();
    }
    // The preset also leaves every mute flag off.
    for (auto* flag : { &p.settings.muteExpansion, &p.settings.muteLfo, &p.settings.muteHyst, &p.settings.muteBloom,
                        &p.settings.muteClipCh, &p.settings.muteClipSym })
        EXPECT_FALSE (flag->load());
}
} // namespace
