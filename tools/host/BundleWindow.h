#pragma once

#include "HostOptions.h"

// `window`: the built bundle's editor in a real top-level window on the X server in DISPLAY,
// optionally with one of its panels opened by real clicks, grabbed from the screen as a PNG.
int runWindow (const HostOptions& options);

// The views `window --show` can open.
const juce::StringArray& windowViews();
