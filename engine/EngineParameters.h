/*
 * Binds the engine to its parameters once. bind asks the AudioProcessorValueTreeState for the
 * atomic raw value behind each parameter ID and keeps that pointer, and the audio code then reads
 * through read or isOn. Every field starts null, so bind must run before any read. The tree must
 * outlive this struct, because the pointers point into its parameters.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The audio thread's view of the parameters: raw-value pointers taken once, so processing never
// looks a parameter up by ID. A switch reads 0 or 1, a choice its index.
struct EngineParameters
{
    using Value = const std::atomic<float>*;

    // Each field is set in bind from the parameter with the same ID, so adding a parameter needs a
    // field here and a line in bind.
    Value inputTrim {}, outputTrim {}, invertPolarity {}, tubeDrive {}, transTolerance {}, analogExpansion {},
        hysteresis {}, hysteresisBloom {}, dryWet {}, deltaMonitor {}, unityMode {}, lpfBypass {}, hpfBypass {},
        hpfTight {}, clipperPos {}, transPattern {}, loudnessMatch {}, compensateGain {}, standardMode {},
        analogClipCeil {}, analogClipChar {}, analogClipTone {}, clipSymmetry {}, clipPostOutput {}, oversample {},
        lpfScale {}, bypass {}, tubeBypass {}, transBypass {}, clipBypass {}, hysteresisBypass {}, lpfResonance {},
        hpfResonance {}, amplitudeLfo {}, lowShelfGain {}, highShelfGain {}, lowShelfBypass {}, highShelfBypass {},
        lowShelfPreTrans {}, highShelfPreTrans {}, analogExpansionMS {}, hystSubLPF {}, modelMode {};

    void bind (juce::AudioProcessorValueTreeState& tree)
    {
        // getRawParameterValue returns nullptr for an ID the tree does not hold, so a misspelt ID
        // leaves its field null.
        const auto get = [&tree] (const char* id) { return tree.getRawParameterValue (id); };
        inputTrim = get ("inputTrim");
        outputTrim = get ("outputTrim");
        invertPolarity = get ("invertPolarity");
        tubeDrive = get ("tubeDrive");
        transTolerance = get ("transTolerance");
        analogExpansion = get ("analogExpansion");
        hysteresis = get ("hysteresis");
        hysteresisBloom = get ("hysteresisBloom");
        dryWet = get ("dryWet");
        deltaMonitor = get ("deltaMonitor");
        unityMode = get ("unityMode");
        lpfBypass = get ("lpfBypass");
        hpfBypass = get ("hpfBypass");
        hpfTight = get ("hpfTight");
        clipperPos = get ("clipperPos");
        transPattern = get ("transPattern");
        loudnessMatch = get ("loudnessMatch");
        compensateGain = get ("compensateGain");
        standardMode = get ("standardMode");
        analogClipCeil = get ("analogClipCeil");
        analogClipChar = get ("analogClipChar");
        analogClipTone = get ("analogClipTone");
        clipSymmetry = get ("clipSymmetry");
        clipPostOutput = get ("clipPostOutput");
        oversample = get ("oversample");
        lpfScale = get ("lpfScale");
        bypass = get ("bypass");
        tubeBypass = get ("tubeBypass");
        transBypass = get ("transBypass");
        clipBypass = get ("clipBypass");
        hysteresisBypass = get ("hysteresisBypass");
        lpfResonance = get ("lpfResonance");
        hpfResonance = get ("hpfResonance");
        amplitudeLfo = get ("amplitudeLfo");
        lowShelfGain = get ("lowShelfGain");
        highShelfGain = get ("highShelfGain");
        lowShelfBypass = get ("lowShelfBypass");
        highShelfBypass = get ("highShelfBypass");
        lowShelfPreTrans = get ("lowShelfPreTrans");
        highShelfPreTrans = get ("highShelfPreTrans");
        analogExpansionMS = get ("analogExpansionMS");
        hystSubLPF = get ("hystSubLPF");
        modelMode = get ("modelMode");
    }

    // Relaxed order reads just this one value, with no ordering against other memory.
    static float read (Value v) { return v->load (std::memory_order_relaxed); }
    // Any value above 0.5 counts as on: a switch's 1 is on and its 0 is off. A choice at index 1
    // or higher also reads as on.
    static bool isOn (Value v) { return read (v) > 0.5f; }
};
