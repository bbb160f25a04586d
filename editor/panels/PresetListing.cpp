/*
 * Scans one preset folder into a PresetListing. Each direct sub-folder gives its sorted ".tspd"
 * files under the sub-folder's name, and is left out when it has none. The folder's own ".tspd"
 * files follow, without the user default. Every listing step sorts by full path, ignoring case,
 * with an exact comparison breaking ties, so repeated scans give the same order.
 */
#include "PresetListing.h"

namespace
{
const juce::String presetPattern { "*.tspd" };
const juce::String userDefaultName { "User Default.tspd" };

// Names that differ only in case (possible here, unlike on Windows) keep a fixed order.
void sortByPathIgnoringCase (juce::Array<juce::File>& files)
{
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
               {
                   const auto& pa = a.getFullPathName();
                   const auto& pb = b.getFullPathName();
                   const int order = pa.compareIgnoreCase (pb);
                   // Only paths equal when case is ignored, such as "a.tspd" and "A.tspd", fall
                   // through to the exact comparison.
                   return order != 0 ? order < 0 : pa.compare (pb) < 0;
               });
}

juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToFind, const juce::String& pattern)
{
    auto children = folder.findChildFiles (whatToFind, false, pattern);
    sortByPathIgnoringCase (children);
    return children;
}
} // namespace

juce::Array<juce::File> PresetListing::allFiles() const
{
    juce::Array<juce::File> files;
    for (const auto& folder : folders)
        files.addArray (folder.files);
    files.addArray (looseFiles);
    return files;
}

PresetListing listPresetFolder (const juce::File& presetFolder)
{
    PresetListing listing;
    if (! presetFolder.isDirectory())
        return listing;

    for (const auto& folder : sortedChildren (presetFolder, juce::File::findDirectories, "*"))
    {
        auto files = sortedChildren (folder, juce::File::findFiles, presetPattern);
        if (! files.isEmpty())
            listing.folders.push_back ({ folder.getFileName(), std::move (files) });
    }

    // The user default is matched ignoring case, so "user default.tspd" is left out too.
    for (const auto& file : sortedChildren (presetFolder, juce::File::findFiles, presetPattern))
        if (! file.getFileName().equalsIgnoreCase (userDefaultName))
            listing.looseFiles.add (file);

    return listing;
}

juce::String presetDisplayName (const juce::File& file)
{
    const auto name = file.getFileName();
    const int dot = name.lastIndexOfChar ('.');
    // dot > 0 keeps a name that starts with its only dot whole: ".tspd" stays ".tspd", while
    // "Warm.v2.tspd" gives "Warm.v2".
    return dot > 0 ? name.substring (0, dot) : name;
}
