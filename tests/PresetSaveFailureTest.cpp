// Saving a preset where saving cannot work: the user is told what failed, a file that was there
// stays as it was, nothing half-written is left behind, nothing crashes. The tests run as root,
// for whom permissions stop nothing: folders and files in the way, and a writer that fails like
// a full disk, stand in for read-only folders and full disks.
#include "ProcessorTestSupport.h"
#include "processor/StateXml.h"

using namespace ProcessorTestSupport;

namespace
{
class PresetSaveFailure : public FreshHome
{
protected:
    void SetUp() override
    {
        FreshHome::SetUp();
        folder = VeldmereProcessor::getPresetFolder();
        ASSERT_TRUE (folder.createDirectory().wasOk());
    }

    // What the save chooser's completion does with the chosen file.
    juce::String saveThroughChooser (VeldmereProcessor& p, const juce::File& chosen)
    {
        VeldmereProcessor::onSavePresetChosen (&p, p.aliveFlag, *p.createPresetXml(), chosen);
        return *std::atomic_load (&p.presetSaveError);
    }

    static juce::StringArray namesIn (const juce::File& dir)
    {
        juce::StringArray names;
        for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    juce::File folder;
};

TEST_F (PresetSaveFailure, SomethingInTheWayIsReportedAndLeftAlone)
{
    VeldmereProcessor p;
    struct Case
    {
        const char* name;
        std::function<juce::File (const juce::File&)> arrange; // returns the file the user chose
        const char* reason;
    };
    const Case cases[] = {
        // A preset file replaced by a folder that holds something.
        { "folder where the file was",
          [] (const juce::File& f)
          {
              f.getChildFile ("Mine.tspd").getChildFile ("inside.txt").create();
              f.getChildFile ("Mine.tspd").getChildFile ("inside.txt").replaceWithText ("kept");
              return f.getChildFile ("Mine.tspd");
          },
          "folder of that name is in the way" },
        // A sub-folder that cannot be made, because a file has its name (as a folder nobody may
        // write to would refuse it).
        { "file where the folder would go",
          [] (const juce::File& f)
          {
              f.getChildFile ("Vocals").replaceWithText ("not a folder");
              return f.getChildFile ("Vocals").getChildFile ("Mine.tspd");
          },
          "cannot be created" },
    };

    for (const auto& c : cases)
    {
        const auto chosen = c.arrange (folder);
        const auto before = namesIn (folder);
        const auto error = saveThroughChooser (p, chosen);
        EXPECT_TRUE (error.contains (chosen.getFullPathName())) << c.name << ": " << error;
        EXPECT_TRUE (error.contains (c.reason)) << c.name << ": " << error;
        EXPECT_EQ (namesIn (folder), before) << c.name;
    }
    EXPECT_EQ (folder.getChildFile ("Mine.tspd").getChildFile ("inside.txt").loadFileAsString(), "kept");
    EXPECT_EQ (folder.getChildFile ("Vocals").loadFileAsString(), "not a folder");

    // A save that works clears the message and writes the file.
    const auto good = folder.getChildFile ("Good.tspd");
    EXPECT_TRUE (saveThroughChooser (p, good).isEmpty());
    EXPECT_NE (StateXml::readStateFile (good), nullptr);
}

TEST_F (PresetSaveFailure, AFailedWriteKeepsTheOldFileAndLeavesNoPartialFile)
{
    VeldmereProcessor p;
    const auto target = folder.getChildFile ("Existing.tspd");
    ASSERT_TRUE (StateXml::writeStateFile (*p.createPresetXml(), target).wasOk());
    const auto oldContent = target.loadFileAsString();
    set (p, "tubeDrive", 80.0f);

    struct Case
    {
        const char* name;
        StateXml::ByteWriter write;
    };
    const Case cases[] = {
        // The disk fills half way through: part of the bytes land, then the write reports failure.
        { "disk full", [] (const juce::File& f, const juce::MemoryBlock& bytes)
          {
              f.replaceWithData (bytes.getData(), bytes.getSize() / 2);
              return false;
          } },
        // The folder takes no new file.
        { "cannot create", [] (const juce::File&, const juce::MemoryBlock&) { return false; } },
    };
    for (const auto& c : cases)
    {
        const auto result = StateXml::writeStateFile (*p.createPresetXml(), target, c.write);
        EXPECT_TRUE (result.failed()) << c.name;
        EXPECT_TRUE (result.getErrorMessage().contains ("disk may be full")) << c.name << ": " << result.getErrorMessage();
        EXPECT_EQ (target.loadFileAsString(), oldContent) << c.name;
        EXPECT_EQ (namesIn (folder), juce::StringArray ("Existing.tspd", "User Default.tspd", "Vocal")) << c.name;
    }

    // The real writer, for comparison, replaces it.
    EXPECT_TRUE (StateXml::writeStateFile (*p.createPresetXml(), target).wasOk());
    EXPECT_NE (target.loadFileAsString(), oldContent);
}
} // namespace
