#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// What the preset box and the preset panel list from the preset folder: each direct sub-folder
// that holds ".tspd" files, then the folder's own ".tspd" files except the user default. Deeper
// folders are not listed.
struct PresetListing
{
    struct Folder
    {
        juce::String name;
        juce::Array<juce::File> files;
    };

    std::vector<Folder> folders;
    juce::Array<juce::File> looseFiles;

    bool isEmpty() const noexcept { return folders.empty() && looseFiles.isEmpty(); }
    // The order in which entries get their ids: folder by folder, then the loose files.
    juce::Array<juce::File> allFiles() const;
};

// Empty when the folder does not exist. Everything is sorted by full path, ignoring case.
PresetListing listPresetFolder (const juce::File& presetFolder);

// The file name up to its last dot; the whole name when no dot follows the first character.
juce::String presetDisplayName (const juce::File& file);
