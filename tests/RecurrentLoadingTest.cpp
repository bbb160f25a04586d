/*
 * Tests the loaders that fill LSTM model sets from JSON weight documents. A document either loads
 * in full, with norm and residual taken from its metadata, or leaves the set unloaded. An empty or
 * null document may fall back to a supplied one, but a present yet broken document may not. Which
 * document ended up in a set is told by probing: one step of a model is compared with one step of
 * a set loaded straight from the candidate document.
 */
#include "engine/models/LstmModelSets.h"
#include "NeuralFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace
{
// Serves both as "no document" and as a fallback that must not be used.
const auto empty = nlohmann::json::object();

// Output of a model after one step, to tell which document it was loaded from.
template <int H>
float probe (LstmModel<H>& m, float conditioning = 0.5f)
{
    // Resetting first gives every probe the same clean recurrent state; without it the output
    // would depend on earlier probes of the same model.
    m.reset();
    // The second input is the conditioning value; a one-input model ignores it, as the transformer
    // test checks.
    const float in[2] { 0.3f, conditioning };
    return m.forward (in);
}

template <int H>
float probeDocument (const nlohmann::json& doc, float conditioning = 0.5f)
{
    auto set = std::make_unique<LstmTubeSet<H>>();
    loadLstm32Tube (*set, doc, empty);
    // An unloaded set returns -1000 instead of probing a model that holds no weights.
    return set->loaded ? probe (set->models[0], conditioning) : -1000.0f;
}
} // namespace

TEST (RecurrentLoading, TransposeTable)
{
    // Row i of the result is column i of the input, so 2x3 becomes 3x2; an empty table and a
    // ragged one both give an empty result.
    EXPECT_EQ (transposeTable ({ { 1, 2, 3 }, { 4, 5, 6 } }), (FloatTable { { 1, 4 }, { 2, 5 }, { 3, 6 } }));
    EXPECT_TRUE (transposeTable ({}).empty());
    EXPECT_TRUE (transposeTable ({ { 1, 2 }, { 3 } }).empty()); // ragged
}

TEST (RecurrentLoading, TubeDocumentOrFallback)
{
    const auto tube = fixtures::lstmDocument (32, 1, 0.7943282f, true);
    const auto fallback = fixtures::lstmDocument (32, 2, 0.5f, true, 1);
    auto withoutMetadata = tube;
    withoutMetadata.erase ("__metadata__");
    auto withoutOutputBias = tube;
    withoutOutputBias.erase ("linear.bias");
    auto wrongType = tube;
    // Each variant breaks one thing in an otherwise complete document: a weight that is text, a
    // norm that is text, a residual that is a number.
    wrongType["lstm.weight_hh_l0"][3][4] = "x";
    auto textNorm = tube;
    textNorm["__metadata__"]["norm_factor"] = "loud";
    auto numericResidual = tube;
    numericResidual["__metadata__"]["residual"] = 1;

    struct Case
    {
        const char* name;
        nlohmann::json tubeDoc, fallbackDoc;
        bool loaded;
        float norm;
        bool residual;
        const nlohmann::json* source; // the document whose weights must be in place
    };
    // The one-input default document carries only size information in its metadata.
    auto embeddedFallback = fallback;
    // With only size fields in its metadata the fallback brings no norm or residual, so every
    // fallback case expects norm 1 and residual false.
    embeddedFallback["__metadata__"] = { { "input_size", 1 }, { "hidden_size", 32 }, { "num_layers", 1 }, { "architecture", "LSTM" } };

    // Only an empty or null document switches to the fallback. Without metadata the tube's own
    // weights still load, with norm 1 and no residual; incomplete, mistyped or wrongly sized
    // documents leave the set unloaded even though a fallback is offered.
    const Case cases[] = {
        { "own document", tube, embeddedFallback, true, 0.7943282f, true, &tube },
        { "empty document falls back", empty, embeddedFallback, true, 1.0f, false, &embeddedFallback },
        { "null document falls back", nlohmann::json(), embeddedFallback, true, 1.0f, false, &embeddedFallback },
        { "both empty", empty, empty, false, 1.0f, false, nullptr },
        { "no metadata", withoutMetadata, embeddedFallback, true, 1.0f, false, &tube },
        { "incomplete does not fall back", withoutOutputBias, embeddedFallback, false, 1.0f, false, nullptr },
        { "wrong type does not fall back", wrongType, embeddedFallback, false, 1.0f, false, nullptr },
        { "norm not a number", textNorm, embeddedFallback, false, 1.0f, false, nullptr },
        { "residual not a boolean", numericResidual, embeddedFallback, false, 1.0f, false, nullptr },
        { "64-unit document into 32 units", fixtures::lstmDocument (64, 3), embeddedFallback, false, 1.0f, false, nullptr },
    };
    for (const auto& c : cases)
    {
        auto set = std::make_unique<LstmTubeSet<32>>();
        loadLstm32Tube (*set, c.tubeDoc, c.fallbackDoc);
        EXPECT_EQ (set->loaded, c.loaded) << c.name;
        EXPECT_EQ (set->norm, c.norm) << c.name;
        EXPECT_EQ (set->residual, c.residual) << c.name;
        if (c.source != nullptr)
        {
            // Both models of the set must hold the expected document's weights.
            EXPECT_EQ (probe (set->models[0]), probeDocument<32> (*c.source)) << c.name;
            EXPECT_EQ (probe (set->models[1]), probeDocument<32> (*c.source)) << c.name;
        }
    }
}

TEST (RecurrentLoading, TransformerPatternsOrFallbackForBoth)
{
    const auto a = fixtures::lstmDocument (32, 4, 1.0221350f, true);
    const auto b = fixtures::lstmDocument (32, 5, 1.3460643f, false);
    const auto fallback = fixtures::lstmDocument (32, 6, 1.0f, false, 1);

    auto set = std::make_unique<LstmTransformerSet<32>>();
    loadLstm32Transformer (*set, a, b, fallback);
    ASSERT_TRUE (set->loaded);
    EXPECT_EQ (set->normA, 1.0221350f);
    EXPECT_EQ (set->normB, 1.3460643f);
    EXPECT_TRUE (set->residual); // A's, although B says false
    EXPECT_EQ (probe (set->modelsA[1]), probeDocument<32> (a));
    EXPECT_EQ (probe (set->modelsB[0]), probeDocument<32> (b));

    auto fromFallback = std::make_unique<LstmTransformerSet<32>>();
    auto plainFallback = fallback;
    plainFallback.erase ("__metadata__");
    // With A empty the fallback replaces both patterns, though B is complete; its metadata is
    // stripped, so both norms stay 1 and residual false.
    loadLstm32Transformer (*fromFallback, empty, b, plainFallback);
    ASSERT_TRUE (fromFallback->loaded);
    EXPECT_EQ (fromFallback->normA, 1.0f);
    EXPECT_EQ (fromFallback->normB, 1.0f);
    EXPECT_FALSE (fromFallback->residual);
    const float fallbackOut = probeDocument<32> (plainFallback);
    EXPECT_EQ (probe (fromFallback->modelsA[0]), fallbackOut);
    EXPECT_EQ (probe (fromFallback->modelsB[1]), fallbackOut);
    // one input: the conditioning has no effect
    EXPECT_EQ (probe (fromFallback->modelsB[1], 0.0f), probe (fromFallback->modelsB[1], 1.0f));

    auto broken = std::make_unique<LstmTransformerSet<32>>();
    auto incompleteB = b;
    incompleteB.erase ("lstm.weight_ih_l0");
    loadLstm32Transformer (*broken, a, incompleteB, fallback);
    // A single incomplete pattern leaves the whole set unloaded, although A and the fallback are
    // complete.
    EXPECT_FALSE (broken->loaded);
}

TEST (RecurrentLoading, FamiliesOfLargerModelsHaveNoFallback)
{
    const std::map<std::string, nlohmann::json> docs {
        { "tube", fixtures::lstmDocument (64, 7, 0.7943282f, true) },
        { "a", fixtures::lstmDocument (64, 8, 1.0221350f, true) },
        { "b", fixtures::lstmDocument (64, 9, 1.3460643f, false) },
        { "a32", fixtures::lstmDocument (32, 10) },
    };
    struct Case
    {
        const char* name;
        const char* tube;
        const char* a;
        const char* b;
        bool tubeLoaded, transLoaded;
        float normA, normB;
    };
    const Case cases[] = {
        { "all present", "tube", "a", "b", true, true, 1.0221350f, 1.3460643f },
        { "only B loads", "missing", "missing", "b", false, false, 1.0f, 1.3460643f },
        { "only A loads", "tube", "a", "missing", true, false, 1.0221350f, 1.0f },
        { "A of another size", "tube", "a32", "b", true, false, 1.0f, 1.3460643f },
    };
    for (const auto& c : cases)
    {
        // Unknown names such as "missing" resolve to an empty object, so they stand for an absent
        // document.
        const DocumentSource source = [&] (const char* name) {
            const auto it = docs.find (name);
            return it != docs.end() ? it->second : nlohmann::json::object();
        };
        auto tube = std::make_unique<LstmTubeSet<64>>();
        auto trans = std::make_unique<LstmTransformerSet<64>>();
        // The tube set loads on its own; the transformer set needs both 64-unit patterns. A norm
        // is still recorded for a pattern that loaded when the set did not: "only B loads" keeps
        // B's norm with A at 1, and the 32-unit A leaves normA at 1.
        loadLstmFamily (source, *tube, *trans, c.tube, c.a, c.b);
        EXPECT_EQ (tube->loaded, c.tubeLoaded) << c.name;
        EXPECT_EQ (trans->loaded, c.transLoaded) << c.name;
        EXPECT_EQ (trans->normA, c.normA) << c.name;
        EXPECT_EQ (trans->normB, c.normB) << c.name;
        if (c.transLoaded)
        {
            EXPECT_TRUE (trans->residual) << c.name;
        }
    }
}
