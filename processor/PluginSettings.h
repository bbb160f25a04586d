#pragma once

#include <atomic>

// Editor and engine settings plus the per-effect mute flags. Each is a single atomic: the audio
// thread, the editor and state loads touch them without a lock.
struct PluginSettings
{
    std::atomic<bool> muteExpansion { false };
    std::atomic<bool> muteLfo { false };
    std::atomic<bool> muteHyst { false };
    std::atomic<bool> muteBloom { false };
    std::atomic<bool> muteClipCh { false };
    std::atomic<bool> muteClipSym { false };

    std::atomic<bool> row2Expanded { false };
    std::atomic<int> editorScale { 100 }; // percent
    std::atomic<bool> helpMode { false };
    std::atomic<bool> proPlusEnabled { false };
    std::atomic<bool> editWhileBypassed { false };
    std::atomic<bool> showValues { false };
    std::atomic<bool> clipBiasMode { false };
    std::atomic<bool> useOpenGL { true };
    std::atomic<bool> bounceAutoOS { false };
    std::atomic<int> bounceModel { 0 };
    std::atomic<int> refLevel { 1 };
};
