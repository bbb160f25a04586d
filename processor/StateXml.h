#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

// Reading and writing the parameter tree's XML form, shared by the host state, preset files and
// the user default. Every reader returns null for anything that is not a state of ours, so
// callers can leave everything untouched.
namespace StateXml
{
// The root tag of every saved tree, compared ignoring case when reading.
inline constexpr const char* stateType = "Parameters";

// Parses text; null unless it is well-formed XML whose root tag is the state type.
std::unique_ptr<juce::XmlElement> parseState (const juce::String& text);

// The host blob: "VC2!", a little-endian text length, the UTF-8 text (read up to the smaller of
// that length and the data's end).
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

// A preset file; null when missing, unreadable, oversized or not a state.
std::unique_ptr<juce::XmlElement> readStateFile (const juce::File& file);

// Writes the bytes to a new file; false when they did not all reach it. Tests put failing
// writers in its place (a full disk cannot be made on demand).
using ByteWriter = std::function<bool (const juce::File&, const juce::MemoryBlock&)>;
bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes);

// Writes through a temporary file that then replaces the target, in the preset text form. On
// failure the result says why in words for the user, and whatever file was there is unchanged.
juce::Result writeStateFile (const juce::XmlElement& xml, const juce::File& file, const ByteWriter& write = writeBytes);

// A "value" that is not a finite number ("50abc", "", "nan", "inf") would be read leniently or
// reach the audio thread as such: drop it, so the parameter takes its default like any parameter
// the tree does not mention. Surrounding white space is allowed.
void dropUnusableValues (juce::ValueTree& tree);

// Larger files are not presets; a real one is a few kilobytes.
inline constexpr juce::int64 maxPresetFileBytes = 4 * 1024 * 1024;
} // namespace StateXml
