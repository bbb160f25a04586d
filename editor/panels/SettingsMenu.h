#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class OptionsPanel;
class VeldmereProcessor;

// What the settings menu asks of the editor; the rows that only store a setting write the
// processor themselves.
struct SettingsMenuActions
{
    std::function<void (int percent)> setWindowScale;
    std::function<void (bool enabled)> setOpenGLEnabled;
    std::function<void()> demoteModelMode; // after "Secret Mode" was turned off
    std::function<void()> showAboutBox;
    std::function<void (const juce::String& url)> openLink;
    juce::String manualUrl; // empty when no maker site is configured
};

// Radio groups of the settings menu.
namespace SettingsGroups
{
constexpr int referenceLevel = 100;
constexpr int bounceQuality = 200;
constexpr int windowSize = 300;
} // namespace SettingsGroups

// Refills the gear menu from the processor's current settings, update notice and model readiness.
void fillSettingsPanel (OptionsPanel& panel, VeldmereProcessor& processor, const SettingsMenuActions& actions);

// The mode that replaces a larger variant once "Secret Mode" is off: Hybrid+ becomes Hybrid-,
// Professional+ and Extreme become Professional; every other mode stays.
int demotedModelMode (int mode);
