#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>
#include <utility>
#include <vector>

// A failure the tool reports as one line and a non-zero exit.
struct HostError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

struct HostOptions
{
    juce::String command;                        // "info", "render" or "snapshot"
    juce::File bundle;
    std::vector<std::pair<juce::String, float>> sets; // parameter ID and plain value
    double rate = 48000.0;
    int block = 512;
    bool doublePrecision = false;
    bool offline = false;
    bool demo = false;
    bool compareDry = false; // bypass every processing section and report the null depth against the input
    juce::File input, output;
    juce::File stateIn, stateOut; // render: a saved state loaded before, the state saved after
    juce::File preset;            // render: a .tspd preset applied after any saved state
    int scale = 100;              // snapshot: window size in percent (75..150)
    bool row2 = false;            // snapshot: second row of controls shown
    juce::String help;            // snapshot: help mode on, the mouse resting on the control with this help ID
    juce::String crop;            // snapshot: only this part: "eqResponse", "clipCharOverlay" or "helpBubble"
};

HostOptions parseHostOptions (const juce::StringArray& args);
juce::String hostUsage();
