/*
 * Tests that ModelBank loads each model family through a name-to-JSON document source, sets a
 * readiness flag per family, sizes its networks on prepare, and lets copies share weights while
 * keeping their own state. Seeded fixture documents are generated once and served by name. Each
 * test swaps chosen names for other text, such as an empty string, a truncated document or one
 * with too few keys, and checks which flags drop.
 */
#include "engine/models/FilmDocumentLoader.h"
#include "engine/models/ModelBank.h"
#include "NeuralFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The documents of every family as the module would embed them, made once.
const std::map<std::string, std::string>& fixtureResources()
{
    // An immediately invoked lambda fills a function-local static, so generation runs on the first
    // call only and every later call returns the same map.
    static const auto resources = [] {
        std::map<std::string, std::string> r;
        // Each document gets the next seed. The nine recurrent documents use 101 to 109, the
        // fallback 110 and the nine network documents 111 to 119, so no two share weights.
        unsigned seed = 100;
        const auto add = [&] (const std::string& name, const nlohmann::json& doc) { r[name] = doc.dump(); };
        for (const auto& [suffix, h] : { std::pair<std::string, int> { "", 32 }, { "_64", 64 }, { "_96", 96 } })
        {
            add ("model_tube_R_lstm_sd" + suffix + "_json", fixtures::lstmDocument (h, ++seed, 0.7943282f, true));
            add ("model_trans_A_lstm_sd" + suffix + "_json", fixtures::lstmDocument (h, ++seed, 1.0221350f, true));
            add ("model_trans_B_lstm_sd" + suffix + "_json", fixtures::lstmDocument (h, ++seed, 1.3460643f, true));
        }
        // The fallback's metadata is overwritten with shape keys only, so it carries no norm or
        // residual entry for the loader to read.
        auto fallback = fixtures::lstmDocument (32, ++seed, 1.0f, false, 1);
        fallback["__metadata__"] = { { "input_size", 1 }, { "hidden_size", 32 }, { "num_layers", 1 }, { "architecture", "LSTM" } };
        add ("default_model_json", fallback);
        struct Net { std::string suffix; int layers, width; };
        for (const auto& n : { Net { "", 10, 16 }, Net { "_plus", 20, 24 }, Net { "_10L8ch", 10, 8 } })
        {
            add ("film_tube_R" + n.suffix + "_json", fixtures::filmDocument (n.layers, n.width, ++seed, 0.7943282f));
            add ("film_trans_A" + n.suffix + "_json", fixtures::filmDocument (n.layers, n.width, ++seed, 1.0221350f));
            add ("film_trans_B" + n.suffix + "_json", fixtures::filmDocument (n.layers, n.width, ++seed, 1.3460643f));
        }
        r["filter_coefficients_json"] = R"({"xfmr_hpf": {"type": "HPF", "fc": 5.0, "Q": 1.25}})";
        // Two five-entry curves at gain_norm 0 and 1 are enough for all three stages, which share
        // the same document.
        nlohmann::json curves { { "table_size", 5 }, { "curves", nlohmann::json::array() } };
        for (float g : { 0.0f, 1.0f })
            curves["curves"].push_back ({ { "gain_norm", g }, { "curve", { -0.9, -0.5, 0.0, 0.5, 0.9 } } });
        for (const char* stage : { "tube_R", "trans_A", "trans_B" })
            add (std::string ("static_curves_") + stage + "_json", curves);
        r["expansion_diff_hardware_json"] = R"({"diff_curve": [0.01, -0.02], "norm_factor_R": 0.7251815795898438})";
        return r;
    }();
    return resources;
}

DocumentSource sourceWith (std::map<std::string, std::string> replaced)
{
    // The map is captured by value, so the returned source outlives the caller's argument.
    // Replaced names win, and a name absent from both maps yields an empty JSON object.
    return [replaced] (const char* name) {
        const auto it = replaced.find (name);
        if (it != replaced.end())
            return parseJsonBytes (it->second.data(), it->second.size());
        const auto& all = fixtureResources();
        const auto found = all.find (name);
        return found == all.end() ? nlohmann::json::object() : parseJsonBytes (found->second.data(), found->second.size());
    };
}

// tube 32, trans 32, tube 64, trans 64, tube 96, trans 96, then tube and transformer of
// the Hybrid, Hybrid+ and Hybrid- networks
using Flags = std::array<bool, 12>;

Flags flagsOf (const ModelBank& b)
{
    // The order must match the Flags comment above, because the expected arrays in the tests are
    // written in that order.
    return { b.lstmTube32.loaded, b.lstmTrans32.loaded, b.lstmTube64.loaded, b.lstmTrans64.loaded,
             b.lstmTube96.loaded, b.lstmTrans96.loaded, b.filmHybrid.tubeLoaded, b.filmHybrid.transLoaded,
             b.filmHybridPlus.tubeLoaded, b.filmHybridPlus.transLoaded, b.filmHybridMinus.tubeLoaded,
             b.filmHybridMinus.transLoaded };
}
} // namespace

TEST (ModelBank, LoadsEveryFamilyOrFallsBackAsDocumented)
{
    constexpr bool Y = true, N = false;
    struct Case
    {
        const char* name;
        std::map<std::string, std::string> replaced;
        Flags expected;
    };
    // Only the named family drops in each row. An unreadable 32-unit tube still loads through
    // default_model_json, so that flag drops only when both documents are blank. A missing B
    // document alone clears the 64-unit transformer flag.
    const Case cases[] = {
        { "all documents", {}, { Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y } },
        { "Hybrid transformer A missing", { { "film_trans_A_json", "" } }, { Y, Y, Y, Y, Y, Y, Y, N, Y, Y, Y, Y } },
        { "Hybrid+ tube of two bytes", { { "film_tube_R_plus_json", "{}" } }, { Y, Y, Y, Y, Y, Y, Y, Y, N, Y, Y, Y } },
        { "Hybrid- B not JSON", { { "film_trans_B_10L8ch_json", "{\"conv0.weight\": [" } }, { Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, N } },
        { "64-unit B missing", { { "model_trans_B_lstm_sd_64_json", "" } }, { Y, Y, Y, N, Y, Y, Y, Y, Y, Y, Y, Y } },
        { "96-unit tube without output bias", { { "model_tube_R_lstm_sd_96_json", R"({"lstm.weight_ih_l0": [[1, 2]]})" } }, { Y, Y, Y, Y, N, Y, Y, Y, Y, Y, Y, Y } },
        { "32-unit tube and default missing", { { "model_tube_R_lstm_sd_json", "" }, { "default_model_json", "" } }, { N, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y, Y } },
        { "nothing at all", { { "*", "" } }, { N, N, N, N, N, N, N, N, N, N, N, N } },
    };
    for (const auto& c : cases)
    {
        auto replaced = c.replaced;
        // The "*" key is a marker, not a resource name: it expands into a blank replacement for
        // every fixture document, so the loader sees nothing at all.
        if (replaced.count ("*") != 0)
            for (const auto& entry : fixtureResources())
                replaced[entry.first] = "";
        auto bank = std::make_unique<ModelBank>();
        bank->loadEmbeddedModels (sourceWith (replaced));
        // The case name is streamed into the failure message so a mismatch names its row.
        EXPECT_EQ (flagsOf (*bank), c.expected) << c.name;
    }
}

TEST (ModelBank, CurvesAndExpansionLoadInTheSameRun)
{
    auto bank = std::make_unique<ModelBank>();
    bank->loadEmbeddedModels (sourceWith ({}));
    EXPECT_TRUE (bank->tubeCurves.loaded);
    EXPECT_TRUE (bank->transformerCurvesB.loaded);
    EXPECT_FALSE (bank->transformerGainTableA.empty());
    EXPECT_FALSE (bank->transformerGainTableB.empty());
    // EXPECT_EQ compares exactly, so the stored value must equal the fixture's double narrowed to
    // float.
    EXPECT_EQ (bank->expansionDiffCurve.normFactorR, 0.7251815795898438f);
}

TEST (ModelBank, InvalidTubeDocumentUsesTheDefaultModelWhileTheTransformerKeepsItsOwn)
{
    auto bank = std::make_unique<ModelBank>();
    bank->loadEmbeddedModels (sourceWith ({ { "model_tube_R_lstm_sd_json", "{\"lstm.weight_ih_l0\": [[0.1, 0.2]" } }));
    EXPECT_TRUE (bank->lstmTube32.loaded);
    // Norm 1 and residual false come from the fallback document, which has no stage metadata. The
    // transformer still reports the norms its own A and B fixtures were built with.
    EXPECT_EQ (bank->lstmTube32.norm, 1.0f);
    EXPECT_FALSE (bank->lstmTube32.residual);
    EXPECT_TRUE (bank->lstmTrans32.loaded);
    EXPECT_EQ (bank->lstmTrans32.normA, 1.0221350f);
    EXPECT_EQ (bank->lstmTrans32.normB, 1.3460643f);
}

TEST (ModelBank, FilterDocumentReachesItsLoaderEvenWhenMissing)
{
    // The loop runs once with the filter document intact and once with it blanked. The callback
    // must fire exactly once either way, and it sees xfmr_hpf only in the intact run.
    for (const auto& replaced : { std::map<std::string, std::string> {}, { { "filter_coefficients_json", "" } } })
    {
        int calls = 0;
        nlohmann::json seen;
        auto bank = std::make_unique<ModelBank>();
        bank->loadEmbeddedModels (sourceWith (replaced), [&] (const nlohmann::json& doc) { ++calls; seen = doc; });
        EXPECT_EQ (calls, 1);
        EXPECT_EQ (seen.contains ("xfmr_hpf"), replaced.empty());
    }
}

TEST (ModelBank, PrepareSizesNetworksForFourTimesTheHostBlock)
{
    auto bank = std::make_unique<ModelBank>();
    bank->loadEmbeddedModels (sourceWith ({}));
    // Networks are sized for four times the host block: 300 gives 1200.
    bank->prepare (300);
    EXPECT_EQ (bank->filmHybrid.capacity(), 1200);
    EXPECT_EQ (bank->filmHybridPlus.nets[5].getMaxSamples(), 1200);
    // A zero block does not leave a network with no room; it gets 4, the same as a one-sample
    // block would.
    bank->prepare (0);
    EXPECT_EQ (bank->filmHybridMinus.capacity(), 4);
}

namespace
{
// Steps every recurrent model of the 96-unit tube set and the Hybrid tube network on the
// same short signal; the outputs tell the weights and the states apart.
std::vector<float> runModels (ModelBank& bank)
{
    std::vector<float> out;
    // Each recurrent model gets 64 steps of a sine on the first input and a constant 0.3 on the
    // second, so every model's state and weights show up in the outputs.
    for (auto& m : bank.lstmTube96.models)
        for (int n = 0; n < 64; ++n)
        {
            const float in[2] { 0.5f * std::sin (0.1f * (float) n), 0.3f };
            out.push_back (m.forward (in));
        }
    // Aggregate initialisation zero-fills the rest of each 16-sample channel after the listed
    // values.
    const float x[2][16] { { 0.1f, -0.2f, 0.3f }, { -0.4f, 0.2f } };
    const float* channels[2] { x[0], x[1] };
    bank.filmHybrid.processTubeFilm (channels, 16, 2, 1.0f, 0.5f);
    for (int ch = 0; ch < 2; ++ch)
        out.insert (out.end(), bank.filmHybrid.outputs[ch].begin(), bank.filmHybrid.outputs[ch].begin() + 16);
    return out;
}
} // namespace

TEST (ModelBank, CopiesShareWeightsButNotStatesAndLoadingIntoOneLeavesTheOtherAlone)
{
    auto original = std::make_unique<ModelBank>();
    original->loadEmbeddedModels (sourceWith ({}));
    original->prepare (16);
    // Both copies are taken before anything runs, so fresh, copy and original all start from the
    // same state.
    auto copy = std::make_unique<ModelBank> (*original);
    auto fresh = std::make_unique<ModelBank> (*original);

    const auto expected = runModels (*fresh);
    // Running fresh first must not change what copy produces, which shows the two copies keep
    // separate state.
    EXPECT_EQ (runModels (*copy), expected); // the copy starts from its own clean state
    EXPECT_EQ (runModels (*original), expected);

    // new weights in the copy: the original keeps answering as before
    loadLstmModels (sourceWith ({ { "model_tube_R_lstm_sd_96_json", fixtures::lstmDocument (96, 999, 1.0f, true).dump() } }),
                    "model_tube_R_lstm_sd_96_json", copy->lstmTube96.models, copy->lstmTube96.norm, copy->lstmTube96.residual);
    film::loadFilmTube (copy->filmHybrid, fixtures::filmDocument (10, 16, 998, 1.0f));
    // The original has already been run once. Its equality with expected below relies on prepare
    // returning it to the state it had when expected was recorded.
    original->prepare (16);
    copy->prepare (16);
    EXPECT_EQ (runModels (*original), expected);
    EXPECT_NE (runModels (*copy), expected);
}

TEST (ModelBank, EmbeddedModelsLoadTheSameInEveryBank)
{
    auto first = std::make_unique<ModelBank>();
    auto second = std::make_unique<ModelBank>();
    nlohmann::json filtersFirst, filtersSecond;
    // This overload reads the built-in resources instead of fixtures, so two banks must load
    // identically, down to the filter document they pass on.
    first->loadEmbeddedModels ([&] (const nlohmann::json& d) { filtersFirst = d; });
    second->loadEmbeddedModels ([&] (const nlohmann::json& d) { filtersSecond = d; });
    EXPECT_EQ (flagsOf (*first), flagsOf (*second));
    EXPECT_TRUE (first->lstmTube96.loaded);
    EXPECT_FALSE (filtersFirst.empty());
    EXPECT_EQ (filtersFirst, filtersSecond);
    first->prepare (16);
    second->prepare (16);
    EXPECT_EQ (runModels (*first), runModels (*second));
}
