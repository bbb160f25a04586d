/*
 * Exercises preset files end to end. Saving goes through the same static callback the save chooser
 * completes with. Loading goes through loadPresetFile or the load chooser callback. Each test
 * starts from a fresh home folder set up by the FreshHome fixture. Between them the tests pin the
 * written format, the extension rule, when the preset-list and mute-flag notices are raised, which
 * root attributes are read back, and the rule that any unreadable file leaves the processor's
 * state exactly as it was.
 */
#include "ProcessorTestSupport.h"
#include "processor/StateXml.h"

using namespace ProcessorTestSupport;

namespace
{
class PresetFiles : public FreshHome
{
protected:
    // What the save chooser's completion does with the file the user picked.
    void saveAs (VeldmereProcessor& p, const juce::File& chosen)
    {
        // An ASSERT in this void helper returns from the helper only, so the calling test keeps
        // running after a null document.
        auto xml = p.createPresetXml();
        ASSERT_NE (xml, nullptr);
        // Passing the processor's own alive flag makes the callback treat the instance as live.
        VeldmereProcessor::onSavePresetChosen (&p, p.aliveFlag, *xml, chosen);
    }

    juce::File folder() { return VeldmereProcessor::getPresetFolder(); }

    // The parent folder is created first because a fresh home may not have the preset folder yet.
    juce::File writeText (const juce::String& name, const juce::String& text)
    {
        auto file = folder().getChildFile (name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }
};

// On Windows the folder override is cleared just long enough to read the real path, then restored
// before anything else calls folder().
TEST_F (PresetFiles, FolderLivesInTheUsersApplicationDataFolder)
{
#if JUCE_WINDOWS
    // The roaming application-data folder; the tests' own stand-in is lifted only to read the path.
    const auto standIn = presetRoot().getParentDirectory();
    VeldmereProcessor::setApplicationDataFolderForTests ({});
    const auto real = folder();
    VeldmereProcessor::setApplicationDataFolderForTests (standIn);
    const juce::File appData (juce::SystemStats::getEnvironmentVariable ("APPDATA", {}));
    ASSERT_TRUE (appData.isDirectory());
    EXPECT_EQ (real, appData.getChildFile ("Tamsel Works\\QLX-404\\Presets"));
    EXPECT_EQ (folder(), standIn.getChildFile ("Tamsel Works\\QLX-404\\Presets"));
#else
    EXPECT_EQ (folder(), juce::File ("~/.config/Tamsel Works/QLX-404/Presets"));
#endif
}

// An existing .tspd extension is kept in any letter case, and any other extension is replaced.
// Only the part after the last dot is replaced, so "Two.dots.txt" becomes "Two.dots.tspd".
TEST_F (PresetFiles, SaveGivesTheChosenNameTheTspdExtension)
{
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    const Case cases[] = {
        { "Plain", "Plain.tspd" },
        { "Upper.TSPD", "Upper.TSPD" },
        { "Mixed.TsPd", "Mixed.TsPd" },
        { "Backup.bak", "Backup.tspd" },
        { "Two.dots.txt", "Two.dots.tspd" },
    };
    VeldmereProcessor p;
    for (const auto& c : cases)
    {
        saveAs (p, folder().getChildFile (c.chosen));
        EXPECT_TRUE (folder().getChildFile (c.written).existsAsFile()) << c.chosen;
    }
    // Neither the name without an extension nor the original .bak name is ever written.
    EXPECT_FALSE (folder().getChildFile ("Plain").exists());
    EXPECT_FALSE (folder().getChildFile ("Backup.bak").exists());
}

TEST_F (PresetFiles, CancelledSaveWritesNothingAndRaisesNoNotice)
{
    VeldmereProcessor p;
    p.presetListChanged = false;
    // An empty File is how a cancelled chooser arrives.
    saveAs (p, juce::File());
    EXPECT_FALSE (p.presetListChanged.load());
}

TEST_F (PresetFiles, SaveRaisesTheListNoticeOnlyWhileTheProcessorLives)
{
    VeldmereProcessor p;
    saveAs (p, folder().getChildFile ("Live"));
    // exchange also clears the flag, so the check after the late save sees only that save's
    // effect.
    EXPECT_TRUE (p.presetListChanged.exchange (false));

    // A dialog that closes after the instance is gone still writes, but leaves the processor alone.
    auto xml = p.createPresetXml();
    // A fresh flag that reads false stands for a processor that has been destroyed.
    auto gone = std::make_shared<std::atomic<bool>> (false);
    VeldmereProcessor::onSavePresetChosen (&p, gone, *xml, folder().getChildFile ("Late"));
    EXPECT_TRUE (folder().getChildFile ("Late.tspd").existsAsFile());
    EXPECT_FALSE (p.presetListChanged.load());
}

TEST_F (PresetFiles, FileHasDeclarationCrLfWrappedLinesAndTreeOrder)
{
    VeldmereProcessor p;
    p.settings.muteHyst = true;
    p.settings.editorScale = 110;
    saveAs (p, folder().getChildFile ("Form"));
    const auto text = folder().getChildFile ("Form.tspd").loadFileAsString();

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // With every CR LF removed, any remaining LF would be a bare line break.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n')); // every line break is CR LF
    EXPECT_FALSE (text.containsIgnoreCase ("DOCTYPE"));

    // The writer wraps the root's attributes onto their own lines.
    juce::StringArray lines;
    lines.addTokens (text, "\r\n", "");
    lines.removeEmptyStrings();
    // The root's eleven attributes are split across three lines in the order they were written.
    EXPECT_EQ (lines[1], "<Parameters row2Expanded=\"0\" editorScale=\"110\" helpMode=\"0\" refLevel=\"1\"");
    EXPECT_EQ (lines[2].trim(), "proPlusEnabled=\"0\" muteExpansion=\"0\" muteLfo=\"0\" muteHyst=\"1\"");
    EXPECT_EQ (lines[3].trim(), "muteBloom=\"0\" muteClipCh=\"0\" muteClipSym=\"0\">");
    EXPECT_TRUE (lines[4].trim().startsWith ("<PARAM id="));

    // Only the five settings travel in a preset.
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // The eleven attributes are the five settings plus six mute flags.
    EXPECT_EQ (xml->getNumAttributes(), 11);
    // One PARAM per parameter, in the same order as the children of the value tree.
    ASSERT_EQ (xml->getNumChildElements(), 54);
    const auto tree = p.getValueTreeState().copyState();
    for (int i = 0; i < 54; ++i)
        EXPECT_EQ (xml->getChildElement (i)->getStringAttribute ("id"), tree.getChild (i)["id"].toString());
}

TEST_F (PresetFiles, LoadReadsFiveSettingsAndMuteFlagsButNothingElse)
{
    VeldmereProcessor source;
    moveEveryParameter (source);
    setUnusualSettings (source);
    saveAs (source, folder().getChildFile ("All"));

    VeldmereProcessor target;
    // The flag is cleared first, so the check at the end shows that the load raised it.
    target.muteFlagsChanged = false;
    target.loadPresetFile (folder().getChildFile ("All.tspd"));

    auto expected = snapshot (source);
    auto loaded = snapshot (target);
    EXPECT_EQ (loaded.parameters, expected.parameters);
    const auto& s = target.settings;
    EXPECT_TRUE (s.row2Expanded.load());
    EXPECT_EQ (s.editorScale.load(), 125);
    EXPECT_FALSE (s.helpMode.load());
    EXPECT_EQ (s.refLevel.load(), 0);
    EXPECT_TRUE (s.proPlusEnabled.load());
    // Never read from a preset: these keep the values of the loading instance.
    EXPECT_FALSE (s.editWhileBypassed.load());
    EXPECT_FALSE (s.showValues.load());
    EXPECT_FALSE (s.bounceAutoOS.load());
    EXPECT_EQ (s.bounceModel.load(), 0);
    EXPECT_FALSE (s.clipBiasMode.load());
    EXPECT_TRUE (s.useOpenGL.load());
    // All six mute flags come from the file and end up set.
    for (auto* flag : { &s.muteExpansion, &s.muteLfo, &s.muteHyst, &s.muteBloom, &s.muteClipCh, &s.muteClipSym })
        EXPECT_TRUE (flag->load());
    EXPECT_TRUE (target.muteFlagsChanged.load());
}

// A root with no attributes leaves the five settings alone but clears a mute flag that is missing
// from the file.
TEST_F (PresetFiles, MissingKeysKeepSettingsButClearMuteFlags)
{
    VeldmereProcessor p;
    p.settings.helpMode = true;
    p.settings.editorScale = 140;
    p.settings.muteLfo = true;
    p.loadPresetFile (writeText ("Bare.tspd", R"(<Parameters><PARAM id="tubeDrive" value="61"/></Parameters>)"));
    EXPECT_TRUE (p.settings.helpMode.load());
    EXPECT_EQ (p.settings.editorScale.load(), 140);
    EXPECT_FALSE (p.settings.muteLfo.load());
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 61.0f);
}

// A lowercase root name is accepted. A root with any other name is rejected whole, so neither its
// PARAM nor its refLevel is applied.
TEST_F (PresetFiles, RootTagIsComparedIgnoringCase)
{
    VeldmereProcessor p;
    p.loadPresetFile (writeText ("lower.tspd", R"(<parameters><PARAM id="tubeDrive" value="17"/></parameters>)"));
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 17.0f);

    const auto before = snapshot (p);
    p.loadPresetFile (writeText ("foreign.tspd", R"(<Settings refLevel="0"><PARAM id="tubeDrive" value="80"/></Settings>)"));
    EXPECT_TRUE (snapshot (p) == before);
}

TEST_F (PresetFiles, LoadClearsUndoAndFillsTheActiveSlot)
{
    VeldmereProcessor p;
    set (p, "tubeDrive", 42.0f);
    p.saveUserDefault(); // any preset file will do
    set (p, "tubeDrive", 7.0f);
    p.getValueTreeState().copyState();
    ASSERT_TRUE (p.undoManager.canUndo());

    // Slot B is now active, and the load below fills it and clears the undo history.
    p.switchABSlot (true); // B active (empty: live state unchanged)
    p.loadPresetFile (VeldmereProcessor::getUserDefaultFile());
    EXPECT_FALSE (p.undoManager.canUndo());
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 42.0f);

    set (p, "transTolerance", 12.0f); // a later edit, stored by the next switch
    // Switching away stores B's live state, including the later edit, and A keeps its 7.
    p.switchABSlot (false);
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 7.0f);
    p.switchABSlot (true);
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 42.0f);
    EXPECT_FLOAT_EQ (value (p, "transTolerance"), 12.0f);
}

TEST_F (PresetFiles, LinkSyncRunsAfterTheLoad)
{
    VeldmereProcessor p;
    p.loadPresetFile (writeText ("Linked.tspd", R"(<Parameters><PARAM id="bypassLinked" value="1"/>)"
                                                R"(<PARAM id="lowShelfLink" value="1"/><PARAM id="lowShelfBypass" value="0"/>)"
                                                R"(<PARAM id="highShelfBypass" value="0"/></Parameters>)"));
    // The file sets lowShelfBypass to 0, yet it reads as on, so the link sync runs after the
    // values are applied. highShelfBypass has no link and keeps its 0.
    EXPECT_TRUE (on (p, "lowShelfBypass"));
    EXPECT_FALSE (on (p, "highShelfBypass"));
}

TEST_F (PresetFiles, HostRestoredAttributesAreSavedAlongButNotReadBack)
{
    VeldmereProcessor p;
    p.settings.bounceModel = 5;
    p.settings.clipBiasMode = true;
    juce::MemoryBlock state;
    p.getStateInformation (state);
    // The round trip through host state puts bounceModel and clipBiasMode onto the live root, so
    // the saved preset carries them.
    p.setStateInformation (state.getData(), (int) state.getSize()); // the live root now carries all eleven
    saveAs (p, folder().getChildFile ("Extra"));

    const auto xml = juce::parseXML (folder().getChildFile ("Extra.tspd"));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getIntAttribute ("bounceModel"), 5);

    VeldmereProcessor q;
    q.loadPresetFile (folder().getChildFile ("Extra.tspd"));
    // The loader ignores these two attributes even though the file contains them.
    EXPECT_EQ (q.settings.bounceModel.load(), 0);
    EXPECT_FALSE (q.settings.clipBiasMode.load());
}

TEST_F (PresetFiles, LoadChooserSkipsWhenTheProcessorIsGoneOrCancelled)
{
    VeldmereProcessor source;
    set (source, "tubeDrive", 88.0f);
    saveAs (source, folder().getChildFile ("Chosen"));
    const auto chosen = folder().getChildFile ("Chosen.tspd");

    VeldmereProcessor p;
    auto gone = std::make_shared<std::atomic<bool>> (false);
    // With the gone flag the load is skipped, and an empty File counts as cancelled, so tubeDrive
    // keeps its default of 50.
    VeldmereProcessor::onLoadPresetChosen (&p, gone, chosen);
    VeldmereProcessor::onLoadPresetChosen (&p, p.aliveFlag, juce::File());
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 50.0f);
    VeldmereProcessor::onLoadPresetChosen (&p, p.aliveFlag, chosen);
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 88.0f);
}

TEST_F (PresetFiles, BadFilesChangeNothing)
{
    VeldmereProcessor p;
    moveEveryParameter (p);
    setUnusualSettings (p);
    const auto before = snapshot (p);

    juce::MemoryBlock garbage;
    juce::Random random (7);
    for (int i = 0; i < 4096; ++i)
        garbage.append (&i, 1);
    // The fixed seed gives the same 4096 bytes on every run.
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());
    auto binary = folder().getChildFile ("Binary.tspd");
    binary.getParentDirectory().createDirectory();
    binary.replaceWithData (garbage.getData(), garbage.getSize());

    // A valid preset padded past the size limit is no preset.
    juce::String huge (R"(<Parameters refLevel="1"><PARAM id="tubeDrive" value="1"/>)");
    // Each comment is 16 characters, so floor(maxPresetFileBytes / 16) + 1 copies add more than
    // the limit on their own.
    huge << juce::String::repeatedString ("<!-- padding -->", (int) (StateXml::maxPresetFileBytes / 16 + 1)) << "</Parameters>";

    const juce::File files[] = {
        folder().getChildFile ("Missing.tspd"),
        binary,
        writeText ("Empty.tspd", ""),
        writeText ("Truncated.tspd", R"(<Parameters refLevel="1"><PARAM id="tubeDrive" value="1"/>)"),
        writeText ("CutInRootTag.tspd", R"(<?xml version="1.0"?><Parameters refLevel="1" editorScale="90")"),
        writeText ("Deep.tspd", "<Parameters>" + juce::String::repeatedString ("<a>", 200000)),
        writeText ("Huge.tspd", huge),
        folder(), // a directory
    };
    for (const auto& f : files)
    {
        p.loadPresetFile (f);
        // Every bad file, including the missing file and the folder itself, must leave parameters
        // and settings exactly as they were.
        EXPECT_TRUE (snapshot (p) == before) << f.getFileName();
    }
}
} // namespace
