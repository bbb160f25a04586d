/*
 * Lists the factory presets as sparse parameter values and applies one of them. Every parameter
 * first returns to its default, then the listed values are set in plain units, the mute flags are
 * cleared, and the group bypass rules run once at the end. The link rules stay out while the
 * values change, since they would act on a half-applied preset.
 */
#include "FactoryPresets.h"
#include "VeldmereProcessor.h"

std::vector<FactoryPreset> getFactoryPresets()
{
    // Values are in each parameter's own units, so "tubeDrive" 25 is 25 and not 0.25. A shelf
    // bypass listed at 0 makes that preset play the shelf.
    return {
        { "Gentle Warmth",
          { { "tubeDrive", 25.0f }, { "transTolerance", 15.0f }, { "hysteresis", 1.5f }, { "hysteresisBloom", 1.0f },
            { "lowShelfGain", 1.5f }, { "lowShelfBypass", 0.0f } } },
        { "Saturated",
          { { "tubeDrive", 65.0f }, { "transTolerance", 50.0f }, { "analogClipTone", 6.0f }, { "analogClipChar", 3.0f },
            { "analogClipCeil", 80.0f }, { "hysteresis", 4.0f }, { "hysteresisBloom", 3.0f } } },
        { "Subtle Tube", { { "tubeDrive", 15.0f } } },
        { "Tape Machine",
          { { "tubeDrive", 20.0f }, { "hysteresis", 5.0f }, { "hysteresisBloom", 4.0f }, { "amplitudeLfo", 3.0f },
            { "lowShelfGain", 1.0f }, { "lowShelfBypass", 0.0f } } },
        { "Bus Glue",
          { { "tubeDrive", 10.0f }, { "transTolerance", 10.0f }, { "analogClipTone", 3.0f }, { "analogClipChar", 1.0f },
            { "analogClipCeil", 90.0f }, { "hysteresis", 1.0f }, { "lowShelfGain", 0.5f }, { "lowShelfBypass", 0.0f } } },
        { "Aggressive",
          { { "tubeDrive", 80.0f }, { "transTolerance", 70.0f }, { "analogClipTone", 12.0f }, { "analogClipChar", 5.0f },
            { "analogClipCeil", 70.0f }, { "clipSymmetry", 50.0f }, { "hysteresis", 6.0f }, { "hysteresisBloom", 5.0f },
            { "highShelfGain", -2.0f }, { "highShelfBypass", 0.0f } } },
        { "Vintage Warmth",
          { { "tubeDrive", 30.0f }, { "transTolerance", 20.0f }, { "analogClipTone", 2.0f }, { "analogClipChar", 2.0f },
            { "analogClipCeil", 85.0f }, { "lowShelfGain", 2.5f }, { "lowShelfBypass", 0.0f }, { "amplitudeLfo", 1.5f } } },
        { "Transformer Color", { { "transTolerance", 40.0f }, { "hysteresis", 3.0f }, { "hysteresisBloom", 2.0f } } },
        { "Clean Presence", { { "tubeDrive", 8.0f }, { "highShelfGain", 3.0f }, { "highShelfBypass", 0.0f } } },
        { "Thick & Dark",
          { { "tubeDrive", 45.0f }, { "transTolerance", 25.0f }, { "lowShelfGain", 3.0f }, { "lowShelfBypass", 0.0f },
            { "highShelfGain", -3.0f }, { "highShelfBypass", 0.0f }, { "amplitudeLfo", 2.0f } } },
        { "Transformer Drive",
          { { "transTolerance", 65.0f }, { "hysteresis", 4.5f }, { "hysteresisBloom", 3.5f }, { "lowShelfGain", 1.0f },
            { "lowShelfBypass", 0.0f } } },
        { "Iron Tone",
          { { "tubeDrive", 20.0f }, { "transTolerance", 55.0f }, { "transPattern", 1.0f }, { "hysteresis", 3.0f },
            { "hysteresisBloom", 2.0f }, { "highShelfGain", -1.5f }, { "highShelfBypass", 0.0f } } },
        { "Clipper Only",
          { { "analogClipTone", 8.0f }, { "analogClipChar", 4.0f }, { "analogClipCeil", 75.0f }, { "clipSymmetry", 30.0f } } },
    };
}

void VeldmereProcessor::applyParameterPreset (const std::vector<std::pair<juce::String, float>>& values)
{
    // Set first so parameterChanged ignores every change below; otherwise resetting "bypassLinked"
    // or a link would trigger bypasses partway through the preset.
    suppressLinkSync = true;
    // Without this reset, parameters the preset does not list would keep the previous preset's
    // values.
    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());

    // An unknown ID is skipped; convertTo0to1 maps the plain value into the normalised range the
    // host sees.
    for (const auto& [id, value] : values)
        if (auto* parameter = valueTreeState.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));

    for (auto* flag : { &settings.muteExpansion, &settings.muteLfo, &settings.muteHyst, &settings.muteBloom,
                        &settings.muteClipCh, &settings.muteClipSym })
        *flag = false;
    // Raised after changing the flags, as readMuteFlags also does.
    muteFlagsChanged = true;
    suppressLinkSync = false;
    // Runs only once suppression has ended: with "bypassLinked" on, each linked section is
    // bypassed here in one pass.
    syncLinkedBypasses();
}
