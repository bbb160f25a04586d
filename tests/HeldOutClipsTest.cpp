#include "engine/models/ModelBank.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <fstream>
#include <memory>

// The embedded models run through the engine's own inference on the held-out clips that the
// model generator wrote under tests/data: the error-to-signal ratio of each model on each clip
// stays within what the generator reported for that document and position. This checks the
// documents and the inference together.
namespace
{
const char* const stages[] = { "tube_R", "trans_A", "trans_B" };

struct Family
{
    const char* kind; // as the generator's results name it
    const char* size;
    int modelMode;    // the mode that runs it
};
const Family families[] = { { "lstm", "32", 2 }, { "lstm", "64", 3 }, { "lstm", "96", 4 },
                            { "film", "10x8", 6 }, { "film", "10x16", 1 }, { "film", "20x24", 5 } };

nlohmann::json readJson (const juce::File& f)
{
    return nlohmann::json::parse (f.loadFileAsString().toStdString(), nullptr, false);
}

std::vector<float> readFloats (const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    std::vector<float> v (bytes.getSize() / sizeof (float));
    std::memcpy (v.data(), bytes.getData(), v.size() * sizeof (float));
    return v;
}

// The generator's figures for one document: per position and over its whole test set.
struct Reported
{
    double atPosition = -1.0, overall = -1.0;
};

Reported reported (const nlohmann::json& results, const std::string& stage, const Family& f, double position)
{
    char key[16];
    std::snprintf (key, sizeof key, "%.2f", position);
    for (const auto& row : results.at ("rows"))
        if (row.at ("stage") == stage && row.at ("model") == f.kind && row.at ("size") == f.size)
            return { row.at ("esr").value (key, -1.0), row.at ("esr_all").get<double>() };
    return {};
}

// The stage's neural output for one clip, from a fresh start (warm-up, cleared histories), as
// the analog stage forms it at refScale 1: residual, guard, and for the transformer its gain.
std::vector<double> engineOutput (ModelBank& bank, const std::string& stage, int mode, const float* u, int n, float position)
{
    const bool tube = stage == "tube_R";
    const bool patternB = stage == "trans_B";
    bank.warmUpRecurrentModels();
    bank.resetFilmModels();
    const auto choice = bank.chooseModels (mode, false, false, 0, true, true);
    const float* channels[1] { u };
    if (tube && choice.tubeNetwork)
        bank.runTubeNetwork (channels, 1, n, 1.0f, position);
    if (! tube && choice.transformerNetwork)
        bank.runTransformerNetwork (channels, 1, n, 1.0f, position, patternB);

    const float gain = tube ? 1.0f : interpolateCurveGain (bank.transformerCurves (patternB), bank.transformerGainTable (patternB), position);
    std::vector<double> y ((size_t) n);
    for (int t = 0; t < n; ++t)
        y[(size_t) t] = tube ? bank.tubeSample (choice, u[t], 0, t, 1.0f, position).y
                             : bank.transformerSample (choice, u[t], 0, t, 1.0f, position, patternB) * gain;
    return y;
}
} // namespace

TEST (HeldOutClips, EmbeddedModelsReproduceTheReferenceWithinTheReportedError)
{
    const juce::File data (VELDMERE_TEST_DATA_DIR);
    const auto resultsFile = juce::File (VELDMERE_SOURCE_DIR).getChildFile ("tools/modelgen/results_full.json");
    if (! data.getChildFile ("tube_R_clips.json").existsAsFile() && ! resultsFile.existsAsFile())
        GTEST_SKIP() << "the model generator has not written its clips and figures yet";

    const auto results = readJson (resultsFile);
    ASSERT_TRUE (results.is_object()) << "the generator's figures are missing";

    auto bank = std::make_unique<ModelBank>();
    bank->loadEmbeddedModels();

    for (const std::string stage : stages)
    {
        const auto header = readJson (data.getChildFile (stage + "_clips.json"));
        ASSERT_TRUE (header.is_object()) << stage;
        const auto samples = readFloats (data.getChildFile (header.at ("data").get<std::string>()));
        const int n = header.at ("samples").get<int>();
        bank->prepare ((n + 3) / 4); // networks take a whole clip in one block call

        for (const auto& family : families)
            for (const auto& clip : header.at ("clips"))
            {
                const auto position = clip.at ("position").get<double>();
                const auto* u = samples.data() + clip.at ("input_offset").get<size_t>();
                const auto* ref = samples.data() + clip.at ("output_offset").get<size_t>();
                ASSERT_LE (clip.at ("output_offset").get<size_t>() + (size_t) n, samples.size());

                const auto y = engineOutput (*bank, stage, family.modelMode, u, n, (float) position);
                double error = 0.0, signal = 0.0;
                for (int t = 0; t < n; ++t)
                {
                    error += std::pow (y[(size_t) t] - ref[t], 2.0);
                    signal += std::pow ((double) ref[t] - u[t], 2.0);
                }
                const double esr = error / std::max (signal, 1e-30);
                const auto figures = reported (results, stage, family, position);
                ASSERT_GE (figures.atPosition, 0.0) << stage << " " << family.kind << family.size << " not reported";

                // The generator measured each document on these very clips with its own
                // single-precision reading of the documents; the engine's figure may differ from
                // it only by rounding and by its activations (within 4e-7 of tanh and the
                // sigmoid). Each build of the kernels sums in its own order, and the recurrent
                // models' leaky integrators (the tube's corners down to 5.47 Hz) carry those
                // differences over thousands of steps: the tube's figures at a quarter of the drive
                // lie 0.01 % (baseline), 0.09 % (AVX-512) and 0.19 % (AVX2) above the generator's.
                const double bound = figures.atPosition * 1.003 + 1e-6;
                EXPECT_LE (esr, bound) << stage << " " << family.kind << " " << family.size << " at " << position
                                       << ": reported " << figures.atPosition << " here, " << figures.overall << " overall";
            }
    }
}
