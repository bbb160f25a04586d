/*
 * Tests how a requested model mode, the standard-mode flag, offline rendering and the bounce
 * setting resolve into an effective mode and a model per stage, and how ModelModeTracker warms
 * models up when that mode changes. It also checks how the per-sample neural paths scale and keep
 * state, and that ModelBank runs every mode without heap allocation after prepare. Dispatch tests
 * set readiness flags only; path tests load seeded fixture documents.
 */
#include "engine/models/ModelModeDispatch.h"
#include "engine/models/ModelBank.h"
#include "engine/models/FilmDocumentLoader.h"
#include "engine/models/NeuralStagePaths.h"
#include "AllocationCounter.h"
#include "NeuralFixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using S = StageModel;

// Readiness flags only; the dispatch never runs a model.
std::unique_ptr<ModelBank> bankWith (bool everything)
{
    auto b = std::make_unique<ModelBank>();
    // All twelve family flags are set together, then the 32-unit flags are forced on, so even a
    // bank built with false always has its fallback models.
    for (bool* f : { &b->lstmTube32.loaded, &b->lstmTrans32.loaded, &b->lstmTube64.loaded, &b->lstmTrans64.loaded,
                     &b->lstmTube96.loaded, &b->lstmTrans96.loaded, &b->filmHybrid.tubeLoaded, &b->filmHybrid.transLoaded,
                     &b->filmHybridPlus.tubeLoaded, &b->filmHybridPlus.transLoaded, &b->filmHybridMinus.tubeLoaded,
                     &b->filmHybridMinus.transLoaded })
        *f = everything;
    b->lstmTube32.loaded = b->lstmTrans32.loaded = true;
    return b;
}
} // namespace

TEST (ModelModeDispatch, EachModeWithEverythingLoaded)
{
    const auto bank = bankWith (true);
    // Indexed by mode 0 to 6. Both stages resolve to the same model when every family is loaded.
    const S expected[] = { S::recurrent32, S::network10x16, S::recurrent32, S::recurrent64, S::recurrent96, S::network20x24, S::network10x8 };
    for (int mode = 0; mode <= 6; ++mode)
    {
        const auto m = effectiveModelMode (mode, false, false, 0, *bank);
        EXPECT_EQ (m.mode, mode);
        EXPECT_EQ (tubeModelFor (m, true, *bank), expected[mode]) << mode;
        EXPECT_EQ (transformerModelFor (m, true, *bank), expected[mode]) << mode;
        // The static flag sends an engaged tube to the static curves whatever the mode.
        EXPECT_EQ (tubeModelFor ({ mode, true }, true, *bank), S::staticCurves) << mode;
        // a stage that is not engaged never gets a network
        EXPECT_FALSE (isNetwork (tubeModelFor (m, false, *bank))) << mode;
    }
}

TEST (ModelModeDispatch, MissingFamiliesFallBackToThe32UnitModels)
{
    const auto bank = bankWith (false);
    for (int mode = 0; mode <= 6; ++mode)
    {
        const auto m = effectiveModelMode (mode, false, false, 0, *bank);
        // With only the 32-unit families ready, every mode falls back to recurrent32 on both
        // stages.
        EXPECT_EQ (tubeModelFor (m, true, *bank), S::recurrent32) << mode;
        EXPECT_EQ (transformerModelFor (m, true, *bank), S::recurrent32) << mode;
    }
    // the transformer falls back by its own flags
    bank->filmHybrid.tubeLoaded = true;
    const auto m = effectiveModelMode (1, false, false, 0, *bank);
    EXPECT_EQ (tubeModelFor (m, true, *bank), S::network10x16);
    EXPECT_EQ (transformerModelFor (m, true, *bank), S::recurrent32);
}

TEST (ModelModeDispatch, BounceQualityWhileRenderingOffline)
{
    struct Case
    {
        const char* name;
        int modelMode;
        bool standardMode, offline;
        int bounce;
        bool familyLoaded;
        int expectedMode;
        bool expectedStatic;
    };
    // The rows show the bounce setting applies only offline. Bounce 0 keeps the request, 1 to 6
    // map to modes 1, 5, 2, 3, 4 and 6, and an out-of-range value keeps the request. When the
    // target family is not loaded, the requested mode stays, as the Hybrid+ and Extreme rows show.
    const Case cases[] = {
        { "realtime ignores the setting", 4, false, false, 1, true, 4, false },
        { "match realtime", 4, true, true, 0, true, 4, true },
        { "bounce Hybrid", 0, true, true, 1, true, 1, false },
        { "bounce Hybrid+", 2, false, true, 2, true, 5, false },
        { "bounce Hybrid+ without its tube networks", 2, true, true, 2, false, 2, true },
        { "bounce Professional with standardMode on", 0, true, true, 3, true, 2, false },
        { "bounce Professional+", 6, false, true, 4, true, 3, false },
        { "bounce Extreme", 1, false, true, 5, true, 4, false },
        { "bounce Extreme without 96 units", 1, false, true, 5, false, 1, false },
        { "bounce Hybrid-", 3, false, true, 6, true, 6, false },
        { "out of range", 3, false, true, 7, true, 3, false },
    };
    for (const auto& c : cases)
    {
        const auto bank = bankWith (c.familyLoaded);
        const auto m = effectiveModelMode (c.modelMode, c.standardMode, c.offline, c.bounce, *bank);
        EXPECT_EQ (m.mode, c.expectedMode) << c.name;
        EXPECT_EQ (m.staticMode, c.expectedStatic) << c.name;
    }

    // Offline Professional with standardMode on: both stages run the 32-unit models.
    const auto bank = bankWith (true);
    // Bounce 3 maps to mode 2 and clears the static flag even with standardMode on, so both stages
    // land on the 32-unit models.
    const auto m = effectiveModelMode (0, true, true, 3, *bank);
    EXPECT_EQ (tubeModelFor (m, true, *bank), S::recurrent32);
    EXPECT_EQ (transformerModelFor (m, true, *bank), S::recurrent32);

    // Bounce Hybrid with only the tube's networks: the transformer runs 32 units.
    const auto partial = bankWith (false);
    partial->filmHybrid.tubeLoaded = true;
    const auto hybrid = effectiveModelMode (2, false, true, 1, *partial);
    EXPECT_EQ (hybrid.mode, 1);
    EXPECT_EQ (tubeModelFor (hybrid, true, *partial), S::network10x16);
    EXPECT_EQ (transformerModelFor (hybrid, true, *partial), S::recurrent32);
}

namespace
{
std::unique_ptr<ModelBank> loadedBank()
{
    auto bank = std::make_unique<ModelBank>();
    // The third argument is an empty object, so no filter or extra document takes part. The B
    // transformer document omits the norm and residual arguments.
    const auto doc32 = fixtures::lstmDocument (32, 1, 0.7943282f, true);
    loadLstm32Tube (bank->lstmTube32, doc32, nlohmann::json::object());
    loadLstm32Transformer (bank->lstmTrans32, fixtures::lstmDocument (32, 2, 1.0221350f, true),
                           fixtures::lstmDocument (32, 3, 1.3460643f), nlohmann::json::object());
    return bank;
}

float run (LstmModel<32>& m, int steps, float phase)
{
    float y = 0.0f;
    for (int n = 0; n < steps; ++n)
    {
        // Each step feeds a phase-shifted sine and a constant 0.4, so different phases drive
        // channels into different states. Only the last output is returned.
        const float in[2] { 0.5f * std::sin (0.05f * (float) n + phase), 0.4f };
        y = m.forward (in);
    }
    return y;
}
} // namespace

TEST (ModelModeTracker, WarmsUpOnEveryChangeOfTheEffectiveModeInItsContext)
{
    auto bank = loadedBank();
    ModelModeTracker tracker;
    auto& model = bank->lstmTube32.models[0];

    // A copy warmed up separately gives the exact output that every warm-up of this model must
    // reproduce.
    LstmModel<32> reference = model;
    warmUpLstm (reference);
    const float warmed = reference.getOutput();

    // The first call in a context always counts as a change and warms both channel models.
    EXPECT_TRUE (tracker.update (2, false, *bank)); // first realtime block
    EXPECT_EQ (model.getOutput(), warmed);
    EXPECT_EQ (bank->lstmTube32.models[1].getOutput(), warmed);

    run (model, 50, 0.0f);
    // The same mode in the same context returns false and leaves the state that run() produced.
    EXPECT_FALSE (tracker.update (2, false, *bank));
    EXPECT_NE (model.getOutput(), warmed);

    // Offline keeps its own last mode, so its first block warms up again even though the mode
    // number is unchanged.
    EXPECT_TRUE (tracker.update (2, true, *bank)); // first offline block: its own memory
    EXPECT_EQ (model.getOutput(), warmed);
    run (model, 50, 0.0f);
    // Realtime still remembers mode 2, so returning to it after the offline block triggers no
    // warm-up.
    EXPECT_FALSE (tracker.update (2, false, *bank)); // back to realtime in the same mode
    run (bank->lstmTube32.models[1], 30, 1.0f);
    // A new realtime mode resets both channels, including channel 1 that was just driven with
    // another phase.
    EXPECT_TRUE (tracker.update (4, false, *bank));
    EXPECT_EQ (model.getOutput(), warmed);
    EXPECT_EQ (bank->lstmTube32.models[1].getOutput(), warmed);
    // the next step starts from the same state on both channels
    const float probe[2] { 0.2f, 0.4f };
    // Equal outputs show the two channels share weights and were left in the same state by the
    // warm-up.
    EXPECT_EQ (model.forward (probe), bank->lstmTube32.models[1].forward (probe));
    EXPECT_EQ (tracker.lastModelModeRealtime, 4);
    EXPECT_EQ (tracker.lastModelModeOffline, 2);
}

TEST (NeuralStagePaths, RecurrentTubeScalesNormalisesAndAddsItsInput)
{
    auto bank = loadedBank();
    LstmModel<32> reference = bank->lstmTube32.models[1];
    const float x = 0.3f, refScale = 1.2589254f, drive = 0.7f;
    // The scale is the reference scale times the stage norm the fixture was built with.
    const float scale = refScale * 0.7943282f;

    float v = 0.0f;
    // The reference was copied from channel model 1 before the call, so both start from the same
    // state.
    const float y = neural_paths::tubeSample (*bank, S::recurrent32, 1, 0, x, refScale, drive, v);
    const float in[2] { x / scale, drive };
    EXPECT_FLOAT_EQ (v, x / scale);
    // The model sees x divided by the scale and the drive as its second input. Its output is
    // scaled back and the dry input is added, and v receives the normalised input.
    EXPECT_FLOAT_EQ (y, reference.forward (in) * scale + x);

    // Tiny magnitudes on either sign flush to zero. 2e-15 passes unchanged, so the threshold lies
    // between the two sizes.
    EXPECT_EQ (neural_paths::guard (3e-16f), 0.0f);
    EXPECT_EQ (neural_paths::guard (-3e-16f), 0.0f);
    EXPECT_EQ (neural_paths::guard (2e-15f), 2e-15f);
}

TEST (NeuralStagePaths, SwitchingPatternKeepsTheOtherPatternsState)
{
    auto uninterrupted = loadedBank();
    auto switched = loadedBank();
    const auto feed = [] (ModelBank& b, bool patternB, int from, int n) {
        float y = 0.0f;
        for (int t = from; t < from + n; ++t)
            y = neural_paths::transformerSample (b, S::recurrent32, 0, t, 0.4f * std::sin (0.03f * (float) t), 1.0f, 0.6f, patternB);
        return y;
    };
    // Pattern A gets identical inputs for t = 0 to 199 in both banks, with the switched bank
    // interrupted by 60 pattern B samples.
    feed (*uninterrupted, false, 0, 200);
    feed (*switched, false, 0, 100);
    feed (*switched, true, 100, 60);
    feed (*switched, false, 100, 100);
    // Exact equality shows running pattern B touched none of pattern A's state. B moved away from
    // zero only in the bank that ran it.
    EXPECT_EQ (switched->lstmTrans32.modelsA[0].getOutput(), uninterrupted->lstmTrans32.modelsA[0].getOutput());
    EXPECT_NE (switched->lstmTrans32.modelsB[0].getOutput(), 0.0f);
    EXPECT_EQ (uninterrupted->lstmTrans32.modelsB[0].getOutput(), 0.0f);
}

TEST (ModelBankStageModels, EveryModeRunsWithoutAllocatingAfterPrepare)
{
    auto bank = loadedBank();
    loadLstmFamily<96> ([] (const char* name) {
        // Name "t" gets seed 20 and both "a" and "b" get seed 21, so the 96-unit transformer's two
        // patterns share weights.
        return fixtures::lstmDocument (96, std::string (name) == "t" ? 20u : 21u, 1.0f, true);
    }, bank->lstmTube96, bank->lstmTrans96, "t", "a", "b");
    film::loadFilmTube (bank->filmHybridPlus, fixtures::filmDocument (20, 24, 22));
    film::loadFilmTransformer (bank->filmHybridPlus, fixtures::filmDocument (20, 24, 23), fixtures::filmDocument (20, 24, 24));
    ASSERT_TRUE (bank->lstmTrans96.loaded && bank->filmHybridPlus.transLoaded);
    // prepare(64) sizes the networks for 4 × 64 = 256 samples, exactly the block length run below.
    bank->prepare (64);

    std::vector<float> left (256), right (256);
    for (size_t n = 0; n < left.size(); ++n)
    {
        left[n] = 0.5f * std::sin (0.02f * (float) n);
        right[n] = 0.3f * std::sin (0.03f * (float) n);
    }
    const float* channels[2] { left.data(), right.data() };

    // Everything in this scope is counted, including the warm-up and reset on each mode change,
    // and the total must be zero.
    AllocationCounter::ScopedCount count;
    float energy = 0.0f;
    // Modes 4, 5, 2 and 0 cover the 96-unit models, the 20-layer network and the 32-unit models,
    // and each step is a change that forces a warm-up.
    for (int mode : { 4, 5, 2, 0 }) // each change warms up and resets
    {
        const auto choice = bank->chooseModels (mode, false, false, 0, true, true);
        bank->runTubeNetwork (channels, 2, 256, 1.0f, 0.5f);
        bank->runTransformerNetwork (channels, 2, 256, 1.0f, 0.5f, true);
        for (int n = 0; n < 256; ++n)
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = channels[ch][n];
                energy += std::abs (bank->tubeSample (choice, x, ch, n, 1.0f, 0.5f).y)
                        + std::abs (bank->transformerSample (choice, x, ch, n, 1.0f, 0.5f, true));
            }
    }
    EXPECT_EQ (count.allocations(), 0);
    // The summed magnitude guards against every path silently returning zero.
    EXPECT_GT (energy, 1.0f);
}

TEST (ModelBankStageModels, ChoiceFollowsModeFlagsAndEngagement)
{
    auto bank = bankWith (true);
    // The transformer is not engaged, so it gets no network even though its family is loaded.
    const auto hybridPlus = bank->chooseModels (5, false, false, 0, true, false);
    EXPECT_TRUE (hybridPlus.tubeNetwork);
    EXPECT_FALSE (hybridPlus.transformerNetwork);
    // Offline bounce 3 turns requested mode 5 into mode 2, which runs recurrent models, so there
    // is no tube network.
    const auto bounced = bank->chooseModels (5, true, true, 3, true, true);
    EXPECT_EQ (bounced.mode, 2);
    EXPECT_FALSE (bounced.staticMode);
    EXPECT_FALSE (bounced.tubeNetwork);
    // chooseModels feeds the bank's tracker, so the realtime call recorded 5 and the offline call
    // recorded 2.
    EXPECT_EQ (bank->modeTracker.lastModelModeRealtime, 5);
    EXPECT_EQ (bank->modeTracker.lastModelModeOffline, 2);
}
