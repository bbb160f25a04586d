#pragma once

#include "HostOptions.h"

// `snapshot`: opens the plug-in's editor in this process (the plug-in's code is linked into the
// tool; no display is needed), lets its timer run with the demo signal flowing through the
// processor, and writes the window as a PNG.
int runSnapshot (const HostOptions& options);
