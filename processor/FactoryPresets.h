#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// A named set of parameter values (parameter ID, plain value in the parameter's own units);
// every parameter it does not list takes its default.
struct FactoryPreset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;
};

// The thirteen factory presets, in the order the editor numbers them; built anew on each call.
std::vector<FactoryPreset> getFactoryPresets();
