/*
 * Checks LSTM models loaded from fixture JSON documents against a double-precision reference, for
 * hidden sizes 32, 64 and 96 and for each kernel set a parameterized suite supplies.
 * compareWithReference steps the model and the reference together and records the largest
 * difference and the spread of the reference's output. The other tests check that two channels
 * stepped as a pair equal two single steps exactly, that reading the weights backwards leaves
 * every state unchanged, how a one-input document and a short recurrent bias are read, and that
 * warming up gives the same state whatever came before.
 */
#include "engine/models/LstmModelSets.h"
#include "LstmReference.h"
#include "NeuralFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct Comparison
{
    // The largest absolute difference from the reference over all steps.
    double maxError = 0.0;
    // The range of the reference output; a wide range shows that a small error is not just a model
    // giving a constant.
    double outputSpread = 0.0;
};

// Runs the loaded model and the double reference side by side over a few thousand steps
// of a noisy sine with a drifting conditioning.
template <int H>
Comparison compareWithReference (LstmModel<H>& model, const nlohmann::json& doc, const neural::KernelSet& kernels,
                                 int steps = 6000)
{
    LstmReference reference (doc);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.2f, 0.2f);
    Comparison result;
    double minOut = 1e9, maxOut = -1e9;
    for (int n = 0; n < steps; ++n)
    {
        // The first input is a sine with noise; the second drifts between 0 and 1 with a period of
        // 2π / 0.0007 ≈ 8976 steps, longer than the 6000 run.
        const float in[2] { 0.9f * std::sin (0.013f * (float) n) + noise (rng), 0.5f + 0.5f * std::sin (0.0007f * (float) n) };
        const double expected = reference.step (in[0], in[1]);
        const double actual = model.forward (in, kernels);
        result.maxError = std::max (result.maxError, std::abs (actual - expected));
        minOut = std::min (minOut, expected);
        maxOut = std::max (maxOut, expected);
    }
    result.outputSpread = maxOut - minOut;
    return result;
}

template <int H>
void expectMatchesReference (const neural::KernelSet& kernels)
{
    const auto doc = fixtures::lstmDocument (H, 100 + H);
    auto set = std::make_unique<LstmTubeSet<H>>();
    // The document goes in the first argument with an empty object in the second, and the
    // comparison below runs models[1].
    loadLstm32Tube (*set, doc, nlohmann::json::object());
    ASSERT_TRUE (set->loaded);

    const auto cmp = compareWithReference (set->models[1], doc, kernels);
    SCOPED_TRACE (::testing::Message() << kernels.name << " H=" << H);
    EXPECT_GT (cmp.outputSpread, 0.1); // the model does respond to its input
    // 2e-5 is the tolerance for float models against the double reference.
    EXPECT_LT (cmp.maxError, 2e-5);
}

// Parameterized over pointers to kernel sets, so each test runs once per set.
class LstmKernelTest : public ::testing::TestWithParam<const neural::KernelSet*>
{
};
} // namespace

TEST_P (LstmKernelTest, MatchesDoublePrecisionReferenceForEverySize)
{
    expectMatchesReference<32> (*GetParam());
    expectMatchesReference<64> (*GetParam());
    expectMatchesReference<96> (*GetParam());
}

TEST_P (LstmKernelTest, OneInputDocumentIgnoresConditioning)
{
    const auto oneInput = fixtures::lstmDocument (32, 5, 0.8f, true, 1);
    auto set = std::make_unique<LstmTubeSet<32>>();
    loadLstm32Tube (*set, nlohmann::json::object(), oneInput);
    ASSERT_TRUE (set->loaded);
    // The reference reads only the document's single input column.
    const auto cmp = compareWithReference (set->models[0], oneInput, *GetParam());
    EXPECT_GT (cmp.outputSpread, 0.1);
    EXPECT_LT (cmp.maxError, 2e-5);
}

TEST_P (LstmKernelTest, ShorterRecurrentBiasCountsAsZero)
{
    auto doc = fixtures::lstmDocument (32, 9);
    // Drops every recurrent bias value from the 100th on; the reference reads the same shortened
    // document.
    auto shortBias = doc["lstm.bias_hh_l0"];
    shortBias.erase (shortBias.begin() + 100, shortBias.end());
    doc["lstm.bias_hh_l0"] = shortBias;

    auto set = std::make_unique<LstmTubeSet<32>>();
    loadLstm32Tube (*set, doc, nlohmann::json::object());
    ASSERT_TRUE (set->loaded);
    EXPECT_LT (compareWithReference (set->models[0], doc, *GetParam(), 2000).maxError, 2e-5);
}

namespace
{
template <int H>
void expectPairEqualsSingles (const neural::KernelSet& kernels)
{
    auto set = std::make_unique<LstmTubeSet<H>>();
    loadLstm32Tube (*set, fixtures::lstmDocument (H, 40 + H), nlohmann::json::object());
    ASSERT_TRUE (set->loaded);
    // A copy of the loaded set, so the single-step models start from the same weights and state as
    // the paired ones.
    auto singles = std::make_unique<LstmTubeSet<H>> (*set);

    for (int n = 0; n < 1500; ++n)
    {
        const float left[2] { 0.8f * std::sin (0.011f * (float) n), 0.3f };
        const float right[2] { 0.5f * std::sin (0.029f * (float) n + 1.0f), 0.9f };
        LstmModel<H>::forwardPair (set->models[0], set->models[1], left, right, kernels);
        const float a = singles->models[0].forward (left, kernels);
        const float b = singles->models[1].forward (right, kernels);
        // Exact equality: pairing may not change a single bit.
        ASSERT_EQ (set->models[0].getOutput(), a) << "H=" << H << " step " << n;
        ASSERT_EQ (set->models[1].getOutput(), b) << "H=" << H << " step " << n;
    }
}
} // namespace

// Two channels stepped together give exactly what each gives alone.
TEST_P (LstmKernelTest, PairedChannelsEqualSeparateSteps)
{
    expectPairEqualsSingles<32> (*GetParam());
    expectPairEqualsSingles<64> (*GetParam());
    expectPairEqualsSingles<96> (*GetParam());
}

namespace
{
// A step's state from weights read forwards and from the same weights read backwards, with the
// same start: the direction only changes which weights are still cached, never the sums.
template <int H>
void expectDirectionLeavesResults (const neural::KernelSet& kernels)
{
    // For H = 32 the weights hold (2 + 32) × 128 = 4352 values, scaled by 2 / √H.
    constexpr int inputs = 2, gates = 4 * H;
    std::mt19937 rng (H);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const auto randoms = [&] (int n, float scale) {
        std::vector<float> v ((size_t) n);
        for (auto& x : v)
            x = scale * uniform (rng);
        return v;
    };
    const auto weights = randoms ((inputs + H) * gates, 2.0f / std::sqrt ((float) H));
    const auto bias = randoms (gates, 0.5f);

    struct State
    {
        std::vector<float> h, c, g;
    };
    // The third vector is zeroed scratch for the gates; h and c start from random values.
    const State start { randoms (H, 0.9f), randoms (H, 2.0f), std::vector<float> ((size_t) gates) };
    // Index 0 reads the weights forwards and index 1 backwards, both from the same start.
    State single[2] { start, start }, pair[2][2] { { start, start }, { start, start } };
    for (int n = 0; n < 20; ++n)
    {
        const float x0[inputs] { 0.7f * std::sin (0.3f * (float) n), 0.4f }, x1[inputs] { -0.2f, 0.9f };
        for (int backwards = 0; backwards < 2; ++backwards)
        {
            auto& s = single[backwards];
            kernels.lstmStep (weights.data(), bias.data(), x0, inputs, s.h.data(), s.c.data(), s.g.data(), H, backwards != 0);
            auto& p = pair[backwards];
            kernels.lstmStepPair (weights.data(), bias.data(), x0, x1, inputs, p[0].h.data(), p[0].c.data(), p[1].h.data(),
                                  p[1].c.data(), p[0].g.data(), p[1].g.data(), H, backwards != 0);
        }
        SCOPED_TRACE (::testing::Message() << "H=" << H << " step " << n);
        // Compared exactly, so the two directions must add up every sum identically.
        ASSERT_EQ (single[0].h, single[1].h);
        ASSERT_EQ (single[0].c, single[1].c);
        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_EQ (pair[0][ch].h, pair[1][ch].h);
            ASSERT_EQ (pair[0][ch].c, pair[1][ch].c);
        }
    }
    EXPECT_NE (single[0].h, start.h); // the steps did move the state
}
} // namespace

TEST_P (LstmKernelTest, ReadingTheWeightsBackwardsGivesTheSameState)
{
    expectDirectionLeavesResults<32> (*GetParam());
    expectDirectionLeavesResults<64> (*GetParam());
    expectDirectionLeavesResults<96> (*GetParam());
}

// Instantiated over supportedKernels, so only the kernel sets that list gives are tested.
INSTANTIATE_TEST_SUITE_P (Kernels, LstmKernelTest, ::testing::ValuesIn (neural::supportedKernels()),
                          fixtures::kernelTestName);

TEST (LstmModel, WarmUpLeavesTheStateOfSilenceWhateverCameBefore)
{
    const auto doc = fixtures::lstmDocument (64, 11);
    auto set = std::make_unique<LstmTubeSet<64>>();
    loadLstm32Tube (*set, doc, nlohmann::json::object());
    ASSERT_TRUE (set->loaded);

    auto& fresh = set->models[0];
    auto& used = set->models[1];
    // Runs the second model through 300 steps of input so that its state differs from the
    // untouched first one.
    for (int n = 0; n < 300; ++n)
    {
        const float in[2] { std::sin (0.1f * n), 0.7f };
        used.forward (in);
    }
    warmUpLstm (fresh);
    warmUpLstm (used);
    EXPECT_EQ (fresh.getOutput(), used.getOutput());
    const float probe[2] { 0.25f, 0.3f };
    // After warm-up both must also agree on the next step, not only on their stored output.
    EXPECT_EQ (fresh.forward (probe), used.forward (probe));
}
