#pragma once

#include <atomic>

// Values the audio thread publishes for the editor. Written with relaxed stores; the editor resets
// peaks and clipper reduction to 0 after reading them, so each tick sees the maximum since the last.
struct PublishedLevels
{
    std::atomic<float> inputRms[2] {};
    std::atomic<float> outputRms[2] {};
    std::atomic<float> inputPeak[2] {};
    std::atomic<float> outputPeak[2] {};
    std::atomic<float> clipReduction[2] {};
    std::atomic<int> loudnessState { 0 };
    std::atomic<float> loudnessDelta { 0.0f };
    std::atomic<float> cpuLoad { 0.0f };

    // Only the audio thread raises a peak, so load-compare-store is enough.
    static void raise (std::atomic<float>& peak, float value)
    {
        if (value > peak.load (std::memory_order_relaxed))
            peak.store (value, std::memory_order_relaxed);
    }
};
