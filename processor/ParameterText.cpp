/*
 * Turns plain parameter values into one-decimal display text, sometimes with a unit, and back
 * again; the readers use getFloatValue, so text without a number reads as 0.
 */
#include "ParameterText.h"

namespace ParameterText
{
namespace
{
juce::String oneDecimal (float value)
{
    return juce::String (value, 1);
}
} // namespace

juce::String percentValueText (float value, int)
{
    return oneDecimal (value) + " %";
}

juce::String oneDecimalValueText (float value, int)
{
    return oneDecimal (value);
}

juce::String decibelValueText (float value, int)
{
    return oneDecimal (value) + " dB";
}

juce::String clipCeilingValueText (float value, int)
{
    // 0..100 spans -12..0 dBFS; values that would print as -0.0 read as the ceiling itself.
    const float d = value / 100.0f * 12.0f - 12.0f;
    // For a value of 99.7, d is -0.036, which would print as "-0.0"; any d above -0.05 reads "0.0
    // dBFS" instead.
    if (d > -0.05f)
        return "0.0 dBFS";
    return oneDecimal (d) + " dBFS";
}

float plainValueFromText (const juce::String& text)
{
    return text.getFloatValue();
}

float clipCeilingValueFromText (const juce::String& text)
{
    // Clamped before mapping back: "-6" gives 50, and "3" clamps to 0 dBFS and gives 100.
    const float d = juce::jlimit (-12.0f, 0.0f, text.trim().getFloatValue());
    return (d + 12.0f) / 12.0f * 100.0f;
}

float clipCharacterValueFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase ("Cold"))
        return 0.0f;
    if (trimmed.equalsIgnoreCase ("Hot"))
        return 10.0f;
    return trimmed.getFloatValue();
}
} // namespace ParameterText
