#pragma once

#include <juce_graphics/juce_graphics.h>

// Draws the CPU-load readout into a w x h area at the origin: the percentage, right-aligned in
// the level colour of the load, and a bar that grows from the bottom. load 1.0 means a block took
// as long as its audio lasts. The editor's CPU-load component calls this from its paint.
void paintCpuLoad (juce::Graphics&, float width, float height, float load);
