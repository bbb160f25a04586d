#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A few seconds of program-like stereo material made in code, so the main job needs no input file:
// a chord, a level-stepped tone, a logarithmic sweep, drum-like transients and a quiet noise bed.
juce::AudioBuffer<float> makeDemoSignal (double sampleRate);
