#include "engine/models/ModelBank.h"
#include "SignalMeasurement.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// What a listener hears from the models: steady sines through the engine's own inference, their
// total harmonic distortion against the reference stage's at the same drive (or tolerance) and
// level, as the model generator's harmonic report measured the reference (its "reference" column,
// simulated from the circuit). The tube's models must stay within 3 dB of it wherever it is above
// -80 dB, never exceed it by more than 6 dB, and rise with the drive wherever it rises; every
// transformer model and curve keeps the last two (the floor) and is held to what it reaches of
// the first (below).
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
    std::vector<float> u ((size_t) length);
    for (int t = 0; t < length; ++t)
        u[(size_t) t] = (float) (amplitude * std::cos (2.0 * juce::MathConstants<double>::pi * frequency * t / rate));
    if (choice.transformerNetwork)
    {
        bank.resetFilmModels();
        const float* channels[1] { u.data() };
        bank.runTransformerNetwork (channels, 1, length, 1.0f, tolerance, patternB);
    }
    std::vector<double> y ((size_t) length);
    for (int t = 0; t < length; ++t)
        y[(size_t) t] = bank.transformerSample (choice, u[(size_t) t], 0, t, 1.0f, tolerance, patternB);
    return y;
}

nlohmann::json loadReport()
{
    const auto file = juce::File (VELDMERE_SOURCE_DIR).getChildFile ("tools/modelgen/harmonics_full.json");
    return nlohmann::json::parse (file.loadFileAsString().toStdString(), nullptr, false);
}

// One case of the report's grid with the model's distortion, and whether the reference rose from
// the previous position run in its row.
struct Judged
{
    double frequency, levelDb, position, model, ref;
    bool refRose;
    double previousModel;
};

// Walks a stage's grid at the given frequencies and at -20, -6 and 0 dBFS (or at every level of
// the report), at every positionStep-th position; run(f, level, p) gives the model's distortion,
// judge(Judged) checks it.
template <typename Run, typename Judge>
void walkReport (const nlohmann::json& stage, std::initializer_list<double> frequencies, Run run, Judge judge,
                 size_t positionStep = 2, bool everyLevel = false)
{
    const auto freqs = stage.at ("axes").at ("freq_hz").get<std::vector<double>>();
    const auto levels = stage.at ("axes").at ("level_dbfs").get<std::vector<double>>();
    const auto positions = stage.at ("axes").at ("position").get<std::vector<double>>();
    const auto& reference = stage.at ("reference").at ("thd");
    for (size_t fi = 0; fi < freqs.size(); ++fi)
    {
        if (std::find (frequencies.begin(), frequencies.end(), freqs[fi]) == frequencies.end())
            continue;
        for (size_t li = 0; li < levels.size(); ++li)
        {
            if (! everyLevel && levels[li] != -20.0 && levels[li] != -6.0 && levels[li] != 0.0)
                continue;
            double previousModel = 0.0, previousRef = 0.0;
            for (size_t pi = 0; pi < positions.size(); pi += positionStep)
            {
                const double ref = reference[fi][li][pi].get<double>();
                const double model = run (freqs[fi], levels[li], (float) positions[pi]);
                const bool refRose = pi > 0 && std::max (ref, floorDb) > std::max (previousRef, floorDb) + 0.5;
                judge (Judged { freqs[fi], levels[li], positions[pi], model, ref, refRose, previousModel });
                previousModel = model;
                previousRef = ref;
            }
        }
    }
}

std::unique_ptr<ModelBank> preparedBank()
{
    auto bank = std::make_unique<ModelBank>();
    bank->loadEmbeddedModels();
    bank->prepare (settle + analysed);
    return bank;
}

// A transformer mode of one pattern through the report's grid at 20, 100 and 300 Hz.
template <typename Judge>
void walkTransformerReport (const nlohmann::json& report, ModelBank& bank, int mode, bool patternB, Judge judge,
                            size_t positionStep = 2, bool everyLevel = false)
{
    walkReport (
        report.at (patternB ? "trans_B" : "trans_A"), { 20.0, 100.0, 300.0 },
        [&] (double f, double level, float tolerance)
        { return thdDb (transformerModelOutput (bank, mode, patternB, f, level, tolerance), f, false); },
        judge, positionStep, everyLevel);
}

::testing::Message describe (const char* name, const char* knob, const Judged& c)
{
    return ::testing::Message() << name << " at " << c.frequency << " Hz, " << c.levelDb << " dBFS, " << knob << " "
                                << c.position << ": model " << c.model << " dB, reference " << c.ref << " dB";
}

// Never more than 6 dB over the reference (both taken at least at the floor), and no fall of more
// than 1 dB where the reference rises.
void expectFloor (const Judged& c, const ::testing::Message& where)
{
    EXPECT_LE (std::max (c.model, floorDb) - std::max (c.ref, floorDb), 6.0) << where;
    if (c.refRose)
    {
        EXPECT_GE (std::max (c.model, floorDb), std::max (c.previousModel, floorDb) - 1.0) << where << " (falls with the knob)";
    }
}
} // namespace

TEST (HarmonicTracking, TubeModelsFollowTheReferenceAcrossDriveAndLevel)
{
    const auto report = loadReport();
    ASSERT_TRUE (report.is_object()) << "the generator's harmonic report is missing";
    const auto bank = preparedBank();

    struct Mode { int mode; const char* name; };
    for (const auto m : { Mode { 2, "LSTM 32" }, Mode { 3, "LSTM 64" }, Mode { 4, "LSTM 96" },
                          Mode { 6, "network 10x8" }, Mode { 1, "network 10x16" }, Mode { 5, "network 20x24" } })
        walkReport (
            report.at ("tube_R"), { 200.0, 1000.0 },
            [&] (double f, double level, float drive) { return thdDb (tubeModelOutput (*bank, m.mode, f, level, drive), f); },
            [&] (const Judged& c)
            {
                const auto where = describe (m.name, "drive", c);
                if (c.ref > floorDb)
                {
                    EXPECT_NEAR (c.model, c.ref, 3.0) << where;
                }
                expectFloor (c, where);
            });
}

// The transformer's recurrent models against the reference core (its flux, saturation and loop).
// They hold a static curve of the core rather than its loop, so they are checked on the floor
// (never more than 6 dB over the reference), within 6 dB of it wherever it is above -80 dB,
// within 2 dB on average, and rising with the tolerance at every step of the knob wherever the
// reference rises.
TEST (HarmonicTracking, TransformerRecurrentModelsFollowTheReferenceAcrossToleranceAndLevel)
{
    const auto report = loadReport();
    ASSERT_TRUE (report.is_object()) << "the generator's harmonic report is missing";
    const auto bank = preparedBank();

    struct Mode { int mode; const char* name; };
    for (const bool patternB : { false, true })
        for (const auto m : { Mode { 2, "LSTM 32" }, Mode { 3, "LSTM 64" }, Mode { 4, "LSTM 96" } })
        {
            const auto name = std::string (patternB ? "pattern B " : "pattern A ") + m.name;
            double missSum = 0.0;
            int counted = 0;
            walkTransformerReport (
                report, *bank, m.mode, patternB,
                [&] (const Judged& c)
                {
                    const auto where = describe (name.c_str(), "tolerance", c);
                    if (c.ref > floorDb)
                    {
                        EXPECT_NEAR (c.model, c.ref, 6.0) << where;
                        missSum += std::abs (c.model - c.ref);
                        ++counted;
                    }
                    expectFloor (c, where);
                },
                1); // every position: a fall is judged from one step of the knob to the next
            ASSERT_GT (counted, 0);
            EXPECT_LE (missSum / counted, 2.0) << name << ": mean distance from the reference";
        }
}

// The transformer's networks against the same reference. A network has no path from its output
// back into its input, so it holds the core's loop only as a function of the flux and the sample
// that a 21 ms (or 43 ms) window can form: the lowest notes' flux and the knee of saturation are
// where it departs most. Held, at every position and level of the report, to the floor (never more than
// 6 dB over the reference), within 8 dB of it on average where it is above -80 dB, and the lows
// saturating more with the tolerance: at 20 Hz and full scale at least 5 dB more distortion at
// the top of the knob than at the bottom (the reference: 33 to 44 dB more; the networks stay 9 to
// 32 dB under it at the top, where the core saturates deeply), and rising with the tolerance
// wherever the reference rises.
TEST (HarmonicTracking, TransformerNetworksSaturateWithTheToleranceAsTheCoreDoes)
{
    constexpr double maxMean = 8.0;
    const auto report = loadReport();
    ASSERT_TRUE (report.is_object()) << "the generator's harmonic report is missing";
    const auto bank = preparedBank();

    struct Mode { int mode; const char* name; };
    for (const bool patternB : { false, true })
        for (const auto m : { Mode { 6, "network 10x8" }, Mode { 1, "network 10x16" }, Mode { 5, "network 20x24" } })
        {
            const auto name = std::string (patternB ? "pattern B " : "pattern A ") + m.name;
            double missSum = 0.0, lowsAtBottom = 0.0, lowsAtTop = 0.0;
            int counted = 0;
            walkTransformerReport (
                report, *bank, m.mode, patternB,
                [&] (const Judged& c)
                {
                    const auto where = describe (name.c_str(), "tolerance", c);
                    expectFloor (c, where);
                    if (c.ref > floorDb)
                    {
                        missSum += std::abs (c.model - c.ref);
                        ++counted;
                    }
                    if (c.frequency == 20.0 && c.levelDb == 0.0 && (c.position == 0.0 || c.position == 1.0))
                        (c.position == 0.0 ? lowsAtBottom : lowsAtTop) = c.model;
                },
                1, true); // every position and level: a fall is judged from one step of the knob to the next, as the report does
            EXPECT_GE (lowsAtTop - lowsAtBottom, 5.0) << name << ": 20 Hz at full scale, tolerance 0 to 1";
            ASSERT_GT (counted, 0);
            EXPECT_LE (missSum / counted, maxMean) << name << ": mean distance from the reference";
        }
}

// The transformer's static curves (the "Standard" sound) against the same reference. A curve has
// no memory, so it distorts alike at every frequency, where the core's distortion falls steeply
// with frequency; the curves distort as the core does in the middle of the band, so that they
// never add what the core leaves clean. Held, at every frequency and position of the report, to
// the floor (never more than 6 dB over the reference, never falling where it rises), and at
// 1 kHz, wherever the reference is above -80 dB, to within 3 dB of it on average and 10 dB in
// every case (a curve's distortion grows at least as fast as the level, the core's more slowly
// near its knee, so at the top of the knob the quieter sines fall short).
TEST (HarmonicTracking, TransformerCurvesDistortAsTheCoreDoesInTheMiddleOfTheBand)
{
    constexpr int length = settle + analysed;
    const auto report = loadReport();
    ASSERT_TRUE (report.is_object()) << "the generator's harmonic report is missing";
    const auto bank = preparedBank();

    for (const bool patternB : { false, true })
    {
        const auto& set = bank->transformerCurves (patternB);
        ASSERT_TRUE (set.loaded);
        const auto name = std::string (patternB ? "pattern B" : "pattern A") + " curves";
        int countedAtTop = 0;
        double missAtTop = 0.0;
        walkReport (
            report.at (patternB ? "trans_B" : "trans_A"), { 20.0, 40.0, 100.0, 300.0, 1000.0 },
            [&] (double f, double level, float tolerance)
            {
                const double amplitude = std::pow (10.0, level / 20.0);
                const auto pair = set.choosePair (tolerance);
                std::vector<double> y ((size_t) length);
                for (int t = 0; t < length; ++t)
                    y[(size_t) t] = set.lookup ((float) (amplitude * std::cos (2.0 * juce::MathConstants<double>::pi * f * t / rate)), pair);
                return thdDb (y, f, false);
            },
            [&] (const Judged& c)
            {
                const auto where = describe (name.c_str(), "tolerance", c);
                expectFloor (c, where);
                if (c.frequency == 1000.0 && c.ref > floorDb)
                {
                    EXPECT_NEAR (c.model, c.ref, 10.0) << where;
                    missAtTop += std::abs (c.model - c.ref);
                    ++countedAtTop;
                }
            },
            1);
        ASSERT_GT (countedAtTop, 0) << name << ": the reference is audible at 1 kHz somewhere";
        EXPECT_LE (missAtTop / countedAtTop, 3.0) << name << ": mean distance from the reference at 1 kHz";
    }
}
