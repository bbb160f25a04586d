/*
 * Checks that the film loaders accept or refuse whole documents built by the fixtures for a
 * 10-layer, 8-channel group. A table of in-place edits to an intact fixture gives the expected
 * tube outcome for each edit. Other tests check that documents of another size are refused, which
 * metadata and weight values are read, and that a transformer needs both of its pattern documents.
 * The last test drives the group loader through a DocumentSource lambda that hides chosen
 * documents, showing that tube and transformer load apart from each other.
 */
#include "engine/models/FilmDocumentLoader.h"
#include "NeuralFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

namespace
{
using Group = FilmModelGroup<10, 8>;

// One edit of a fixture document and whether the tube must still load afterwards; the name is
// printed beside any failed expectation.
struct BrokenDocument
{
    const char* name;
    std::function<void (nlohmann::json&)> breakIt;
    bool loads;
};

// Only three entries are expected to load: the intact document, a missing norm_factor and extra
// trailing values in the film.weight rows. Every other edit, including a wrong type or a kernel
// shortened by one tap, must refuse the whole document.
const BrokenDocument brokenDocuments[] = {
    { "intact", [] (nlohmann::json&) {}, true },
    { "no metadata", [] (nlohmann::json& d) { d.erase ("__metadata__"); }, false },
    { "metadata without layer count reads as 20 layers", [] (nlohmann::json& d) { d["__metadata__"].erase ("num_layers"); }, false },
    { "metadata not an object", [] (nlohmann::json& d) { d["__metadata__"] = 3; }, false },
    { "a layer bias missing", [] (nlohmann::json& d) { d.erase ("conv3.bias"); }, false },
    { "the last layer missing", [] (nlohmann::json& d) { d.erase ("conv9.weight"); }, false },
    { "residual projection missing", [] (nlohmann::json& d) { d.erase ("res_proj.weight"); }, false },
    { "film bias missing", [] (nlohmann::json& d) { d.erase ("film.bias"); }, false },
    { "output bias missing", [] (nlohmann::json& d) { d.erase ("linear.bias"); }, false },
    { "string inside a kernel", [] (nlohmann::json& d) { d["conv2.weight"][0][0][1] = "0.5"; }, false },
    { "object where a table belongs", [] (nlohmann::json& d) { d["linear.weight"] = nlohmann::json::object(); }, false },
    { "kernel of two taps", [] (nlohmann::json& d) { d["conv1.weight"][3][2].erase (0); }, false },
    { "conditioning map too short", [] (nlohmann::json& d) { d["film.weight"].erase (d["film.weight"].begin()); }, false },
    { "metadata without norm loads with norm 1", [] (nlohmann::json& d) { d["__metadata__"].erase ("norm_factor"); }, true },
    { "norm that is not a number", [] (nlohmann::json& d) { d["__metadata__"]["norm_factor"] = "high"; }, false },
    { "extra values in conditioning rows", [] (nlohmann::json& d) { for (auto& row : d["film.weight"]) row.push_back (9.0); }, true },
};
} // namespace

TEST (FilmLoading, TubeDocumentsLoadOrFailAsAWhole)
{
    for (const auto& c : brokenDocuments)
    {
        // Each case starts from a fresh fixture, so edits never pile up from one case to the next.
        auto doc = fixtures::filmDocument (10, 8, 1, 0.7943282f);
        c.breakIt (doc);
        auto group = std::make_unique<Group>();
        film::loadFilmTube (*group, doc);
        EXPECT_EQ (group->tubeLoaded, c.loads) << c.name;
        // Loading a tube document must never mark the transformer as loaded, whether the tube load
        // succeeds or fails.
        EXPECT_FALSE (group->transLoaded) << c.name;
    }
}

TEST (FilmLoading, DocumentOfAnotherSizeIsRefused)
{
    auto group = std::make_unique<Group>();
    // The group is fixed at 10 layers by 8 channels, so a 16-channel document is refused, and so
    // is a 20-layer one that comes after a failed load.
    film::loadFilmTube (*group, fixtures::filmDocument (10, 16, 1));
    EXPECT_FALSE (group->tubeLoaded);
    film::loadFilmTube (*group, fixtures::filmDocument (20, 8, 1));
    EXPECT_FALSE (group->tubeLoaded);
}

TEST (FilmLoading, ReadsNormOutputLayerAndFirstValueOfConditioningRows)
{
    // An extra column on every conditioning row and an extra output bias must be ignored; only the
    // first value of each is read.
    auto doc = fixtures::filmDocument (10, 8, 2, 0.7943282f);
    for (auto& row : doc["film.weight"])
        row.push_back (100.0);
    doc["linear.bias"].push_back (5.0);

    auto group = std::make_unique<Group>();
    film::loadFilmTube (*group, doc);
    ASSERT_TRUE (group->tubeLoaded);
    EXPECT_EQ (group->tubeNorm, 0.7943282f);
    EXPECT_EQ (group->tubeOutWeights, doc["linear.weight"][0].get<std::vector<float>>());
    EXPECT_EQ (group->tubeOutBias, doc["linear.bias"][0].get<float>());

    // With conditioning 1 the gamma of layer 0, channel 3 is film.weight row 3 (2·8·0 + 3) times
    // 1, plus film.bias[3]. The 100 pushed onto that row would change it if it were read, and
    // nets[1] shows the weights reach more than the first net.
    group->nets[1].setConditioning (1.0f);
    EXPECT_FLOAT_EQ (group->nets[1].getGamma (0)[3], doc["film.weight"][3][0].get<float>() + doc["film.bias"][3].get<float>());
}

TEST (FilmLoading, TransformerNeedsBothPatterns)
{
    const auto a = fixtures::filmDocument (10, 8, 3, 1.0221350f);
    const auto b = fixtures::filmDocument (10, 8, 4, 1.3460643f);
    auto brokenB = b;
    // Pattern b lacks one layer's weights, so the transformer must fail even though a is intact.
    brokenB.erase ("conv5.weight");

    auto group = std::make_unique<Group>();
    film::loadFilmTransformer (*group, a, brokenB);
    EXPECT_FALSE (group->transLoaded);

    // The same group then loads the intact pair, so an earlier refusal does not block a later
    // load.
    film::loadFilmTransformer (*group, a, b);
    EXPECT_TRUE (group->transLoaded);
    EXPECT_EQ (group->normA, 1.0221350f);
    EXPECT_EQ (group->normB, 1.3460643f);
    // The two fixtures use different seeds, so differing output weights show that each pattern
    // keeps its own output layer.
    EXPECT_NE (group->transOutWeights[0], group->transOutWeights[1]);
}

TEST (FilmLoading, GroupLoadsTubeAndTransformerIndependently)
{
    const std::map<std::string, nlohmann::json> all {
        { "tube", fixtures::filmDocument (10, 8, 5) },
        { "a", fixtures::filmDocument (10, 8, 6) },
        { "b", fixtures::filmDocument (10, 8, 7) },
    };
    struct Case
    {
        std::vector<std::string> missing;
        bool tube, trans;
    };
    for (const auto& c : { Case { {}, true, true }, Case { { "a" }, true, false }, Case { { "b" }, true, false },
                           Case { { "tube" }, false, true }, Case { { "tube", "a", "b" }, false, false } })
    {
        // Names listed as missing come back as an empty JSON object, and the group must treat that
        // as a document that fails to load.
        const DocumentSource source = [&] (const char* name) {
            for (const auto& m : c.missing)
                if (m == name)
                    return nlohmann::json::object();
            return all.at (name);
        };
        auto group = std::make_unique<Group>();
        // The tube loads exactly when "tube" is present; the transformer loads only when both "a"
        // and "b" are present.
        film::loadFilmGroup (*group, source, "tube", "a", "b");
        EXPECT_EQ (group->tubeLoaded, c.tube) << c.missing.size();
        EXPECT_EQ (group->transLoaded, c.trans) << c.missing.size();
    }
}
