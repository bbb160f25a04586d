#pragma once

#include "FactoryPresets.h"
#include "PluginSettings.h"
#include "../engine/VeldmereEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The plug-in's audio processor: one per instance. It owns the parameter tree, the settings, the
// comparison slots and, as one inline member, the whole signal engine; hence the 32-byte alignment
// that the engine's vector-register data relies on.
class alignas (32) VeldmereProcessor : public juce::AudioProcessor,
                                       public juce::AudioProcessorValueTreeState::Listener
{
public:
    // Asks the version service compiled into the build.
    VeldmereProcessor();
    // Asks the version service at versionServiceBase (scheme and host; empty: no request).
    explicit VeldmereProcessor (const juce::String& versionServiceBase);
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
    // The one program carries the plug-in's name: hosts and validators expect a named program.
    const juce::String getProgramName (int) override { return getName(); }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Bypass links: the group bypass and the per-section link switches.
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void syncLinkedBypasses();

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }

    // Host state, settings and mute flags.
    static void removeLegacyStateEntries (juce::ValueTree& tree);
    void readMuteFlags (const juce::ValueTree& tree);
    void writeMuteFlags (juce::ValueTree& tree) const;

    // Preset files. The two choosers finish in onSavePresetChosen / onLoadPresetChosen, which may
    // run after the processor is gone: they only touch it while aliveFlag reads true.
    static juce::File getPresetFolder();
    // Tests only: the folder that stands for the user's application-data folder (an empty File
    // restores the real one). Linux tests redirect it through HOME; Windows takes it from the
    // shell, which a test cannot redirect.
    static void setApplicationDataFolderForTests (const juce::File& folder);
    void showSavePresetDialog();
    void showLoadPresetDialog();
    void loadPresetFile (const juce::File& file);
    std::unique_ptr<juce::XmlElement> createPresetXml();
    static void onSavePresetChosen (VeldmereProcessor* processor, const std::shared_ptr<std::atomic<bool>>& alive,
                                    const juce::XmlElement& xml, juce::File chosen);
    static void showSaveFailure (const juce::String& message);
    static void onLoadPresetChosen (VeldmereProcessor* processor, const std::shared_ptr<std::atomic<bool>>& alive,
                                    const juce::File& chosen);

    // The user default a new instance starts with, and the preset installed beside it.
    static juce::File getUserDefaultFile();
    void saveUserDefault();
    void loadUserDefault();
    void installVocalChainPreset();

    // Factory presets: every parameter to its default, then the listed (ID, plain value) pairs.
    void applyParameterPreset (const std::vector<std::pair<juce::String, float>>& values);

    // The editor's undo and redo: each parameter then reads exactly what the tree holds.
    bool undoParameterEdit();
    bool redoParameterEdit();

    // A/B comparison slots.
    void switchABSlot (bool makeBActive);
    void copySlotAToB();
    void copySlotBToA();

    // Low-pass corner for a sample rate under the current "LPF Scale" choice.
    double getLpfCutoff (double sampleRate) const { return engine.getLpfCutoff (sampleRate); }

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
    // Why the last preset save failed, in words for the user; empty after a save that worked.
    // Replaced whole by atomic exchange.
    std::shared_ptr<const juce::String> presetSaveError = std::make_shared<const juce::String>();
    // Held by the update thread while it publishes; the destructor takes it after clearing aliveFlag.
    std::shared_ptr<std::mutex> updatePublicationLock = std::make_shared<std::mutex>();

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState valueTreeState;

    std::atomic<bool> slotBActive { false };
    juce::ValueTree slotA, slotB;

    VeldmereEngine engine;

private:
    static const juce::StringArray& linkListenerIds();

    bool isSwitchOn (juce::StringRef parameterID) const;
    void setBypass (juce::StringRef parameterID, bool bypassed);

    // Swaps in a loaded tree with the link rules held off, then brings the links in line once.
    void replaceParameterState (const juce::ValueTree& newState);
    // What every loaded tree goes through before use: legacy entries out, values that are not
    // finite numbers dropped (those parameters take their defaults).
    static void cleanLoadedState (juce::ValueTree& state);
    bool changeParameterState (const std::function<bool()>& change);
    void matchParametersToState();
    void writeParameterValuesToState();
    void readSettings (const juce::ValueTree& tree);
    void writeSettings (juce::ValueTree& tree) const;
    void readPresetSettings (const juce::ValueTree& tree);
    void writePresetSettings (juce::ValueTree& tree) const;
    juce::ValueTree& activeSlot() { return slotBActive.load() ? slotB : slotA; }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VeldmereProcessor)
};
