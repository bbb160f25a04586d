/*
 * Fills EQResponseOverlay::Settings from the processor's parameters and engine state, mirroring
 * how the engine runs the filters. Switch parameters count as on above 0.5, and the shelf and
 * high-pass rate is the host rate times two to the active oversampling power.
 */
#include "EqCurveSettings.h"

#include "processor/VeldmereProcessor.h"

namespace
{
float parameter (VeldmereProcessor& p, const char* id)
{
    const auto* value = p.getValueTreeState().getRawParameterValue (id);
    // A missing parameter id reads as 0, which every switch treats as off.
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

bool isOn (VeldmereProcessor& p, const char* id) { return parameter (p, id) > 0.5f; }

int oversamplingPower (VeldmereProcessor& p)
{
    const int maxPower = p.engine.maxOversamplingPower.load (std::memory_order_relaxed);
    // In a non-realtime render with the bounce option set, the maximum power is used whatever the
    // knob says. Otherwise the knob is rounded and clamped to 0..max.
    if (p.settings.bounceAutoOS.load() && p.isNonRealtime())
        return maxPower;
    return juce::jlimit (0, maxPower, juce::roundToInt (parameter (p, "oversample")));
}
} // namespace

EQResponseOverlay::Settings currentEqCurveSettings (VeldmereProcessor& p)
{
    // Before the processor has a rate, 44.1 kHz is assumed.
    const auto hostRate = p.getSampleRate() > 0.0 ? p.getSampleRate() : 44100.0;
    const auto& specs = p.engine.filters.specs;
    // "HPF Tight" on selects the tube high-pass spec; off selects the transformer one.
    const auto& highPass = isOn (p, "hpfTight") ? specs.tubeHpf : specs.xfmrHpf;

    EQResponseOverlay::Settings s;
    s.lowShelfGain = parameter (p, "lowShelfGain");
    s.highShelfGain = parameter (p, "highShelfGain");
    s.lowShelfBypassed = isOn (p, "lowShelfBypass");
    s.highShelfBypassed = isOn (p, "highShelfBypass");
    s.lpfResonance = parameter (p, "lpfResonance");
    s.hpfResonance = parameter (p, "hpfResonance");
    s.lpfOn = ! isOn (p, "lpfBypass");
    s.lpfFrequency = (float) p.getLpfCutoff (hostRate);
    s.lpfQ = ChainFilters::mappedQ (s.lpfResonance, specs.tubeLpf.documentQ);
    s.hpfOn = ! isOn (p, "hpfBypass");
    s.hpfFrequency = highPass.cutoffHz;
    s.hpfQ = ChainFilters::mappedQ (s.hpfResonance, highPass.documentQ);
    // Example: host 48000 at power 2 gives 192000.
    s.filterRate = (float) (hostRate * (1 << oversamplingPower (p)));
    s.hostRate = (float) hostRate;
    return s;
}
