#pragma once

#include "HostOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

// Saved states and preset files for `render`. A saved state is what the hosted plug-in's
// getStateInformation returns (the VST3 host's wrapper around the plug-in's own blob).
juce::MemoryBlock readStateFile (const juce::File& file);
void writeStateFile (const juce::File& file, const juce::MemoryBlock& state);

// The plug-in's own blob inside a saved host state, for loading into the plug-in's code directly.
juce::MemoryBlock pluginStateBlob (const juce::MemoryBlock& hostState);

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);

// The host state that loading `preset` into the plug-in described by `current` gives: the
// preset's parameters and mute flags; its five preset settings where it has them, every other
// setting as it is now. A VST3 host cannot reach the plug-in's own preset loader, so the tool
// hands the result over as a state.
juce::MemoryBlock stateWithPreset (const juce::MemoryBlock& current, const juce::XmlElement& preset);
