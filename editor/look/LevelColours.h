#pragma once

#include <juce_graphics/juce_graphics.h>

// The one map from a level to a colour: blue at -36 dB and below, turning late to yellow at
// -12 dB, red at -6 dB and a brighter red from 0 dB up. Every level display of the editor uses it.
juce::Colour levelToColour (float decibels);

// levelToColour of a 0..1 proportion that stands for -36..0 dB.
juce::Colour levelProportionToColour (float proportion);
