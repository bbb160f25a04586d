#pragma once

#include "HostOptions.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>

// One loaded instance of the plug-in, reached only through the VST3 interfaces as a DAW would.
class PluginSession
{
public:
    PluginSession (const juce::File& bundle, double sampleRate, int blockSize);

    juce::AudioPluginInstance& plugin() { return *instance; }

    // Applies ID=VALUE in the parameter's own units; throws HostError for unknown IDs or values
    // outside the parameter's range.
    void setParameter (const juce::String& id, float plainValue);
    // Sends a normalised value as a host's automation does, unrounded.
    void setNormalisedParameter (const juce::String& id, float normalisedValue);

    // The string ID a host-visible parameter was created with (the wrapper shows a numeric one).
    juce::String stringIdOf (juce::AudioProcessorParameter& parameter) const;

    // The names of the programs in the plug-in's program lists, read through its unit interface
    // as a validator does (a framework host lists programs only when there are several).
    juce::StringArray programListNames();

    bool setChannelLayout (int inputChannels, int outputChannels);
    juce::StringArray acceptedLayouts();

    void prepare (bool doublePrecision, bool offline);

private:
    juce::AudioProcessorParameter& hostedParameter (const juce::String& id) const;

    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    double rate;
    int block;
    std::map<juce::String, juce::AudioProcessorParameter*> byNumericId;
};
