#pragma once

#include "../EngineParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// Hides the jumps of switch changes: the processed signal is muted for the block of a change and
// faded in over the next one; leaving bypass, preparation and an oversampling rebuild start longer
// sequences. Delta monitoring has a fade of its own.
class SwitchTransitions
{
public:
    // One bit per switch that changes the processed signal abruptly.
    static std::int32_t configurationWord (const EngineParameters& p);
    // Sections and filters that shape the delta signal.
    static std::int32_t deltaWord (const EngineParameters& p);

    static constexpr std::int32_t clipperBits = 0x4004; // clipBypass and clipPostOutput

    void prepare()
    {
        transitionBlocks = 3;
        switchConfig = -1;
        deltaConfig = 0;
        deltaFadeGain = 1.0f;
    }
    void startRebuild()
    {
        transitionBlocks = 4;
        switchConfig = -1;
    }
    void startLeavingBypass() { transitionBlocks = 1; }
    void forgetConfiguration() { switchConfig = -1; }

    // Compares the block's word with the previous one; returns true when the clipper's
    // anti-aliasing memories must be cleared.
    bool checkSwitches (std::int32_t word);

    // Mutes or fades in the processed signal while a transition runs.
    template <typename SampleType>
    void applyTransition (juce::AudioBuffer<SampleType>& buffer, int numChannels);

    // Starts a delta block: the gain of sample i is start + i x step.
    struct Ramp
    {
        float start, step;
    };
    Ramp beginDeltaBlock (std::int32_t word, int numSamples);

    int getTransitionBlocks() const noexcept { return transitionBlocks; }

private:
    int transitionBlocks = 0;
    std::int32_t switchConfig = -1;
    std::int32_t deltaConfig = -1;
    float deltaFadeGain = 1.0f;
};
