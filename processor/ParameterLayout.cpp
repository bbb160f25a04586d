/*
 * Builds every host-visible parameter as an owned list through small factories that fix the ID
 * version, the 0.1 step of each float range and the text conversions. createParameterList appends
 * in one fixed sequence, so that sequence is the host's listing order and inserting a parameter
 * shifts all later ones. createParameterLayout moves the same list into the value-tree state's
 * layout. Stage bypass and link pairs come from addBypassAndLinkParameters, which builds both IDs
 * by appending to a prefix.
 */
#include "ParameterLayout.h"
#include "ParameterText.h"

namespace
{
using Float = juce::AudioParameterFloat;
using Bool = juce::AudioParameterBool;
using Choice = juce::AudioParameterChoice;
using FloatAttributes = juce::AudioParameterFloatAttributes;

// Every ID defaults to version 1; hystSubLPF is the only one created here with version 2.
juce::ParameterID id (const juce::String& name, int version = 1)
{
    return { name, version };
}

juce::NormalisableRange<float> range (float start, float end)
{
    // Linear range with a 0.1 interval and no skew, so values snap to tenths: -24..24 gives 481
    // values and 0..100 gives 1001.
    return { start, end, 0.1f };
}

// Takes plain function pointers, so only captureless functions such as those in ParameterText fit;
// both directions work on plain values, not normalised ones.
FloatAttributes withText (juce::String (*toText) (float, int), float (*fromText) (const juce::String&))
{
    return FloatAttributes().withStringFromValueFunction (toText).withValueFromStringFunction (fromText);
}

FloatAttributes percentText()    { return withText (ParameterText::percentValueText, ParameterText::plainValueFromText); }
FloatAttributes oneDecimalText() { return withText (ParameterText::oneDecimalValueText, ParameterText::plainValueFromText); }
// A label only, with no text functions, so the framework's own number formatting applies.
FloatAttributes unit (const char* label) { return FloatAttributes().withLabel (label); }

// Meta marks a parameter that switches others; every link flag here, bypassLinked included, is
// created with it.
juce::AudioParameterBoolAttributes meta()
{
    return juce::AudioParameterBoolAttributes().withMeta (true);
}

// Forwards the arguments to Param's constructor and hands ownership to the list, so the order of
// calls is the order of the list.
template <typename Param, typename... Args>
void add (ParameterList& list, Args&&... args)
{
    list.push_back (std::make_unique<Param> (std::forward<Args> (args)...));
}
} // namespace

// For prefix "trans" this appends transBypass and then transLink, both defaulting to off and named
// "Transformer Bypass" and "Transformer Link".
void addBypassAndLinkParameters (ParameterList& list, const juce::String& prefix, const juce::String& stageName)
{
    add<Bool> (list, id (prefix + "Bypass"), stageName + " Bypass", false);
    add<Bool> (list, id (prefix + "Link"), stageName + " Link", false, meta());
}

ParameterList createParameterList()
{
    ParameterList p;

    add<Float> (p, id ("inputTrim"), "Input Trim", range (-24.0f, 24.0f), 0.0f, unit ("dB"));
    add<Bool> (p, id ("invertPolarity"), "Polarity Invert", false);
    add<Float> (p, id ("tubeDrive"), "Tube Drive", range (0.0f, 100.0f), 50.0f, percentText());
    add<Float> (p, id ("transTolerance"), "Transformer Tolerance", range (0.0f, 100.0f), 50.0f, percentText());
    add<Float> (p, id ("analogExpansion"), "Analog Expansion", range (0.0f, 100.0f), 50.0f, percentText());
    add<Bool> (p, id ("analogExpansionMS"), "Expansion M/S", true);
    add<Float> (p, id ("hysteresis"), "Hysteresis", range (0.0f, 10.0f), 2.5f, oneDecimalText());
    add<Float> (p, id ("lpfResonance"), "LPF Resonance", range (0.0f, 100.0f), 50.0f, unit ("%"));
    add<Float> (p, id ("hpfResonance"), "HPF Resonance", range (0.0f, 100.0f), 50.0f, unit ("%"));
    add<Float> (p, id ("dryWet"), "Dry/Wet", range (0.0f, 100.0f), 100.0f, percentText());
    add<Float> (p, id ("hysteresisBloom"), "Hysteresis Bloom", range (0.0f, 10.0f), 0.0f, oneDecimalText());
    // A choice default is an index: 2 selects "4P".
    add<Choice> (p, id ("hystSubLPF", 2), "Hyst Sub LPF", juce::StringArray { "Off", "2P", "4P" }, 2);
    add<Bool> (p, id ("deltaMonitor"), "Delta Monitor", false);
    add<Float> (p, id ("outputTrim"), "Output Trim", range (-24.0f, 24.0f), 0.0f, unit ("dB"));
    add<Bool> (p, id ("unityMode"), "Unity Gain", false);
    add<Bool> (p, id ("lpfBypass"), "LPF Bypass", false);
    add<Bool> (p, id ("hpfBypass"), "HPF Bypass", false);
    add<Bool> (p, id ("hpfTight"), "HPF Tight", false);
    add<Bool> (p, id ("clipperPos"), "Clipper Position", false);
    add<Bool> (p, id ("transPattern"), "Trans Pattern", false);
    add<Bool> (p, id ("loudnessMatch"), "Loudness Match", false);
    add<Bool> (p, id ("compensateGain"), "Compensate Gain", false);
    add<Bool> (p, id ("standardMode"), "Standard Mode", false);
    // Stored as 0..100 but shown as dBFS through the clip-ceiling texts: 100 reads "0.0 dBFS" and
    // 50 reads "-6.0 dBFS".
    add<Float> (p, id ("analogClipCeil"), "Analog Clip Ceiling", range (0.0f, 100.0f), 100.0f,
                withText (ParameterText::clipCeilingValueText, ParameterText::clipCeilingValueFromText).withLabel (""));
    // The tube stage and the two shelves are the only stages that start bypassed.
    add<Bool> (p, id ("tubeBypass"), "Tube Bypass", true);
    add<Bool> (p, id ("tubeLink"), "Tube Link", false, meta());

    addBypassAndLinkParameters (p, "trans", "Transformer");
    addBypassAndLinkParameters (p, "expansion", "Expansion");
    addBypassAndLinkParameters (p, "clip", "Clipper");
    addBypassAndLinkParameters (p, "hysteresis", "Hysteresis");

    add<Bool> (p, id ("lowShelfBypass"), "Low Shelf Bypass", true);
    add<Bool> (p, id ("lowShelfLink"), "Low Shelf Link", false, meta());
    add<Bool> (p, id ("highShelfBypass"), "High Shelf Bypass", true);
    add<Bool> (p, id ("highShelfLink"), "High Shelf Link", false, meta());
    add<Bool> (p, id ("filterLink"), "HPF Link", false, meta());
    add<Bool> (p, id ("lpfLink"), "LPF Link", false, meta());
    add<Bool> (p, id ("bypass"), "Main Bypass", false);
    add<Bool> (p, id ("bypassLinked"), "Bypass Linked", false, meta());
    // Typed text also accepts "Cold" and "Hot" for 0 and 10, while the display always prints a
    // number.
    add<Float> (p, id ("analogClipChar"), "Analog Clip Character", range (0.0f, 10.0f), 0.0f,
                withText (ParameterText::oneDecimalValueText, ParameterText::clipCharacterValueFromText));
    // Index 1, so oversampling defaults to "2x".
    add<Choice> (p, id ("oversample"), "Oversampling", juce::StringArray { "1x", "2x", "4x" }, 1);
    add<Float> (p, id ("analogClipTone"), "Clip Drive", range (0.0f, 24.0f), 0.0f,
                withText (ParameterText::decibelValueText, ParameterText::plainValueFromText));
    add<Float> (p, id ("clipSymmetry"), "Clip Symmetry", range (0.0f, 100.0f), 50.0f, percentText());
    add<Bool> (p, id ("clipPostOutput"), "Clip Post Output", false);
    add<Choice> (p, id ("lpfScale"), "LPF Scale", juce::StringArray { "18.97kHz", "37.95kHz", "75.90kHz" }, 0);
    add<Float> (p, id ("amplitudeLfo"), "Amplitude LFO", range (0.0f, 10.0f), 1.0f, oneDecimalText());
    add<Float> (p, id ("lowShelfGain"), "Low Shelf", range (-6.0f, 6.0f), 0.0f, unit ("dB"));
    add<Float> (p, id ("highShelfGain"), "High Shelf", range (-6.0f, 6.0f), 0.0f, unit ("dB"));
    add<Bool> (p, id ("lowShelfPreTrans"), "Low Shelf Pre Trans", false);
    add<Bool> (p, id ("highShelfPreTrans"), "High Shelf Pre Trans", false);
    // Default index 6 is the last entry, "Hybrid-".
    add<Choice> (p, id ("modelMode"), "Model Mode",
                 juce::StringArray { "Standard", "Hybrid", "Professional", "Professional+", "Extreme", "Hybrid+", "Hybrid-" }, 6);

    return p;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    // The layout moves each unique_ptr out of the list, which leaves the local list holding only
    // empty pointers.
    auto list = createParameterList();
    return { list.begin(), list.end() };
}
