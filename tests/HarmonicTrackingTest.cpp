#include "engine/models/ModelBank.h"
#include "SignalMeasurement.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// What a listener hears from the models: steady sines through the engine's own inference, their
// total harmonic distortion against the reference stage's at the same drive (or tolerance) and
// level, as the model generator's harmonic report measured the reference (its "reference" column,
// simulated from the circuit). The tube's models must stay within 3 dB of it wherever it is above
// -80 dB, never exceed it by more than 6 dB, and rise with the drive wherever it rises; the
// transformer's recurrent models are held to what they reach (below).
namespace
{
constexpr double rate = 96000.0; // the models' own rate (2x of 48 kHz)
constexpr int settle = 14400;    // as the report: 0.15 s, then 50 ms of whole cycles
constexpr int analysed = 4800;
constexpr int fade = 480;
constexpr double floorDb = -80.0;

// The analysed 50 ms hold whole cycles of every frequency, as in the report; at 20 Hz that is one
// cycle, where a Hann window would leak the fundamental into the 2nd harmonic, so the
// transformer's sines are measured as the report measures them, without a window.
double wholeCycleAmplitude (const std::vector<double>& y, double frequency)
{
    double re = 0.0, im = 0.0;
    for (int n = 0; n < analysed; ++n)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * frequency * (settle + n) / rate;
        re += y[(size_t) (settle + n)] * std::cos (phase);
        im -= y[(size_t) (settle + n)] * std::sin (phase);
    }
    return 2.0 * std::sqrt (re * re + im * im) / analysed;
}

double thdDb (const std::vector<double>& y, double frequency, bool window = true)
{
    const auto at = [&] (int k)
    {
        return window ? measure::amplitudeAt (y, frequency * k, rate, (size_t) settle, (size_t) analysed)
                      : wholeCycleAmplitude (y, frequency * k);
    };
    double harmonics = 0.0;
    for (int k = 2; k <= 10 && frequency * k < rate / 2; ++k)
        harmonics += at (k) * at (k);
    const double fundamental = at (1);
    return 10.0 * std::log10 (std::max (harmonics, 1e-60) / (fundamental * fundamental));
}

// A network takes the whole sine in one block call, as the held-out clips do; a recurrent model
// runs sample by sample.
std::vector<double> tubeModelOutput (ModelBank& bank, int mode, double frequency, double levelDb, float position)
{
    constexpr int length = settle + analysed;
    bank.warmUpRecurrentModels();
    bank.resetFilmModels();
    const auto choice = bank.chooseModels (mode, false, false, 0, true, true);
    const double amplitude = std::pow (10.0, levelDb / 20.0);
    std::vector<float> u ((size_t) length);
    for (int t = 0; t < length; ++t)
    {
        const double ramp = t < fade ? 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * t / fade) : 1.0;
        u[(size_t) t] = (float) (ramp * amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t / rate));
    }
    if (choice.tubeNetwork)
    {
        const float* channels[1] { u.data() };
        bank.runTubeNetwork (channels, 1, length, 1.0f, position);
    }
    std::vector<double> y ((size_t) length);
    for (int t = 0; t < length; ++t)
        y[(size_t) t] = bank.tubeSample (choice, u[(size_t) t], 0, t, 1.0f, position).y;
    return y;
}

// As the report drives the transformer: a cosine, so that the flux starts at its steady state.
std::vector<double> transformerModelOutput (ModelBank& bank, int mode, bool patternB, double frequency, double levelDb,
                                            float tolerance)
{
    constexpr int length = settle + analysed;
    bank.warmUpRecurrentModels();
    const auto choice = bank.chooseModels (mode, false, false, 0, true, true);
    const double amplitude = std::pow (10.0, levelDb / 20.0);
    std::vector<double> y ((size_t) length);
    for (int t = 0; t < length; ++t)
    {
        const auto x = (float) (amplitude * std::cos (2.0 * juce::MathConstants<double>::pi * frequency * t / rate));
        y[(size_t) t] = bank.transformerSample (choice, x, 0, t, 1.0f, tolerance, patternB);
    }
    return y;
}

nlohmann::json loadReport()
{
    const auto file = juce::File (VELDMERE_SOURCE_DIR).getChildFile ("tools/modelgen/harmonics_full.json");
    return nlohmann::json::parse (file.loadFileAsString().toStdString(), nullptr, false);
}
} // namespace

TEST (HarmonicTracking, TubeModelsFollowTheReferenceAcrossDriveAndLevel)
{
    const auto report = loadReport();
    ASSERT_TRUE (report.is_object()) << "the generator's harmonic report is missing";
    const auto& tube = report.at ("tube_R");
    const auto freqs = tube.at ("axes").at ("freq_hz").get<std::vector<double>>();
    const auto levels = tube.at ("axes").at ("level_dbfs").get<std::vector<double>>();
    const auto positions = tube.at ("axes").at ("position").get<std::vector<double>>();
    const auto& reference = tube.at ("reference").at ("thd");

    auto bank = std::make_unique<ModelBank>();
    bank->loadEmbeddedModels();
    bank->prepare (settle + analysed);

    struct Mode { int mode; const char* name; };
    for (const auto m : { Mode { 2, "LSTM 32" }, Mode { 3, "LSTM 64" }, Mode { 4, "LSTM 96" },
                          Mode { 6, "network 10x8" }, Mode { 1, "network 10x16" }, Mode { 5, "network 20x24" } })
        for (size_t fi = 0; fi < freqs.size(); ++fi)
        {
            if (freqs[fi] != 200.0 && freqs[fi] != 1000.0)
                continue;
            for (size_t li = 0; li < levels.size(); ++li)
            {
                if (levels[li] != -20.0 && levels[li] != -6.0 && levels[li] != 0.0)
                    continue;
                double previousModel = 0.0, previousRef = 0.0;
                for (size_t pi = 0; pi < positions.size(); pi += 2)
                {
                    const double ref = reference[fi][li][pi].get<double>();
                    const double model = thdDb (tubeModelOutput (*bank, m.mode, freqs[fi], levels[li], (float) positions[pi]), freqs[fi]);
                    const auto where = ::testing::Message() << m.name << " at " << freqs[fi] << " Hz, " << levels[li]
                                                            << " dBFS, drive " << positions[pi] << ": model " << model
                                                            << " dB, reference " << ref << " dB";
                    if (ref > floorDb)
                    {
                        EXPECT_NEAR (model, ref, 3.0) << where;
                    }
                    EXPECT_LE (std::max (model, floorDb) - std::max (ref, floorDb), 6.0) << where;
                    if (pi > 0 && std::max (ref, floorDb) > std::max (previousRef, floorDb) + 0.5)
                    {
                        EXPECT_GE (std::max (model, floorDb), std::max (previousModel, floorDb) - 1.0) << where << " (falls with the drive)";
                    }
                    previousModel = model;
                    previousRef = ref;
                }
            }
        }
}

// The transformer's recurrent models against the reference core (its flux, saturation and loop).
// They hold a static curve of the core rather than its loop, so they are checked on the floor
// (never more than 6 dB over the reference), within 6 dB of it wherever it is above -80 dB and
// within 2 dB on average; the 64- and 96-unit models also rise with the tolerance wherever the
// reference rises (the 32-unit one dips by up to 5 dB at the knee of saturation).
TEST (HarmonicTracking, TransformerRecurrentModelsFollowTheReferenceAcrossToleranceAndLevel)
{
    const auto report = loadReport();
    ASSERT_TRUE (report.is_object()) << "the generator's harmonic report is missing";

    auto bank = std::make_unique<ModelBank>();
    bank->loadEmbeddedModels();
    bank->prepare (settle + analysed);

    struct Mode { int mode; const char* name; bool rises; };
    for (const bool patternB : { false, true })
    {
        const auto& stage = report.at (patternB ? "trans_B" : "trans_A");
        const auto freqs = stage.at ("axes").at ("freq_hz").get<std::vector<double>>();
        const auto levels = stage.at ("axes").at ("level_dbfs").get<std::vector<double>>();
        const auto positions = stage.at ("axes").at ("position").get<std::vector<double>>();
        const auto& reference = stage.at ("reference").at ("thd");
        for (const auto m : { Mode { 2, "LSTM 32", false }, Mode { 3, "LSTM 64", true }, Mode { 4, "LSTM 96", true } })
        {
            double missSum = 0.0;
            int counted = 0;
            for (size_t fi = 0; fi < freqs.size(); ++fi)
            {
                if (freqs[fi] != 20.0 && freqs[fi] != 100.0 && freqs[fi] != 300.0)
                    continue;
                for (size_t li = 0; li < levels.size(); ++li)
                {
                    if (levels[li] != -20.0 && levels[li] != -6.0 && levels[li] != 0.0)
                        continue;
                    double previousModel = 0.0, previousRef = 0.0;
                    for (size_t pi = 0; pi < positions.size(); pi += 2)
                    {
                        const double ref = reference[fi][li][pi].get<double>();
                        const auto y = transformerModelOutput (*bank, m.mode, patternB, freqs[fi], levels[li], (float) positions[pi]);
                        const double model = thdDb (y, freqs[fi], false);
                        const auto where = ::testing::Message() << "pattern " << (patternB ? "B " : "A ") << m.name << " at "
                                                                << freqs[fi] << " Hz, " << levels[li] << " dBFS, tolerance "
                                                                << positions[pi] << ": model " << model << " dB, reference " << ref << " dB";
                        if (ref > floorDb)
                        {
                            EXPECT_NEAR (model, ref, 6.0) << where;
                            missSum += std::abs (model - ref);
                            ++counted;
                        }
                        EXPECT_LE (std::max (model, floorDb) - std::max (ref, floorDb), 6.0) << where;
                        if (m.rises && pi > 0 && std::max (ref, floorDb) > std::max (previousRef, floorDb) + 0.5)
                        {
                            EXPECT_GE (std::max (model, floorDb), std::max (previousModel, floorDb) - 1.0) << where << " (falls with the tolerance)";
                        }
                        previousModel = model;
                        previousRef = ref;
                    }
                }
            }
            ASSERT_GT (counted, 0);
            EXPECT_LE (missSum / counted, 2.0) << "pattern " << (patternB ? "B " : "A ") << m.name << ": mean distance from the reference";
        }
    }
}
