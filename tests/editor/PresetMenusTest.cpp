/*
 * Checks how preset files in the processor's preset folder become entries of the preset combo box
 * and rows of the preset OptionsPanel, and what choosing an entry loads. listPresetFolder reads
 * the folder. fillPresetBox turns that listing into menu ids and returns the user files in id
 * order. fillPresetPanel builds panel rows from a listing, the box and that returned list. The ids
 * seen here are 1 for Factory Default, 2 onward for the factory presets, 1000 for the user default
 * and 1001 onward for the user files.
 */
#include "../ProcessorTestSupport.h"
#include "PanelTestSupport.h"
#include "editor/panels/OptionsPanel.h"
#include "editor/panels/PresetListing.h"
#include "editor/panels/PresetMenus.h"
#include "processor/StateXml.h"

using namespace ProcessorTestSupport;

namespace
{
juce::File presetFolder() { return VeldmereProcessor::getPresetFolder(); }

juce::File touch (const juce::String& relativePath)
{
    // Creates the parent folder first, then writes a minimal parameters document.
    auto file = presetFolder().getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<Parameters/>");
    return file;
}

// One line per entry of a menu: "id text", "---" or "[sub-menu name: entries]".
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // Recurses into sub-menus, so a folder shows as one line with its entries joined by commas.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add ("---");
        else if (item.subMenu != nullptr)
            lines.add ("[" + item.text + ": " + describe (*item.subMenu).joinIntoString (", ") + "]");
        else
            lines.add (juce::String (item.itemID) + " " + item.text);
    }
    return lines;
}

juce::String factoryMenuLine()
{
    juce::StringArray entries;
    const auto factory = getFactoryPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        entries.add (juce::String (2 + (int) i) + " " + factory[i].name);
    return "[Factory: " + entries.joinIntoString (", ") + "]";
}

// The example folder: the user default, two loose presets b and A, "Vocal" with "Vocal Chain",
// a dotted name, a folder without presets and presets one level too deep.
void makeExampleFolder()
{
    touch ("User Default.tspd");
    touch ("b.tspd");
    touch ("A.tspd");
    touch ("Warm.Bright.tspd");
    touch ("Vocal/Vocal Chain.tspd");
    // Vocal/Deeper and Deep/Sub lie two levels down and are left out. Empty holds no preset and
    // gets no sub-menu, and the .txt files are ignored.
    touch ("Vocal/Deeper/Hidden.tspd");
    touch ("Deep/Sub/Hidden.tspd");
    touch ("Empty/readme.txt");
    touch ("notes.txt");
}
} // namespace

TEST (PresetDisplayName, UpToTheLastDotUnlessTheNameStartsWithIt)
{
    // Everything from the last dot on is dropped, so Trailing. loses just its dot. A name whose
    // only dot is its first character is kept whole.
    const std::pair<const char*, const char*> cases[] = {
        { "A.tspd", "A" },
        { "Warm.Bright.tspd", "Warm.Bright" },
        { ".tspd", ".tspd" },
        { "NoExtension", "NoExtension" },
        { "Trailing.", "Trailing" },
        { "温かい声.tspd", "温かい声" },
    };
    // Each file sits inside a Sub directory, so the directory part of the path plays no part in
    // the result.
    for (const auto& [name, shown] : cases)
        EXPECT_EQ (presetDisplayName (juce::File::getCurrentWorkingDirectory().getChildFile ("Sub").getChildFile (juce::String::fromUTF8 (name))),
                   juce::String::fromUTF8 (shown))
            << name;
}

class PresetMenus : public FreshHome
{
};

TEST_F (PresetMenus, BoxListsDefaultsFactoryThenUserFilesByFolder)
{
    makeExampleFolder();
    juce::ComboBox box;
    const auto files = fillPresetBox (box, listPresetFolder (presetFolder()));

    // User files start at 1001. Folder sub-menus come first, then loose files sorted ignoring
    // case, so A precedes b. The user default has id 1000 and no user id.
    const juce::StringArray expected { "1000 User Default", "1 Factory Default", "---", factoryMenuLine(), "---",
                                       "[Vocal: 1001 Vocal Chain]", "1002 A", "1003 b", "1004 Warm.Bright" };
    EXPECT_EQ (PanelTestSupport::lines (describe (*box.getRootMenu())), PanelTestSupport::lines (expected));
    EXPECT_EQ (getFactoryPresets().size(), 13u);

    const juce::Array<juce::File> expectedFiles { presetFolder().getChildFile ("Vocal/Vocal Chain.tspd"), presetFolder().getChildFile ("A.tspd"),
                                                  presetFolder().getChildFile ("b.tspd"), presetFolder().getChildFile ("Warm.Bright.tspd") };
    // The returned list is in id order, so index i belongs to id 1001 + i.
    EXPECT_EQ (files, expectedFiles);
    // Filling leaves nothing chosen, so the box shows its placeholder text.
    EXPECT_EQ (box.getSelectedId(), 0);
    EXPECT_EQ (box.getText(), "");
    EXPECT_EQ (box.getTextWhenNothingSelected(), "Presets");
}

TEST_F (PresetMenus, WithoutUserFilesTheBoxEndsAfterTheFactoryMenu)
{
    juce::ComboBox box;
    box.addItem ("stale", 7);
    box.setSelectedId (7);
    // The stale entry is removed and its selection cleared. With no user files, the second
    // separator is left out too.
    EXPECT_TRUE (fillPresetBox (box, listPresetFolder (presetFolder())).isEmpty()) << "no folder at all";
    EXPECT_EQ (PanelTestSupport::lines (describe (*box.getRootMenu())),
               PanelTestSupport::lines ({ "1000 User Default", "1 Factory Default", "---", factoryMenuLine() }));
    EXPECT_EQ (box.getSelectedId(), 0);

    touch ("User Default.tspd");
    EXPECT_TRUE (fillPresetBox (box, listPresetFolder (presetFolder())).isEmpty()) << "the user default is not a user entry";
}

TEST_F (PresetMenus, ListingSortsIgnoringCaseAndOnlyOneLevelDeep)
{
    makeExampleFolder();
    touch ("vocal2/z.tspd");
    touch ("Vocal2/Y.tspd");
    const auto listing = listPresetFolder (presetFolder());

    juce::StringArray folders;
    for (const auto& folder : listing.folders)
        folders.add (folder.name + ":" + juce::String (folder.files.size()));
    // Where names ignore case (Windows), both files went into the folder made first.
    const bool namesKeepCase = ! presetFolder().getChildFile ("VOCAL2").isDirectory();
    // On a file system that keeps case, the two spellings are separate folders with one file each.
    // Otherwise vocal2, made first, holds both files.
    const juce::StringArray expected = namesKeepCase ? juce::StringArray { "Vocal:1", "Vocal2:1", "vocal2:1" }
                                                     : juce::StringArray { "Vocal:1", "vocal2:2" };
    EXPECT_EQ (PanelTestSupport::lines (folders), PanelTestSupport::lines (expected));
}

class PresetPanel : public FreshHome
{
protected:
    std::unique_ptr<VeldmereProcessor> processor;
    juce::ComboBox box;
    OptionsPanel panel;
    juce::Array<juce::File> userFiles;
    int boxChanges = 0;

    void SetUp() override
    {
        FreshHome::SetUp();
        // Constructing the processor installs the user default and the Vocal/Vocal Chain preset,
        // which the next test relies on.
        processor = std::make_unique<VeldmereProcessor> (juce::String());
        // Counts the box's change notifications, which marking the box from the panel must leave
        // at 0.
        box.onChange = [this] { ++boxChanges; };
    }

    // userFiles decides which user files get rows and which ids they map to, so rows follow only a
    // refresh.
    void refreshBox() { userFiles = fillPresetBox (box, listPresetFolder (presetFolder())); }
    // The panel gets a fresh listing but the box's userFiles, so a file added since the last
    // refresh is left out.
    void buildPanel() { fillPresetPanel (panel, *processor, box, listPresetFolder (presetFolder()), userFiles); }

    const OptionsPanelItem& rowNamed (const juce::String& text) { return PanelTestSupport::rowNamed (panel, text); }

    // A preset file whose "inputTrim" differs from the current one.
    juce::File savePresetWithInputTrim (const juce::String& relativePath, float trim)
    {
        // The old trim is put back after writing, so loading the file later visibly changes the
        // processor.
        const float before = value (*processor, "inputTrim");
        set (*processor, "inputTrim", trim);
        auto file = presetFolder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (StateXml::writeStateFile (*processor->createPresetXml(), file));
        set (*processor, "inputTrim", before);
        return file;
    }
};

TEST_F (PresetPanel, RowsFollowTheBoxWithSectionsPerFolder)
{
    // The processor installed "User Default.tspd" and "Vocal/Vocal Chain.tspd".
    touch ("b.tspd");
    touch ("Warm.Bright.tspd");
    refreshBox();
    // The ids are Vocal Chain 1001, b 1002 and Warm.Bright 1003, so b is the ticked row.
    box.setSelectedId (1002, juce::dontSendNotification);
    buildPanel();

    juce::StringArray rows;
    for (const auto& item : panel.getItems())
    {
        // Rows here are radios or kinds at separatorRow and above. The lines show 2 for radios, 3
        // for separators and 4 for headers.
        ASSERT_TRUE (item.kind == OptionsPanelItem::radioRow || item.kind >= OptionsPanelItem::separatorRow);
        if (item.kind == OptionsPanelItem::radioRow)
        {
            EXPECT_EQ (item.radioGroup, PresetIds::presetRadioGroup);
        }
        // Each line reads kind, a star when ticked, the text and the section id.
        rows.add (juce::String (item.kind) + (item.ticked ? "*" : " ") + item.text + " @" + item.sectionId);
    }

    juce::StringArray expected { "2 User Default @", "2 Factory Default @", "3  @", "4 Factory @factory" };
    for (const auto& preset : getFactoryPresets())
        expected.add ("2 " + preset.name + " @factory");
    // Each header carries its own section id, here factory, or user_ plus the folder name. Loose
    // user files have none and stay in the main panel.
    expected.addArray ({ "3  @", "4 Vocal @user_Vocal", "2 Vocal Chain @user_Vocal", "2*b @", "2 Warm.Bright @" });
    EXPECT_EQ (PanelTestSupport::lines (rows), PanelTestSupport::lines (expected));
}

TEST_F (PresetPanel, ChoosingARowLoadsItAndMarksTheBoxWithoutItsChangeHandler)
{
    const auto warm = savePresetWithInputTrim ("Warm.Bright.tspd", 4.5f);
    savePresetWithInputTrim ("Vocal/Lead.tspd", -3.0f);
    refreshBox();
    buildPanel();

    // Calling the action directly loads the file and selects its box id without a change
    // notification, as boxChanges at 0 shows later.
    rowNamed ("Warm.Bright").action();
    EXPECT_FLOAT_EQ (value (*processor, "inputTrim"), 4.5f);
    // 1000 + 1 + index matches the box's 1001 + index numbering.
    EXPECT_EQ (box.getSelectedId(), 1000 + 1 + userFiles.indexOf (warm));
    EXPECT_EQ (box.getText(), "Warm.Bright");

    rowNamed ("Lead").action();
    EXPECT_FLOAT_EQ (value (*processor, "inputTrim"), -3.0f);
    EXPECT_EQ (box.getText(), "Lead");

    const auto factory = getFactoryPresets();
    const auto& first = factory.front();
    rowNamed (first.name).action();
    EXPECT_FLOAT_EQ (value (*processor, first.values.front().first), first.values.front().second);
    EXPECT_FLOAT_EQ (value (*processor, "inputTrim"), 0.0f) << "a factory preset starts from the defaults";
    // The first factory preset has id 2.
    EXPECT_EQ (box.getSelectedId(), 2);

    rowNamed ("User Default").action();
    EXPECT_EQ (box.getSelectedId(), 1000);
    EXPECT_EQ (boxChanges, 0);
}

TEST_F (PresetPanel, FileSavedAfterTheLastRefreshGetsNoRowUntilTheBoxIsRefreshed)
{
    refreshBox();
    touch ("Later.tspd");
    buildPanel();
    // Later has no row, because userFiles came from the refresh before it was written.
    EXPECT_THROW (rowNamed ("Later"), std::runtime_error);

    refreshBox();
    buildPanel();
    EXPECT_EQ (rowNamed ("Later").sectionId, "");
}

TEST_F (PresetPanel, MissingUserDefaultOnlyMarksItself)
{
    // With the user default file gone, the row's action changes no parameter but still selects id
    // 1000.
    VeldmereProcessor::getUserDefaultFile().deleteFile();
    set (*processor, "inputTrim", 2.0f);
    refreshBox();
    buildPanel();
    rowNamed ("User Default").action();
    EXPECT_FLOAT_EQ (value (*processor, "inputTrim"), 2.0f);
    EXPECT_EQ (box.getSelectedId(), 1000);
}

TEST_F (PresetPanel, BoxChoicesLoadByIdAndIgnoreUnknownIds)
{
    const auto file = savePresetWithInputTrim ("Mine.tspd", 6.0f);
    refreshBox();
    // Same numbering as the box, 1001 plus the file's index in userFiles.
    const int fileId = 1001 + userFiles.indexOf (file);

    struct Case
    {
        int id;
        float expectedTrim;
    };
    // The cases run in order and share the processor. The unknown ids leave the 6 from the first
    // case in place, and id 1 then resets the trim to its default, 0.
    const Case cases[] = {
        { fileId, 6.0f },
        { 0, 6.0f },          // nothing selected
        { fileId + 1, 6.0f }, // past the list
        { 1, 0.0f },          // Factory Default
    };
    for (const auto& c : cases)
    {
        applyPresetBoxChoice (*processor, c.id, userFiles);
        EXPECT_FLOAT_EQ (value (*processor, "inputTrim"), c.expectedTrim) << "id " << c.id;
    }

    // The trim is moved off its default first, so id 1000 is seen to load a file instead of
    // leaving the value alone.
    set (*processor, "inputTrim", 1.0f);
    applyPresetBoxChoice (*processor, 1000, userFiles);
    EXPECT_FLOAT_EQ (value (*processor, "inputTrim"), 0.0f) << "the installed user default holds the defaults";
}
