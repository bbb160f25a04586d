#include "VeldmereEngine.h"

#include <chrono>

VeldmereEngine::VeldmereEngine (juce::AudioProcessor& hostToUse,
                                juce::AudioProcessorValueTreeState& treeToUse,
                                const PluginSettings& settingsToUse,
                                std::shared_ptr<std::atomic<bool>> alive)
    : host (hostToUse), tree (treeToUse), settings (settingsToUse), aliveFlag (std::move (alive))
{
}

void VeldmereEngine::bindParameters()
{
    params.bind (tree);
}

void VeldmereEngine::prepare (double, int samplesPerBlock)
{
    // A host that announces no block size still gets a split that advances.
    maxBlockSize = juce::jmax (1, samplesPerBlock);
}

void VeldmereEngine::release()
{
    oversampler.reset();
}

double VeldmereEngine::getTailLengthSeconds() const
{
    const double fs = host.getSampleRate();
    if (fs <= 0.0)
        return 0.01;
    if (oversampler == nullptr)
        return 0.005;
    return oversampler->getLatencyInSamples() / fs + 0.005;
}

template <typename SampleType>
void VeldmereEngine::processInSubBlocks (juce::AudioBuffer<SampleType>& buffer)
{
    const auto start = std::chrono::steady_clock::now();
    const int numSamples = buffer.getNumSamples();

    if (numSamples <= maxBlockSize)
    {
        processChain (buffer);
    }
    else
    {
        for (int offset = 0; offset < numSamples; offset += maxBlockSize)
        {
            const int length = juce::jmin (numSamples - offset, maxBlockSize);
            // A view onto the host's memory: no copy and no allocation.
            juce::AudioBuffer<SampleType> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), offset, length);
            processChain (view);
        }
    }

    if (host.isNonRealtime())
        return;

    const auto elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    updateCpuLoad (elapsed, numSamples);
}

void VeldmereEngine::updateCpuLoad (double elapsedSeconds, int numSamples)
{
    const double fs = host.getSampleRate();
    const double blockSeconds = fs > 0.0 ? numSamples / fs : 0.0;
    const float ratio = blockSeconds > 0.0 ? (float) (elapsedSeconds / blockSeconds) : 0.0f;
    const float smoothed = levels.cpuLoad.load (std::memory_order_relaxed) * 0.9f + ratio * 0.1f;
    levels.cpuLoad.store (smoothed, std::memory_order_relaxed);
}

template <typename SampleType>
void VeldmereEngine::processChain (juce::AudioBuffer<SampleType>&)
{
    // The full chain is not in place yet: audio passes unchanged.
}

template void VeldmereEngine::processInSubBlocks<float> (juce::AudioBuffer<float>&);
template void VeldmereEngine::processInSubBlocks<double> (juce::AudioBuffer<double>&);
