#pragma once

#include "PresetListing.h"

#include <juce_gui_basics/juce_gui_basics.h>

class OptionsPanel;
class VeldmereProcessor;

// Entry ids shared by the preset box and the preset panel.
namespace PresetIds
{
constexpr int none = 0;
constexpr int factoryDefault = 1;
constexpr int firstFactoryPreset = 2;
constexpr int userDefault = 1000;
constexpr int firstUserFile = 1001;
constexpr int presetRadioGroup = 500;
} // namespace PresetIds

// Refills the box without notification and leaves it showing "Presets". Returns the user preset
// files in the order of their ids (firstUserFile + index).
juce::Array<juce::File> fillPresetBox (juce::ComboBox& box, const PresetListing& listing);

// Refills the preset panel as radio rows ticked by the box's selection. Each row loads or applies
// its entry and selects it in the box without notification. Files that are not in
// userPresetFiles (added after the box was last refreshed) get no row. userPresetFiles must
// outlive the rows: a file's row looks its entry up in it when chosen.
void fillPresetPanel (OptionsPanel& panel, VeldmereProcessor& processor, juce::ComboBox& box,
                      const PresetListing& listing, const juce::Array<juce::File>& userPresetFiles);

// The box's own choice of an entry (change handler).
void applyPresetBoxChoice (VeldmereProcessor& processor, int id, const juce::Array<juce::File>& userPresetFiles);

// Factory preset i, or "Factory Default" when i names no preset; id is what the box then shows.
void applyFactoryPreset (VeldmereProcessor& processor, juce::ComboBox& box, int index, int id);
