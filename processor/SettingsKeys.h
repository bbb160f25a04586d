/*
 * Names of the root attributes under which settings, mute flags and a user-default version are
 * stored in a saved tree. Writers and readers look values up by these exact strings, so renaming
 * one leaves the values in files already saved unread.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

// Root attributes of a saved tree that carry the settings and mute flags, in the order they are
// written.
namespace SettingsKeys
{
// Presets read and write only the first five keys, through readPresetSettings and
// writePresetSettings.
inline const juce::Identifier row2Expanded { "row2Expanded" };
inline const juce::Identifier editorScale { "editorScale" };
inline const juce::Identifier helpMode { "helpMode" };
inline const juce::Identifier refLevel { "refLevel" };
inline const juce::Identifier proPlusEnabled { "proPlusEnabled" };
inline const juce::Identifier editWhileBypassed { "editWhileBypassed" };
inline const juce::Identifier showValues { "showValues" };
inline const juce::Identifier bounceAutoOS { "bounceAutoOS" };
inline const juce::Identifier bounceModel { "bounceModel" };
inline const juce::Identifier clipBiasMode { "clipBiasMode" };
inline const juce::Identifier useOpenGL { "useOpenGL" };

inline const juce::Identifier muteExpansion { "muteExpansion" };
inline const juce::Identifier muteLfo { "muteLfo" };
inline const juce::Identifier muteHyst { "muteHyst" };
inline const juce::Identifier muteBloom { "muteBloom" };
inline const juce::Identifier muteClipCh { "muteClipCh" };
inline const juce::Identifier muteClipSym { "muteClipSym" };

inline const juce::Identifier userDefaultVersion { "userDefaultVersion" };
} // namespace SettingsKeys
