#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The one definition of every host-visible parameter: IDs, names, ranges, defaults and texts.
// The order of creation is the order in which the host lists them.
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The same parameters as a plain list, for tools that need their ranges without a processor.
ParameterList createParameterList();

// Appends prefix+"Bypass" and prefix+"Link" (the latter a meta parameter, as it switches others).
void addBypassAndLinkParameters (ParameterList& list, const juce::String& prefix, const juce::String& stageName);
