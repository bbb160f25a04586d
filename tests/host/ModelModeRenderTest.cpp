/*
 * Renders one fixed 48 kHz stereo test file through the host in every listed model mode, at
 * oversampling powers 0 to 2, in both float and double. Each output sample must be finite and not
 * denormal, and the output must carry signal. When the embedded tube and transformer models load,
 * each mode other than Standard is also rendered in mode 0 with the same settings. Its RMS
 * difference from that reference must exceed 1e-3. The modes array drives the parameterised suite,
 * and each name becomes a test suffix.
 */
#include "HostRunner.h"

#include "engine/models/ModelBank.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

// Every model mode through the bundle at each oversampling factor, in float and double: the
// output holds no NaN, infinity or denormal, and the neural modes sound unlike the static curves.
namespace
{
struct ModeCase
{
    const char* name;
    int modelMode;
};

// The order here differs from the numeric values. Mode 0, Standard, is the one used as the
// reference for the comparison.
const ModeCase modes[] = { { "Standard", 0 }, { "HybridMinus", 6 }, { "Hybrid", 1 }, { "HybridPlus", 5 },
                           { "Professional", 2 }, { "ProfessionalPlus", 3 }, { "Extreme", 4 } };

// A loud chord with a transient, then digital silence in which decaying states could turn denormal.
juce::AudioBuffer<float> testInput (double rate)
{
    // At 48000 Hz this gives 12000 samples of sound followed by 7200 of silence, 19200 in all.
    const int sound = (int) (0.25 * rate), silence = (int) (0.15 * rate);
    juce::AudioBuffer<float> b (2, sound + silence);
    b.clear();
    for (int i = 0; i < sound; ++i)
    {
        const double t = i / rate;
        const double chord = 0.35 * std::sin (juce::MathConstants<double>::twoPi * 110.0 * t)
                           + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 277.0 * t)
                           + 0.25 * std::sin (juce::MathConstants<double>::twoPi * 3150.0 * t);
        // The hit starts halfway through the sound and decays with a 4 ms time constant (192
        // samples at 48 kHz) from a peak of 0.9. The left channel adds it and the right subtracts
        // it.
        const double hit = i > sound / 2 ? 0.9 * std::exp (-(i - sound / 2) / (0.004 * rate)) : 0.0;
        b.setSample (0, i, (float) (chord + hit));
        b.setSample (1, i, (float) (0.8 * chord - hit));
    }
    return b;
}

struct Rendered
{
    juce::AudioBuffer<float> audio;
    juce::String log;
};

Rendered render (int modelMode, int power, bool useDouble)
{
    const auto in = scratchFile ("modes-in.wav");
    const auto out = scratchFile ("modes-out-" + juce::String (modelMode) + "-" + juce::String (power) + (useDouble ? "d" : "f") + ".wav");
    // The input is written only when it is missing, so every render shares the same file. Output
    // names carry the mode, the power and f or d, so separate runs do not overwrite each other.
    if (! in.existsAsFile())
        writeWav (in, testInput (48000.0), 48000.0, 32);

    juce::StringArray args { "render", in.getFullPathName(), out.getFullPathName(), "--block", "256",
                             "--set", "modelMode=" + juce::String (modelMode),
                             "--set", juce::String ("standardMode=") + (modelMode == 0 ? "1" : "0"),
                             "--set", "oversample=" + juce::String (power),
                             "--set", "tubeBypass=0", "--set", "transBypass=0",
                             "--set", "tubeDrive=80", "--set", "analogExpansion=60" };
    if (useDouble)
        args.add ("--double");
    const auto result = runHost (args);
    Rendered r;
    r.log = result.output;
    // After a failed run the audio stays empty, which the ASSERT_GT on the sample count then
    // reports together with the log.
    if (result.exitCode == 0)
        r.audio = readWav (out).audio;
    return r;
}

struct Damage
{
    int nonFinite = 0, denormal = 0;
};

Damage inspect (const juce::AudioBuffer<float>& audio)
{
    Damage d;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float x = audio.getSample (c, i);
            d.nonFinite += std::isfinite (x) ? 0 : 1;
            // Counts nonzero samples whose magnitude is below FLT_MIN, the smallest normal float.
            d.denormal += (x != 0.0f && std::abs (x) < FLT_MIN) ? 1 : 0;
        }
    return d;
}

// Reads channels 0 and 1 over the length of a, so both buffers must be stereo and b at least as
// long as a. The caller asserts equal lengths first.
float rmsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            sum += std::pow ((double) a.getSample (c, i) - b.getSample (c, i), 2.0);
    // The mean runs over both channels, hence 2·N samples.
    return (float) std::sqrt (sum / (2.0 * a.getNumSamples()));
}

class ModelModeRender : public ::testing::TestWithParam<ModeCase>
{
};
} // namespace

TEST_P (ModelModeRender, CleanOutputAtEveryFactorInFloatAndDouble)
{
    auto bank = std::make_unique<ModelBank>();
    bank->loadEmbeddedModels();
    // The comparison with the static curves runs only when all three embedded models report
    // loaded. Otherwise only the damage and level checks run.
    const bool modelsRun = bank->lstmTube32.loaded && bank->lstmTrans32.loaded && bank->tubeCurves.loaded;

    for (int power = 0; power <= 2; ++power)
        for (bool useDouble : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << GetParam().name << " power " << power << (useDouble ? " double" : " float"));
            const auto r = render (GetParam().modelMode, power, useDouble);
            ASSERT_GT (r.audio.getNumSamples(), 0) << r.log;
            const auto damage = inspect (r.audio);
            EXPECT_EQ (damage.nonFinite, 0);
            EXPECT_EQ (damage.denormal, 0);
            EXPECT_GT (r.audio.getRMSLevel (0, 0, r.audio.getNumSamples()), 0.01f);

            if (modelsRun && GetParam().modelMode != 0)
            {
                // The reference uses the same power and precision, so the only difference between
                // the two renders is the model mode.
                const auto standard = render (0, power, useDouble);
                ASSERT_EQ (standard.audio.getNumSamples(), r.audio.getNumSamples());
                EXPECT_GT (rmsDifference (standard.audio, r.audio), 1e-3f) << "sounds like the static curves";
            }
        }
}

// Names each instantiation after its mode, for example ModelModeRender/Modes.Extreme's variants.
INSTANTIATE_TEST_SUITE_P (Modes, ModelModeRender, ::testing::ValuesIn (modes),
                          [] (const auto& param) { return std::string (param.param.name); });
