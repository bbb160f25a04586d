/*
 * Reads, checks, writes and rewrites saved host states, which are JUCE binary XML with a
 * VST3PluginState root whose IComponent child holds the plug-in's own blob as base64 text.
 * hostStateXml and pluginTree peel those two layers off in turn. readStateFile uses both to refuse
 * any file that does not unwrap all the way, while pluginStateBlob stops once the base64 is
 * decoded. stateWithPreset unwraps the current state, merges its settings into a copy of the
 * preset and wraps the result in the same two layers.
 */
#include "StateFiles.h"

namespace
{
// Both reading and writing use this tag, so the wrapper built in stateWithPreset is one that
// pluginTree can read back.
const char* const componentTag = "IComponent";

// Gives null both for bytes that are not JUCE binary XML and for a root with another tag, so
// callers test one case only.
std::unique_ptr<juce::XmlElement> hostStateXml (const juce::MemoryBlock& state)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    return xml != nullptr && xml->hasTagName ("VST3PluginState") ? std::move (xml) : nullptr;
}

// The plug-in's own tree inside a host state (its component stream begins with the plug-in's blob).
std::unique_ptr<juce::XmlElement> pluginTree (const juce::XmlElement& hostState)
{
    juce::MemoryBlock component;
    if (auto* child = hostState.getChildByName (componentTag))
        if (component.fromBase64Encoding (child->getAllSubText()))
            return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    // Reached when the child is missing or its base64 does not decode; undecodable inner bytes
    // also end as null through getXmlFromBinary.
    return {};
}
} // namespace

juce::MemoryBlock readStateFile (const juce::File& file)
{
    juce::MemoryBlock state;
    if (! file.existsAsFile() || ! file.loadFileAsData (state))
        throw HostError ("cannot read state file: " + file.getFullPathName().toStdString());
    // A file that loads but does not unwrap to the plug-in's tree is refused here rather than when
    // the plug-in is handed it.
    if (auto xml = hostStateXml (state); xml == nullptr || pluginTree (*xml) == nullptr)
        throw HostError ("not a state saved by veldmere-host --state-out: " + file.getFullPathName().toStdString());
    return state;
}

juce::MemoryBlock pluginStateBlob (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock component;
    if (auto xml = hostStateXml (hostState))
        if (auto* child = xml->getChildByName (componentTag))
            component.fromBase64Encoding (child->getAllSubText());
    // Empty when any layer fails; unlike readStateFile this never throws.
    return component;
}

void writeStateFile (const juce::File& file, const juce::MemoryBlock& state)
{
    if (! file.replaceWithData (state.getData(), state.getSize()))
        throw HostError ("cannot write state file: " + file.getFullPathName().toStdString());
}

std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file)
{
    // Anything over 4 MiB is refused before parsing, with the same message as a missing file.
    if (! file.existsAsFile() || file.getSize() > 4 * 1024 * 1024)
        throw HostError ("cannot read preset file: " + file.getFullPathName().toStdString());
    auto xml = juce::parseXML (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase ("Parameters"))
        throw HostError ("not a preset file: " + file.getFullPathName().toStdString());
    return xml;
}

juce::MemoryBlock stateWithPreset (const juce::MemoryBlock& current, const juce::XmlElement& preset)
{
    const auto hostState = hostStateXml (current);
    const auto now = hostState != nullptr ? pluginTree (*hostState) : nullptr;
    if (now == nullptr)
        throw HostError ("the plug-in's state could not be read");

    // A copy, so the caller's preset element is left unchanged.
    juce::XmlElement merged (preset);
    // Preset settings: the preset's value wins, and the current value fills in only where the
    // preset lacks the key.
    for (auto* key : { "row2Expanded", "editorScale", "helpMode", "refLevel", "proPlusEnabled" })
        if (! merged.hasAttribute (key) && now->hasAttribute (key))
            merged.setAttribute (key, now->getStringAttribute (key));
    // These always follow the current state: the preset's value is overwritten, or removed when
    // the current tree has none, so loading a preset never changes them.
    for (auto* key : { "editWhileBypassed", "showValues", "bounceAutoOS", "bounceModel", "clipBiasMode", "useOpenGL" })
        if (now->hasAttribute (key))
            merged.setAttribute (key, now->getStringAttribute (key));
        else
            merged.removeAttribute (key);

    juce::MemoryBlock component;
    juce::AudioProcessor::copyXmlToBinary (merged, component);
    // A fresh wrapper holding only the component child; nothing else from the current host state
    // is carried over.
    juce::XmlElement wrapper ("VST3PluginState");
    wrapper.createNewChildElement (componentTag)->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (wrapper, result);
    return result;
}
