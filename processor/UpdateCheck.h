#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>

class VeldmereProcessor;

// Body of the one background thread per instance that asks the version service whether a newer
// version exists, and if so publishes its version text and link in the processor. Every failure
// (no service configured, no connection, timeout, a foreign or malformed document) leaves the
// notice off without a trace.
//
// The processor may be destroyed while the request is pending. The thread therefore touches it
// only while holding publicationLock and reading aliveFlag true; the destructor clears the flag and
// then takes the same lock, so it waits at most for a publication already under way, never for
// the network.
//
// serviceBase is the service's scheme and host; empty means no request is made.
void checkForUpdates (VeldmereProcessor* processor,
                      std::shared_ptr<std::atomic<bool>> aliveFlag,
                      std::shared_ptr<std::mutex> publicationLock,
                      juce::String serviceBase);

// Runs checkForUpdates on a new thread, detached at once. A check may still be running when the
// process exits or the module is unloaded; that teardown then waits for it (the request's own
// timeouts end it within seconds), so no check ever runs inside a torn-down network library.
void startUpdateCheck (VeldmereProcessor* processor,
                       std::shared_ptr<std::atomic<bool>> aliveFlag,
                       std::shared_ptr<std::mutex> publicationLock,
                       juce::String serviceBase);
