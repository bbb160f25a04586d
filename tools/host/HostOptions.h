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
    juce::String command;                        // "info", "render", "snapshot", "window" or "soak"
    juce::File bundle;
    std::vector<std::pair<juce::String, float>> sets; // parameter ID and plain value
    std::vector<std::pair<juce::String, float>> normalisedSets; // parameter ID and normalised value, as a host sends it
    double rate = 48000.0;
    int block = 512;
    bool doublePrecision = false;
    bool offline = false;
    bool demo = false;
    bool compareDry = false; // bypass every processing section and report the null depth against the input
    juce::File input, output;
    juce::File stateIn, stateOut; // render: a saved state loaded before, the state saved after; info: a state restored last
    juce::File preset;            // render: a .tspd preset applied after any saved state
    int scale = 100;              // snapshot: window size in percent (75..150)
    bool row2 = false;            // snapshot: second row of controls shown
    bool hoverPanels = false;     // snapshot: the dry/wet and clip-ceiling panels shown, as after a click
    juce::String help;            // snapshot: help mode on, the mouse resting on the control with this help ID
    juce::String crop;            // snapshot: only this part: "eqResponse", "clipCharOverlay" or "helpBubble"
    juce::String show;            // window: the panel or view opened by clicks before the grab
    double minutes = 30.0;        // soak: length of the run
};

HostOptions parseHostOptions (const juce::StringArray& args);
juce::String hostUsage();
