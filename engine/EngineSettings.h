#pragma once

#include <atomic>

// The settings the engine reads while it runs: the per-effect mute flags and the rendering
// choices. Each is a single atomic: the audio thread, the editor and state loads touch them
// without a lock. Whoever owns the engine owns these and may keep more settings beside them.
struct EngineSettings
{
    std::atomic<bool> muteExpansion { false };
    std::atomic<bool> muteLfo { false };
    std::atomic<bool> muteHyst { false };
    std::atomic<bool> muteBloom { false };
    std::atomic<bool> muteClipCh { false };
    std::atomic<bool> muteClipSym { false };

    std::atomic<bool> clipBiasMode { false };
    std::atomic<bool> bounceAutoOS { false };
    std::atomic<int> bounceModel { 0 };
    std::atomic<int> refLevel { 1 };
};
