/*
 * Packs the switches into bit words and compares each block's word with the last one. A change
 * starts a transition that mutes one block and fades in the next, and it reports whether a clipper
 * bit changed. applyTransition uses up one count per block. beginDeltaBlock restarts the delta
 * fade from zero whenever the delta word changes.
 */
#include "SwitchTransitions.h"

namespace
{
std::int32_t bit (bool on, int position)
{
    return on ? (std::int32_t) 1 << position : 0;
}

bool above (EngineParameters::Value v) { return EngineParameters::read (v) > 0.5f; }
bool below (EngineParameters::Value v) { return EngineParameters::read (v) < 0.5f; }
} // namespace

std::int32_t SwitchTransitions::configurationWord (const EngineParameters& p)
{
    // The model mode is rounded and kept to three bits at positions 17..19; for example, 2.4 gives
    // 2. The filter bits are set while the filter is in use.
    const auto mode = (std::int32_t) (EngineParameters::read (p.modelMode) + 0.5f) & 7;
    return bit (above (p.tubeBypass), 0) | bit (above (p.transBypass), 1) | bit (above (p.clipBypass), 2)
         | bit (above (p.hysteresisBypass), 3) | bit (above (p.lowShelfBypass), 4) | bit (above (p.highShelfBypass), 5)
         | bit (below (p.lpfBypass), 6) | bit (below (p.hpfBypass), 7) | bit (above (p.hpfTight), 8)
         | bit (above (p.clipperPos), 9) | bit (above (p.transPattern), 10) | bit (above (p.standardMode), 11)
         | bit (above (p.analogExpansionMS), 12) | bit (above (p.clipPostOutput), 14)
         | bit (above (p.invertPolarity), 15) | bit (above (p.deltaMonitor), 16) | (mode << 17)
         | bit (above (p.lowShelfPreTrans), 20) | bit (above (p.highShelfPreTrans), 21);
}

std::int32_t SwitchTransitions::deltaWord (const EngineParameters& p)
{
    return (configurationWord (p) & 0x3f) | bit (below (p.hpfBypass), 6) | bit (below (p.lpfBypass), 7);
}

bool SwitchTransitions::checkSwitches (std::int32_t word)
{
    bool clearClipper = false;
    // The first word after prepare, rebuild or forgetConfiguration only becomes the baseline. A
    // change during a running transition starts nothing new.
    if (switchConfig != -1 && word != switchConfig && transitionBlocks == 0)
    {
        transitionBlocks = 2;
        clearClipper = ((word ^ switchConfig) & clipperBits) != 0;
    }
    switchConfig = word;
    return clearClipper;
}

template <typename SampleType>
void SwitchTransitions::applyTransition (juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    if (transitionBlocks < 1)
        return;

    const int k = transitionBlocks--;
    const int n = buffer.getNumSamples();
    if (k >= 2)
    {
        buffer.clear();
        return;
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
            data[i] *= (SampleType) ((float) (i + 1) / (float) n);
    }
}

SwitchTransitions::Ramp SwitchTransitions::beginDeltaBlock (std::int32_t word, int numSamples)
{
    if (word != deltaConfig)
        deltaFadeGain = 0.0f;
    deltaConfig = word;

    const float start = deltaFadeGain;
    // With start 0 and five samples the gains are 0, 0.25, 0.5, 0.75 and 1. Later blocks with the
    // same word start at 1 and stay flat.
    const float step = numSamples > 1 ? (1.0f - start) / (float) (numSamples - 1) : 0.0f;
    deltaFadeGain = 1.0f;
    return { start, step };
}

template void SwitchTransitions::applyTransition<float> (juce::AudioBuffer<float>&, int);
template void SwitchTransitions::applyTransition<double> (juce::AudioBuffer<double>&, int);
