#pragma once

#include "../engine/EngineSettings.h"

#include <atomic>

// The engine's settings plus the editor's own. Each is a single atomic: the audio thread, the
// editor and state loads touch them without a lock.
struct PluginSettings : EngineSettings
{
    std::atomic<bool> row2Expanded { false };
    std::atomic<int> editorScale { 100 }; // percent
    std::atomic<bool> helpMode { false };
    std::atomic<bool> proPlusEnabled { false };
    std::atomic<bool> editWhileBypassed { false };
    std::atomic<bool> showValues { false };
    std::atomic<bool> useOpenGL { true };
};
