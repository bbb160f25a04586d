#include "engine/models/ModelBank.h"
#include "SignalMeasurement.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// What a listener hears from the tube's recurrent models and networks: steady sines through the engine's own
// inference, their total harmonic distortion against the reference stage's at the same drive and
// level, as the model generator's harmonic report measured the reference (its "reference" column,
// simulated from the circuit). The models must stay within 3 dB of it wherever it is above
// -80 dB, never exceed it by more than 6 dB, and rise with the drive wherever it rises.
namespace
{
constexpr double rate = 96000.0; // the models' own rate (2x of 48 kHz)
constexpr int settle = 14400;    // as the report: 0.15 s, then 50 ms of whole cycles
constexpr int analysed = 4800;
constexpr int fade = 480;
constexpr double floorDb = -80.0;

double thdDb (const std::vector<double>& y, double frequency)
{
    const auto at = [&] (int k) { return measure::amplitudeAt (y, frequency * k, rate, (size_t) settle, (size_t) analysed); };
    double harmonics = 0.0;
    for (int k = 2; k <= 10; ++k)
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
} // namespace

TEST (HarmonicTracking, TubeModelsFollowTheReferenceAcrossDriveAndLevel)
{
    const auto file = juce::File (VELDMERE_SOURCE_DIR).getChildFile ("tools/modelgen/harmonics_full.json");
    const auto report = nlohmann::json::parse (file.loadFileAsString().toStdString(), nullptr, false);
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
