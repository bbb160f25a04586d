#pragma once

#include "HostOptions.h"
#include "PluginSession.h"

// Renders options.minutes of program-like material offline through the session, block by block,
// and prints a line per minute (processing time per block, output level and DC, non-finite
// samples) and a summary of how they drifted over the run. Returns the process exit code.
int runSoak (PluginSession& session, const HostOptions& options);
