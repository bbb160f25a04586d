#pragma once

#include <juce_core/juce_core.h>

// Text conversions of the host-visible parameters. Each takes the plain (not normalised) value;
// the maximum text length the framework passes is ignored.
namespace ParameterText
{
juce::String percentValueText (float value, int maxLength = 0);
juce::String oneDecimalValueText (float value, int maxLength = 0);
juce::String decibelValueText (float value, int maxLength = 0);
juce::String clipCeilingValueText (float value, int maxLength = 0);

float plainValueFromText (const juce::String& text);
float clipCeilingValueFromText (const juce::String& text);
float clipCharacterValueFromText (const juce::String& text);
} // namespace ParameterText
