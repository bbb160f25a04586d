#pragma once

#include "PluginSettings.h"
#include "../engine/VeldmereEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

// The plug-in's audio processor: one per instance. It owns the parameter tree, the settings, the
// comparison slots and, as one inline member, the whole signal engine; hence the 32-byte alignment
// that the engine's vector-register data relies on.
class alignas (32) VeldmereProcessor : public juce::AudioProcessor,
                                       public juce::AudioProcessorValueTreeState::Listener
{
public:
    VeldmereProcessor();
    ~VeldmereProcessor() override;

    const juce::String getName() const override { return "QLX-404 Veldmere"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    bool supportsDoublePrecisionProcessing() const override { return true; }
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }

    // Own fields, in the order of construction.
    std::atomic<bool> presetListChanged { false };
    std::shared_ptr<std::atomic<bool>> aliveFlag = std::make_shared<std::atomic<bool>> (true);
    std::atomic<bool> muteFlagsChanged { false };
    std::atomic<bool> suppressLinkSync { false };
    juce::SpinLock stateLock;
    PluginSettings settings;
    std::atomic<bool> updateAvailable { false };
    std::shared_ptr<const juce::String> latestVersion = std::make_shared<const juce::String>();
    std::shared_ptr<const juce::String> updateUrl = std::make_shared<const juce::String>();

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState valueTreeState;

    std::atomic<bool> slotBActive { false };
    juce::ValueTree slotA, slotB;

    VeldmereEngine engine;

private:
    static const juce::StringArray& linkListenerIds();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeldmereProcessor)
};
