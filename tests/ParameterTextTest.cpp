/*
 * Table-driven checks of the ParameterText converters. Value-to-text gives one decimal plus a
 * unit. Text-to-value trims the text, clamps to the range and falls back on a default when no
 * number is found. The clip-ceiling pair maps 0..100 onto -12..0 dBFS and must round-trip within
 * half a step.
 */
#include "processor/ParameterText.h"

#include <gtest/gtest.h>

using namespace ParameterText;

namespace
{
const juce::String minus = "-";

// A converter pointer with its input and expected result, so one loop covers every converter that
// has this signature.
struct ToText
{
    juce::String (*convert) (float, int);
    float value;
    juce::String expected;
};

struct FromText
{
    float (*convert) (const juce::String&);
    juce::String text;
    float expected;
};
} // namespace

TEST (ParameterText, ValuesBecomeTextWithOneDecimalAndUnit)
{
    // On the clip ceiling, 100 is 0 dBFS, 50 is -6 and 0 is -12, so 99.6 lies about 0.048 dB below
    // full scale and must round to an unsigned 0.0.
    const ToText cases[] = {
        { clipCeilingValueText, 100.0f, "0.0 dBFS" },
        { clipCeilingValueText, 99.6f, "0.0 dBFS" }, // -0.048 dB must not show as -0.0
        { clipCeilingValueText, 99.5f, minus + "0.1 dBFS" },
        { clipCeilingValueText, 50.0f, minus + "6.0 dBFS" },
        { clipCeilingValueText, 0.0f, minus + "12.0 dBFS" },
        { percentValueText, 50.0f, "50.0 %" },
        { percentValueText, 0.0f, "0.0 %" },
        { percentValueText, 33.33f, "33.3 %" },
        { oneDecimalValueText, 10.0f, "10.0" },
        { oneDecimalValueText, 2.5f, "2.5" },
        { decibelValueText, 2.0f, "2.0 dB" },
        { decibelValueText, 24.0f, "24.0 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.convert (c.value, 0), c.expected) << "value " << c.value;
}

TEST (ParameterText, TextBecomesValues)
{
    // Clip character accepts the words cold and hot in any case with spaces around them and maps
    // them to the range ends. Any other word gives 0. A plain value with no number also gives 0.
    const FromText cases[] = {
        { clipCeilingValueFromText, minus + "6", 50.0f },
        { clipCeilingValueFromText, minus + "6 dBFS", 50.0f },
        { clipCeilingValueFromText, "  " + minus + "6.0 dBFS  ", 50.0f },
        { clipCeilingValueFromText, "+3", 100.0f },         // clamped to 0 dBFS
        { clipCeilingValueFromText, minus + "20", 0.0f },   // clamped to -12 dBFS
        { clipCeilingValueFromText, "junk", 100.0f },       // no number reads as 0 dBFS
        { clipCeilingValueFromText, "", 100.0f },
        { clipCharacterValueFromText, "  cold ", 0.0f },
        { clipCharacterValueFromText, "HOT", 10.0f },
        { clipCharacterValueFromText, "Hot", 10.0f },
        { clipCharacterValueFromText, "7.5", 7.5f },
        { clipCharacterValueFromText, "warm", 0.0f },
        { plainValueFromText, "75 %", 75.0f },
        { plainValueFromText, "2.0 dB", 2.0f },
        { plainValueFromText, minus + "3.5", -3.5f },
        { plainValueFromText, "abc", 0.0f },
        { plainValueFromText, "", 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.convert (c.text), c.expected) << "text '" << c.text << "'";
}

TEST (ParameterText, ClipCeilingTextRoundTripsAcrossTheRange)
{
    // Steps of 2.5 are exact in float, so the loop visits all 41 values from 0 to 100.
    for (float v = 0.0f; v <= 100.0f; v += 2.5f)
    {
        const float back = clipCeilingValueFromText (clipCeilingValueText (v, 0));
        // One decimal of a dB is 0.83 % of the range.
        EXPECT_NEAR (back, v, 0.5f) << clipCeilingValueText (v, 0);
    }
}
