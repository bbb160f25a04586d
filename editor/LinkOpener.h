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

// Scheme and host of the maker's site, the one the update check also asks; empty when the build
// names none. Tests replace it to see the window with and without a site; returns the previous.
juce::String makerSite();
juce::String replaceMakerSite (juce::String site);
inline bool hasMakerSite() { return makerSite().isNotEmpty(); }

// The maker's page at path (for example "/products") on that site.
juce::URL makerPage (const juce::String& path);

// Only plain web links may reach the system's opener: a link from the network that names a file
// or another program's scheme is refused.
bool isWebLink (const juce::String& link);
} // namespace LinkOpener
