/*
 * Builds the two preset choosers from one PresetListing and keeps them in step. fillPresetBox
 * fills the combo box and returns the user files in id order. fillPresetPanel builds OptionsPanel
 * radio rows that are ticked from the box's current id; when chosen, a row acts on the processor
 * and sets the box without notification. applyPresetBoxChoice handles a choice made in the box
 * itself, using the same ids. The box must be filled first, because the panel rows find their ids
 * in the array it returned.
 */
#include "PresetMenus.h"

#include "OptionsPanel.h"
#include "../../processor/VeldmereProcessor.h"

namespace
{
void loadUserDefault (VeldmereProcessor& processor)
{
    const auto file = VeldmereProcessor::getUserDefaultFile();
    // When no user default file exists, every parameter stays as it is.
    if (file.existsAsFile())
        processor.loadPresetFile (file);
}

int indexIgnoringCase (const juce::Array<juce::File>& files, const juce::File& file)
{
    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getFullPathName().equalsIgnoreCase (file.getFullPathName()))
            return i;
    return -1;
}

// The values of factory preset i; none (every parameter at its default) when i names no preset.
std::vector<std::pair<juce::String, float>> factoryValues (int index)
{
    auto factory = getFactoryPresets();
    if (! juce::isPositiveAndBelow (index, (int) factory.size()))
        return {};
    // factory is a local copy, so its values can be moved out.
    return std::move (factory[(size_t) index].values);
}

OptionsPanelItem presetRow (const juce::String& text, bool ticked, const juce::String& section, std::function<void()> action)
{
    // Every preset row is enabled and sits in the same radio group.
    return { text, OptionsPanelItem::radioRow, ticked, true, PresetIds::presetRadioGroup, section, std::move (action) };
}
} // namespace

juce::Array<juce::File> fillPresetBox (juce::ComboBox& box, const PresetListing& listing)
{
    box.clear (juce::dontSendNotification);
    box.setTextWhenNothingSelected ("Presets");
    auto& root = *box.getRootMenu();
    root.addItem (PresetIds::userDefault, "User Default");
    root.addItem (PresetIds::factoryDefault, "Factory Default");

    const auto factory = getFactoryPresets();
    if (! factory.empty())
    {
        juce::PopupMenu factoryMenu;
        for (size_t i = 0; i < factory.size(); ++i)
            factoryMenu.addItem (PresetIds::firstFactoryPreset + (int) i, factory[i].name);
        root.addSeparator();
        root.addSubMenu ("Factory", factoryMenu);
    }

    juce::Array<juce::File> userFiles;
    // The separator is added only when at least one user entry follows it.
    if (! listing.isEmpty())
        root.addSeparator();

    for (const auto& folder : listing.folders)
    {
        juce::PopupMenu folderMenu;
        for (const auto& file : folder.files)
        {
            userFiles.add (file);
            // The file is added before the id is taken. The first file gets 1000 + 1 = 1001, which
            // is firstUserFile, and file n (counting from 0) gets firstUserFile + n, its index in
            // userFiles.
            folderMenu.addItem (PresetIds::userDefault + userFiles.size(), presetDisplayName (file));
        }
        root.addSubMenu (folder.name, folderMenu);
    }
    for (const auto& file : listing.looseFiles)
    {
        userFiles.add (file);
        root.addItem (PresetIds::userDefault + userFiles.size(), presetDisplayName (file));
    }

    box.setSelectedId (PresetIds::none, juce::dontSendNotification);
    return userFiles;
}

void fillPresetPanel (OptionsPanel& panel, VeldmereProcessor& processor, juce::ComboBox& box,
                      const PresetListing& listing, const juce::Array<juce::File>& userPresetFiles)
{
    const int selected = box.getSelectedId();
    // The rows keep the box by reference, so it must outlive the panel's rows.
    const auto select = [&box] (int id) { box.setSelectedId (id, juce::dontSendNotification); };

    panel.clearItems();
    panel.addItem (presetRow ("User Default", selected == PresetIds::userDefault, {}, [&processor, select]
                              {
                                  loadUserDefault (processor);
                                  select (PresetIds::userDefault);
                              }));
    panel.addItem (presetRow ("Factory Default", selected == PresetIds::factoryDefault, {}, [&processor, select]
                              {
                                  processor.applyParameterPreset ({});
                                  select (PresetIds::factoryDefault);
                              }));

    const auto factory = getFactoryPresets();
    if (! factory.empty())
    {
        panel.addSeparator();
        panel.addSectionHeader ("Factory", "factory");
        for (size_t i = 0; i < factory.size(); ++i)
        {
            const int id = PresetIds::firstFactoryPreset + (int) i;
            panel.addItem (presetRow (factory[i].name, selected == id, "factory", [&processor, &box, i, id]
                                      { applyFactoryPreset (processor, box, (int) i, id); }));
        }
    }

    if (! listing.isEmpty())
        panel.addSeparator();

    const auto addFileRows = [&] (const juce::Array<juce::File>& files, const juce::String& section)
    {
        for (const auto& file : files)
        {
            // Files are matched by full path ignoring case; a file missing from userPresetFiles
            // gets no row.
            const int index = indexIgnoringCase (userPresetFiles, file);
            if (index < 0)
                continue;
            const int id = PresetIds::firstUserFile + index;
            // The box may have been refreshed since the panel opened (a save finished), which
            // renumbers its entries: the row marks its file's entry as the box lists it now.
            panel.addItem (presetRow (presetDisplayName (file), selected == id, section, [&processor, &userPresetFiles, select, file]
                                      {
                                          processor.loadPresetFile (file);
                                          // The file is looked up again when the row is chosen,
                                          // because userPresetFiles may have changed since the row
                                          // was built; a file no longer listed leaves the box on
                                          // none.
                                          const int now = indexIgnoringCase (userPresetFiles, file);
                                          select (now >= 0 ? PresetIds::firstUserFile + now : PresetIds::none);
                                      }));
        }
    };

    for (const auto& folder : listing.folders)
    {
        // The "user_" prefix keeps a folder named "factory" from sharing the factory presets'
        // section id.
        const auto section = "user_" + folder.name;
        panel.addSectionHeader (folder.name, section);
        addFileRows (folder.files, section);
    }
    // Loose files have no section, so their rows show in the main panel.
    addFileRows (listing.looseFiles, {});
}

void applyPresetBoxChoice (VeldmereProcessor& processor, int id, const juce::Array<juce::File>& userPresetFiles)
{
    // none and any negative id do nothing.
    if (id <= PresetIds::none)
        return;

    if (id == PresetIds::userDefault)
    {
        loadUserDefault (processor);
    }
    else if (id < PresetIds::userDefault)
    {
        processor.applyParameterPreset (factoryValues (id - PresetIds::firstFactoryPreset));
    }
    else if (juce::isPositiveAndBelow (id - PresetIds::firstUserFile, userPresetFiles.size()))
    {
        processor.loadPresetFile (userPresetFiles[id - PresetIds::firstUserFile]);
    }
}

void applyFactoryPreset (VeldmereProcessor& processor, juce::ComboBox& box, int index, int id)
{
    processor.applyParameterPreset (factoryValues (index));
    box.setSelectedId (id, juce::dontSendNotification);
}
