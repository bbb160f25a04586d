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
    StateXml::dropUnusableValues (state);
}

void VeldmereProcessor::replaceParameterState (const juce::ValueTree& newState)
{
    changeParameterState ([&]
                          {
                              valueTreeState.replaceState (newState);
                              writeParameterValuesToState();
                              return true;
                          });
}

// Every way a state comes in ends here. The link rules stay out while the tree changes (they would
// act on a half-changed tree); the links are brought in line once at the end.
bool VeldmereProcessor::changeParameterState (const std::function<bool()>& change)
{
    suppressLinkSync = true;
    const bool changed = change();
    matchParametersToState();
    suppressLinkSync = false;
    syncLinkedBypasses();
    return changed;
}

// The tree only passes on a value whose rounded plain value changed, so a host value between two
// steps (a switch left at 0.48 by automation) would survive a restore, and the host would read
// something other than what the state holds. Every parameter takes the state's value exactly, and
// the host hears of each one that moved.
void VeldmereProcessor::matchParametersToState()
{
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const float exact = ranged->convertTo0to1 (valueTreeState.getRawParameterValue (ranged->getParameterID())->load());
            if (ranged->getValue() != exact)
                ranged->setValueNotifyingHost (exact);
        }
}

// A loaded entry keeps its text until the value changes, so the next save would repeat whatever
// the file said ("50abc", an empty value, none at all). Each entry holds the number the parameter
// plays, in the form the tree writes itself.
void VeldmereProcessor::writeParameterValuesToState()
{
    for (auto child : valueTreeState.state)
        if (const auto* value = valueTreeState.getRawParameterValue (child.getProperty ("id").toString()))
            child.setProperty ("value", value->load(), nullptr);
}

bool VeldmereProcessor::undoParameterEdit()
{
    return changeParameterState ([this] { return undoManager.undo(); });
}

bool VeldmereProcessor::redoParameterEdit()
{
    return changeParameterState ([this] { return undoManager.redo(); });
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
