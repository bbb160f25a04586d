#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Every link the editor opens goes through here, so tests can capture the address instead of
// starting a browser.
namespace LinkOpener
{
using Opener = std::function<void (const juce::URL&)>;

// Opens the link with the current opener (by default the system's browser).
void open (const juce::URL& url);

// Replaces the opener; an empty function restores the browser. Returns the previous one.
Opener replace (Opener opener);

// The maker's site (scheme and host): the build setting, empty when none is configured.
juce::String makerSite();

// Replaces the site, so tests can check the links with and without one whatever the build set.
// Returns the previous one.
juce::String replaceMakerSite (juce::String site);

// The maker's page at path (for example "/products") on the site the update check also asks.
juce::URL makerPage (const juce::String& path);
} // namespace LinkOpener
