// The host's state blob: the parameter tree plus all eleven settings and the six mute flags.
#include "StateXml.h"
#include "SettingsKeys.h"
#include "VeldmereProcessor.h"

namespace Keys = SettingsKeys;

namespace
{
struct MuteFlag
{
    const juce::Identifier& key;
    std::atomic<bool> PluginSettings::*flag;
};

const MuteFlag muteFlags[] = {
    { Keys::muteExpansion, &PluginSettings::muteExpansion }, { Keys::muteLfo, &PluginSettings::muteLfo },
    { Keys::muteHyst, &PluginSettings::muteHyst },           { Keys::muteBloom, &PluginSettings::muteBloom },
    { Keys::muteClipCh, &PluginSettings::muteClipCh },       { Keys::muteClipSym, &PluginSettings::muteClipSym },
};
} // namespace

void VeldmereProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::SpinLock::ScopedLockType lock (stateLock);
    auto state = valueTreeState.copyState();
    writeSettings (state);
    writeMuteFlags (state);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VeldmereProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::SpinLock::ScopedLockType lock (stateLock);
    auto xml = StateXml::readStateBlob (data, sizeInBytes);
    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    cleanLoadedState (state);
    readSettings (state);
    readMuteFlags (state);
    replaceParameterState (state);
}

void VeldmereProcessor::cleanLoadedState (juce::ValueTree& state)
{
    removeLegacyStateEntries (state);
    StateXml::dropNonFiniteValues (state);
}

void VeldmereProcessor::replaceParameterState (const juce::ValueTree& newState)
{
    suppressLinkSync = true;
    valueTreeState.replaceState (newState);
    suppressLinkSync = false;
    syncLinkedBypasses();
}

// Restore defaults: a state without a key takes these (note "helpMode" comes back on).
void VeldmereProcessor::readSettings (const juce::ValueTree& tree)
{
    auto& s = settings;
    s.row2Expanded = (bool) tree.getProperty (Keys::row2Expanded, false);
    s.editorScale = (int) tree.getProperty (Keys::editorScale, 100);
    s.helpMode = (bool) tree.getProperty (Keys::helpMode, true);
    s.refLevel = (int) tree.getProperty (Keys::refLevel, 1);
    s.proPlusEnabled = (bool) tree.getProperty (Keys::proPlusEnabled, false);
    s.editWhileBypassed = (bool) tree.getProperty (Keys::editWhileBypassed, false);
    s.showValues = (bool) tree.getProperty (Keys::showValues, false);
    s.bounceAutoOS = (bool) tree.getProperty (Keys::bounceAutoOS, false);
    s.bounceModel = (int) tree.getProperty (Keys::bounceModel, 0);
    s.clipBiasMode = (bool) tree.getProperty (Keys::clipBiasMode, false);
    s.useOpenGL = (bool) tree.getProperty (Keys::useOpenGL, true);
}

void VeldmereProcessor::writeSettings (juce::ValueTree& tree) const
{
    const auto& s = settings;
    tree.setProperty (Keys::row2Expanded, s.row2Expanded.load(), nullptr);
    tree.setProperty (Keys::editorScale, s.editorScale.load(), nullptr);
    tree.setProperty (Keys::helpMode, s.helpMode.load(), nullptr);
    tree.setProperty (Keys::refLevel, s.refLevel.load(), nullptr);
    tree.setProperty (Keys::proPlusEnabled, s.proPlusEnabled.load(), nullptr);
    tree.setProperty (Keys::editWhileBypassed, s.editWhileBypassed.load(), nullptr);
    tree.setProperty (Keys::showValues, s.showValues.load(), nullptr);
    tree.setProperty (Keys::bounceAutoOS, s.bounceAutoOS.load(), nullptr);
    tree.setProperty (Keys::bounceModel, s.bounceModel.load(), nullptr);
    tree.setProperty (Keys::clipBiasMode, s.clipBiasMode.load(), nullptr);
    tree.setProperty (Keys::useOpenGL, s.useOpenGL.load(), nullptr);
}

void VeldmereProcessor::removeLegacyStateEntries (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto type = tree.getChild (i).getType().toString();
        if (type == "hybridMode" || type == "professionalMode" || type == "bypassMasterLink")
            tree.removeChild (i, nullptr);
    }
    tree.removeProperty ("professionalWarningShown", nullptr);
    tree.removeProperty ("useFiLMHybrid", nullptr);
}

void VeldmereProcessor::readMuteFlags (const juce::ValueTree& tree)
{
    for (const auto& m : muteFlags)
        (settings.*m.flag) = (bool) tree.getProperty (m.key, false);
    muteFlagsChanged = true;
}

void VeldmereProcessor::writeMuteFlags (juce::ValueTree& tree) const
{
    for (const auto& m : muteFlags)
        tree.setProperty (m.key, (settings.*m.flag).load(), nullptr);
}
