// The group bypass: "bypassLinked" bypasses every linked section, and while it is on, linking a
// section bypasses it at once and linked filter and shelf bypasses cannot be switched off.
// Automation runs these rules on the audio thread: parameters are found by ID without building
// strings, so nothing here allocates.
#include "VeldmereProcessor.h"

namespace
{
struct LinkPair
{
    const char* link;
    const char* bypass;
};

// In the order the rules visit them. The hysteresis link belongs to no pair.
constexpr LinkPair linkPairs[] = {
    { "tubeLink", "tubeBypass" },           { "transLink", "transBypass" },
    { "expansionLink", "expansionBypass" }, { "clipLink", "clipBypass" },
    { "filterLink", "hpfBypass" },          { "lpfLink", "lpfBypass" },
    { "lowShelfLink", "lowShelfBypass" },   { "highShelfLink", "highShelfBypass" },
};

// Bypasses that snap back on while their link is on.
constexpr LinkPair snapBackPairs[] = {
    { "filterLink", "hpfBypass" },
    { "lpfLink", "lpfBypass" },
    { "lowShelfLink", "lowShelfBypass" },
    { "highShelfLink", "highShelfBypass" },
};

// Every listened link belongs to a pair; a table lookup keeps the audio thread free of allocation.
const char* bypassForLink (const juce::String& linkId)
{
    for (const auto& pair : linkPairs)
        if (linkId == pair.link)
            return pair.bypass;
    return nullptr;
}
} // namespace

bool VeldmereProcessor::isSwitchOn (juce::StringRef parameterID) const
{
    const auto* value = valueTreeState.getRawParameterValue (parameterID);
    return value != nullptr && value->load() > 0.5f;
}

void VeldmereProcessor::setBypass (juce::StringRef parameterID, bool bypassed)
{
    if (auto* parameter = valueTreeState.getParameter (parameterID))
        parameter->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
}

void VeldmereProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (suppressLinkSync.load())
        return;

    if (parameterID == "bypassLinked")
    {
        const bool bypassed = newValue > 0.5f;
        for (const auto& pair : linkPairs)
            if (isSwitchOn (pair.link))
                setBypass (pair.bypass, bypassed);
        return;
    }

    if (! isSwitchOn ("bypassLinked"))
        return;

    if (parameterID.endsWith ("Link"))
    {
        // A link switched off leaves its section as it is.
        if (const auto* bypass = bypassForLink (parameterID); bypass != nullptr && newValue > 0.5f)
            setBypass (bypass, true);
        return;
    }

    for (const auto& pair : snapBackPairs)
        if (parameterID == pair.bypass && isSwitchOn (pair.link) && newValue < 0.5f)
            setBypass (pair.bypass, true);
}

void VeldmereProcessor::syncLinkedBypasses()
{
    if (! isSwitchOn ("bypassLinked"))
        return;
    for (const auto& pair : linkPairs)
        if (isSwitchOn (pair.link))
            setBypass (pair.bypass, true);
}
