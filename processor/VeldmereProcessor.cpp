#include "VeldmereProcessor.h"
#include "MakerSite.h"
#include "ParameterLayout.h"
#include "UpdateCheck.h"
#include "../editor/VeldmereEditor.h"

VeldmereProcessor::VeldmereProcessor() : VeldmereProcessor (juce::String (makerSiteBase))
{
}

VeldmereProcessor::VeldmereProcessor (const juce::String& versionServiceBase)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      valueTreeState (*this, &undoManager, "Parameters", createParameterLayout()),
      engine (*this, valueTreeState, settings, aliveFlag)
{
    engine.bindParameters();

    for (const auto& id : linkListenerIds())
        valueTreeState.addParameterListener (id, this);

    // With the listener in place, so a loaded user default goes through the link sync.
    loadUserDefault();
    installVocalChainPreset();

    // Last, so the thread never meets a half-built processor. Never joined: it may outlive us.
    startUpdateCheck (this, aliveFlag, updatePublicationLock, versionServiceBase);
}

VeldmereProcessor::~VeldmereProcessor()
{
    // Anything that may outlive us (background thread, pending callbacks) checks this first.
    aliveFlag->exchange (false);
    {
        // An update publication that saw the flag still set finishes before anything is torn down.
        const std::lock_guard<std::mutex> waitForPublication (*updatePublicationLock);
    }

    for (const auto& id : linkListenerIds())
        valueTreeState.removeParameterListener (id, this);
}

const juce::StringArray& VeldmereProcessor::linkListenerIds()
{
    static const juce::StringArray ids { "bypassLinked", "tubeLink", "transLink", "expansionLink", "filterLink",
                                         "clipLink", "lpfLink", "lowShelfLink", "lowShelfBypass", "highShelfLink",
                                         "highShelfBypass", "hpfBypass", "lpfBypass" };
    return ids;
}

void VeldmereProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    engine.prepare (sampleRate, samplesPerBlock);
}

void VeldmereProcessor::releaseResources()
{
    engine.release();
}

void VeldmereProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    engine.processInSubBlocks (buffer);
}

void VeldmereProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    engine.processInSubBlocks (buffer);
}

double VeldmereProcessor::getTailLengthSeconds() const
{
    return engine.getTailLengthSeconds();
}

juce::AudioProcessorParameter* VeldmereProcessor::getBypassParameter() const
{
    return valueTreeState.getParameter ("bypass");
}

juce::AudioProcessorEditor* VeldmereProcessor::createEditor()
{
    return new VeldmereEditor (*this);
}

bool VeldmereProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainSet = [] (const juce::Array<juce::AudioChannelSet>& buses)
    { return buses.isEmpty() ? juce::AudioChannelSet() : buses.getReference (0); };
    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };

    const auto in = mainSet (layouts.inputBuses);
    const auto out = mainSet (layouts.outputBuses);
    if (! isMonoOrStereo (out) || ! isMonoOrStereo (in))
        return false;
    return ! (in == juce::AudioChannelSet::stereo() && out == juce::AudioChannelSet::mono());
}

// The wrapper's factory entry. C++17 aligned new honours the class's 32-byte alignment.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VeldmereProcessor();
}
