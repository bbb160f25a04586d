// The user default a new instance starts with, and the preset the first start installs.
#include "StateXml.h"
#include "SettingsKeys.h"
#include "VeldmereProcessor.h"

namespace Keys = SettingsKeys;

namespace
{
// Files written by older versions are rewritten from the current state instead of applied.
constexpr int currentUserDefaultVersion = 3;

struct PresetValue
{
    const char* id;
    float value;
};

constexpr PresetValue vocalChainValues[] = {
    { "tubeDrive", 12.0f },     { "transTolerance", 35.0f }, { "analogClipTone", 2.0f }, { "analogClipCeil", 90.0f },
    { "lowShelfGain", 1.5f },   { "lowShelfBypass", 0.0f },  { "highShelfGain", 1.0f },  { "highShelfBypass", 0.0f },
};
} // namespace

juce::File VeldmereProcessor::getUserDefaultFile()
{
    return getPresetFolder().getChildFile ("User Default.tspd");
}

void VeldmereProcessor::saveUserDefault()
{
    auto state = valueTreeState.copyState();
    writePresetSettings (state);
    writeMuteFlags (state);
    state.setProperty (Keys::userDefaultVersion, currentUserDefaultVersion, nullptr);
    if (auto xml = state.createXml())
    {
        const auto file = getUserDefaultFile();
        file.getParentDirectory().createDirectory();
        StateXml::writeStateFile (*xml, file);
    }
}

void VeldmereProcessor::loadUserDefault()
{
    getPresetFolder().createDirectory();
    const auto file = getUserDefaultFile();
    if (! file.existsAsFile())
    {
        saveUserDefault();
        return;
    }

    // A file we cannot read is left alone, neither applied nor overwritten.
    auto xml = StateXml::readStateFile (file);
    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    if ((int) state.getProperty (Keys::userDefaultVersion, 0) < currentUserDefaultVersion)
    {
        saveUserDefault();
        return;
    }

    cleanLoadedState (state);
    // Only these two settings come from the user default; the editor's start with the defaults.
    settings.refLevel = (int) state.getProperty (Keys::refLevel, 1);
    settings.proPlusEnabled = (bool) state.getProperty (Keys::proPlusEnabled, false);
    readMuteFlags (state);
    replaceParameterState (state);
}

void VeldmereProcessor::installVocalChainPreset()
{
    const auto target = getPresetFolder().getChildFile ("Vocal").getChildFile ("Vocal Chain.tspd");
    if (target.existsAsFile())
        return;
    target.getParentDirectory().createDirectory();

    auto state = valueTreeState.copyState();
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            auto child = state.getChildWithProperty ("id", ranged->getParameterID());
            if (child.isValid())
                child.setProperty ("value", ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
        }

    for (const auto& row : vocalChainValues)
    {
        auto child = state.getChildWithProperty ("id", row.id);
        if (valueTreeState.getParameter (row.id) != nullptr && child.isValid())
            child.setProperty ("value", row.value, nullptr);
    }

    if (auto xml = state.createXml())
        StateXml::writeStateFile (*xml, target);
}
