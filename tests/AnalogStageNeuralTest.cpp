/*
 * Runs the real analog stage with every neural model family loaded from generated documents, in
 * each model mode 0 to 6. It checks that every mode renders finite, non-denormal and audible
 * output in both float and double, and that distinct modes sound distinct. It also checks that
 * switching modes allocates nothing and that stepping both channels together gives the same
 * samples as a per-channel model. loadedBank builds the shared bank once. NeuralStage copies that
 * bank into a rig stage, keeps the rig's identity curves, and points the stage's neural path at
 * the bank. render drives a fixed stereo signal with trailing silence through a fresh NeuralStage,
 * and expectClean and rmsDifference judge the result.
 */
#include "AllocationCounter.h"
#include "AnalogStageRig.h"
#include "NeuralFixtures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <map>
#include <memory>
#include <string>

// The analog stage driven by a model bank of generated documents (every family loaded), in
// every model mode: the neural paths inside the real stage, not a stand-in.
namespace
{
// Built once per process in a function-local static, whose initialisation C++ makes thread-safe,
// so every test reads the same loaded bank through a const reference.
const ModelBank& loadedBank()
{
    static const auto bank = [] {
        std::map<std::string, nlohmann::json> docs;
        // Each document takes the next seed, incremented before use. The eighteen documents (nine
        // LSTM, nine film) get seeds 501 to 518, so no two networks share weights.
        unsigned seed = 500;
        // Three hidden sizes per stage. The unsuffixed name is the 32-unit model, and for example
        // "model_trans_A_lstm_sd_64_json" is the 64-unit one for trans_A.
        for (const auto& [suffix, h] : { std::pair<std::string, int> { "", 32 }, { "_64", 64 }, { "_96", 96 } })
            for (const char* stage : { "tube_R", "trans_A", "trans_B" })
                docs[std::string ("model_") + stage + "_lstm_sd" + suffix + "_json"] = fixtures::lstmDocument (h, ++seed, 0.9f, true);
        // Layer count and width for each film suffix, three shapes per stage.
        struct Net { std::string suffix; int layers, width; };
        for (const auto& n : { Net { "", 10, 16 }, Net { "_plus", 20, 24 }, Net { "_10L8ch", 10, 8 } })
            for (const char* stage : { "tube_R", "trans_A", "trans_B" })
                docs[std::string ("film_") + stage + n.suffix + "_json"] = fixtures::filmDocument (n.layers, n.width, ++seed, 1.1f);
        auto b = std::make_unique<ModelBank>();
        // The bank asks for documents by name. A name not generated here gets an empty JSON object
        // instead of a failed lookup.
        b->loadEmbeddedModels ([&docs] (const char* name) {
            const auto it = docs.find (name);
            return it != docs.end() ? it->second : nlohmann::json::object();
        });
        return b;
    }();
    return *bank;
}

// A rig stage whose neural path runs the loaded bank instead of the rig's identity models.
struct NeuralStage : rig::Stage
{
    explicit NeuralStage (int factorPower, int mode) : rig::Stage (factorPower)
    {
        // Saved first because the whole-bank assignment below also replaces the static curve sets.
        // Restoring the identity curves keeps the static shaping neutral, so differences between
        // modes come from the networks.
        const auto identity = curves.tubeCurves;
        // Assigns the shared bank into the rig's curves member through its ModelBank base.
        static_cast<ModelBank&> (curves) = loadedBank();
        curves.tubeCurves = curves.transformerCurvesA = curves.transformerCurvesB = identity;
        // Replaces the rig's IdentityModels, which the rig constructor installed, with the bank
        // itself.
        stage->setNeuralModels (&curves);
        // 256 is the block size that render and the other tests pass to process.
        curves.prepare (256);
        // Only mode 0 sets standardMode. Modes 1 to 6 leave it at 0 and take the neural paths.
        p.modelMode = (float) mode;
        p.standardMode = mode == 0 ? 1.0f : 0.0f;
        // Drive and mid/side expansion are moved off their neutral values, so the networks'
        // outputs shape the result.
        p.tubeDrive = 70.0f;
        p.analogExpansion = 60.0f;
        p.analogExpansionMS = 1.0f;
    }
};

template <typename SampleType>
std::vector<std::vector<SampleType>> render (int power, int mode)
{
    NeuralStage s (power, mode);
    // Both lengths scale with the oversampling factor. At power 2 that is 12000 signal samples
    // followed by 6000 of silence, and expectClean also scans that silent tail for denormals.
    const int length = 3000 << power, silence = 1500 << power;
    std::vector<std::vector<SampleType>> x (2, std::vector<SampleType> ((size_t) (length + silence), 0));
    for (int n = 0; n < length; ++n)
    {
        // Left carries two tones and right a single tone with a phase offset, so the two channels
        // never match.
        x[0][(size_t) n] = (SampleType) (0.6 * std::sin (0.013 * n) + 0.2 * std::sin (0.21 * n));
        x[1][(size_t) n] = (SampleType) (0.5 * std::sin (0.017 * n + 1.0));
    }
    s.process (x, 256, 1.0f, 1.0f);
    return x;
}

template <typename SampleType>
void expectClean (const std::vector<std::vector<SampleType>>& y)
{
    // Counts non-finite samples and nonzero values below the type's smallest normal (denormals).
    // It then requires total energy above 1, so an all-zero output cannot pass.
    int nonFinite = 0, denormal = 0;
    double energy = 0.0;
    for (const auto& ch : y)
        for (auto v : ch)
        {
            nonFinite += std::isfinite (v) ? 0 : 1;
            denormal += (v != 0 && std::abs (v) < std::numeric_limits<SampleType>::min()) ? 1 : 0;
            energy += (double) v * (double) v;
        }
    EXPECT_EQ (nonFinite, 0);
    EXPECT_EQ (denormal, 0);
    EXPECT_GT (energy, 1.0);
}

template <typename SampleType>
double rmsDifference (const std::vector<std::vector<SampleType>>& a, const std::vector<std::vector<SampleType>>& b)
{
    double sum = 0.0;
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t n = 0; n < a[c].size(); ++n)
            sum += std::pow ((double) a[c][n] - (double) b[c][n], 2.0);
    // The RMS is taken over every sample of every channel. b is indexed with a's shape, so it must
    // be at least as large.
    return std::sqrt (sum / (double) (a.size() * a[0].size()));
}
} // namespace

TEST (AnalogStageNeural, EveryModeRendersCleanlyAndDifferently)
{
    for (int power = 0; power <= 2; ++power)
    {
        // outputs[mode] keeps each float render for the pairwise checks after the mode loop. They
        // require an RMS difference above 1e-3 along the chain 0-2, 2-3, 3-4, 2-6, 6-1, 1-5.
        std::vector<std::vector<std::vector<float>>> outputs;
        for (int mode = 0; mode <= 6; ++mode)
        {
            SCOPED_TRACE (::testing::Message() << "mode " << mode << " power " << power);
            outputs.push_back (render<float> (power, mode));
            expectClean (outputs.back());
            // The double render must match the float one within 1e-4 RMS, with the float output
            // widened to double for the comparison.
            const auto inDouble = render<double> (power, mode);
            expectClean (inDouble);
            // the models compute in float either way; the rest of the stage in double
            EXPECT_LT (rmsDifference (std::vector<std::vector<double>> (inDouble),
                                      std::vector<std::vector<double>> { { outputs.back()[0].begin(), outputs.back()[0].end() },
                                                                          { outputs.back()[1].begin(), outputs.back()[1].end() } }), 1e-4);
        }
        // Professional and Standard differ; so do the sizes of each family.
        for (auto [a, b] : { std::pair { 0, 2 }, { 2, 3 }, { 3, 4 }, { 2, 6 }, { 6, 1 }, { 1, 5 } })
            EXPECT_GT (rmsDifference (outputs[(size_t) a], outputs[(size_t) b]), 1e-3) << "modes " << a << " and " << b << " at power " << power;
    }
}

TEST (AnalogStageNeural, ModeChangesAllocateNothing)
{
    // Starts at 4x in mode 5 and warms up before counting, so that only mode switches are
    // measured.
    NeuralStage s (2, 5);
    std::vector<std::vector<float>> x (2, std::vector<float> (1024));
    for (size_t n = 0; n < x[0].size(); ++n)
        x[0][n] = x[1][n] = 0.4f * std::sin (0.02f * (float) n);
    s.process (x, 256, 1.0f, 1.0f); // first shelf and band designs allocate their coefficients

    // Counts heap allocations from here until count leaves scope.
    AllocationCounter::ScopedCount count;
    // Visits every neural mode 1 to 6 in a jumbled order, so each switch goes to a different
    // family or size.
    for (int mode : { 1, 6, 4, 3, 2, 5 })
    {
        s.p.modelMode = (float) mode;
        s.process (x, 256, 1.0f, 1.0f);
    }
    EXPECT_EQ (count.allocations(), 0);
}

namespace
{
// The bank's answers without the stereo stepping: every channel steps on its own.
struct ChannelByChannel : StageModels
{
    // Forwards each of the five overridden calls to the wrapped bank unchanged. Any other
    // StageModels member keeps the base class's version.
    explicit ChannelByChannel (ModelBank& b) : bank (b) {}
    // Held by reference, so the wrapped bank must outlive this object.
    ModelBank& bank;

    Choice chooseModels (int m, bool st, bool off, int bounce, bool te, bool xe) noexcept override { return bank.chooseModels (m, st, off, bounce, te, xe); }
    void runTubeNetwork (const float* const* c, int nc, int n, float r, float d) noexcept override { bank.runTubeNetwork (c, nc, n, r, d); }
    void runTransformerNetwork (const float* const* c, int nc, int n, float r, float t, bool b) noexcept override { bank.runTransformerNetwork (c, nc, n, r, t, b); }
    TubeOutput tubeSample (const Choice& c, float x, int ch, int n, float r, float d) noexcept override { return bank.tubeSample (c, x, ch, n, r, d); }
    float transformerSample (const Choice& c, float x, int ch, int n, float r, float t, bool b) noexcept override { return bank.transformerSample (c, x, ch, n, r, t, b); }
};
} // namespace

// Recurrent models step both channels together and a block's results are taken at once (the
// networks' too): the same samples as one model call per channel and sample.
TEST (AnalogStageNeural, SteppingBothChannelsTogetherChangesNothing)
{
    for (int mode : { 1, 2, 3, 4, 5, 6 })
        for (bool patternB : { false, true })
        {
            // Both stages copy the same loaded bank, so they start with identical weights.
            NeuralStage paired (1, mode), single (1, mode);
            // Wraps single's own bank copy, so only the calling pattern differs between the two
            // stages.
            ChannelByChannel separate (single.curves);
            single.stage->setNeuralModels (&separate);
            for (auto* s : { &paired, &single })
                s->p.transPattern = patternB ? 1.0f : 0.0f;

            std::vector<std::vector<double>> a (2, std::vector<double> (2000));
            for (size_t n = 0; n < a[0].size(); ++n)
            {
                a[0][n] = 0.7 * std::sin (0.01 * (double) n);
                a[1][n] = 0.4 * std::sin (0.023 * (double) n);
            }
            auto b = a;
            paired.process (a, 256, 1.0f, 1.0f);
            single.process (b, 256, 1.0f, 1.0f);
            // Exact equality, not a tolerance: the two calling patterns must produce identical
            // samples.
            EXPECT_EQ (a, b) << "mode " << mode << (patternB ? " pattern B" : " pattern A");
        }
}
