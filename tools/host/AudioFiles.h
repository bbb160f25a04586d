#pragma once

#include "HostOptions.h"

#include <juce_audio_formats/juce_audio_formats.h>

struct LoadedAudio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bitsPerSample = 32;
};

// Throws HostError with a one-line reason for anything that is not readable mono or stereo audio.
LoadedAudio readAudioFile (const juce::File& file);
void writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitsPerSample);

struct Levels
{
    float peakDb, rmsDb;
};
Levels measureLevels (const juce::AudioBuffer<float>& samples);
