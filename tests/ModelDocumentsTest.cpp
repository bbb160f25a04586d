/*
 * Checks the JSON documents embedded as binary resources: per-stage recurrent and FiLM network
 * weights at every size, the fallback model, static transfer curves, the expansion table and the
 * filter corners. It also checks the held-out clip headers in the test data folder. Resources are
 * parsed without exceptions, nested-array shapes are compared with the expected layer sizes, and
 * the per-stage constants in stages() feed every document check.
 */
#include "BinaryData.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace
{
using json = nlohmann::json;

json parseResource (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    // A name that is not among the resources gives a null value, which the callers' is_object()
    // assertions reject.
    if (data == nullptr)
        return json();
    // With allow_exceptions set to false, malformed bytes yield a discarded value instead of
    // throwing, and is_object() is false for it too.
    return json::parse (data, data + size, nullptr, false);
}

// A member, or null when it is absent (const access to a missing key is not allowed).
json member (const json& doc, const std::string& key)
{
    // The value is returned as a copy, so callers may keep it after doc goes away.
    return doc.is_object() && doc.contains (key) ? doc.at (key) : json();
}

// Shape of a nested array, outermost first; an empty result for anything that is not a
// rectangular array of numbers.
std::vector<size_t> shapeOf (const json& value)
{
    // [[1,2,3],[4,5,6]] gives {2,3}. [[1,2],[3]] gives {} because the second row's shape {1}
    // differs from {2}. An empty array or an array of strings also gives {}.
    if (! value.is_array() || value.empty())
        return {};
    if (value[0].is_number())
    {
        for (const auto& v : value)
            if (! v.is_number())
                return {};
        return { value.size() };
    }
    // Only nested arrays reach here. The first element sets the inner shape, and every sibling
    // must match it exactly, so ragged nesting at any depth fails.
    const auto inner = shapeOf (value[0]);
    if (inner.empty())
        return {};
    for (const auto& v : value)
        if (shapeOf (v) != inner)
            return {};
    std::vector<size_t> shape { value.size() };
    shape.insert (shape.end(), inner.begin(), inner.end());
    return shape;
}

using Shape = std::vector<size_t>;

struct Stage
{
    // Tag used to build each resource name, such as film_ + tag + suffix + _json.
    const char* tag;
    // Compared with exact equality against every document, so the double must match the stored
    // digits.
    double normFactor;
    double gainMinDb, gainMaxDb;
    // Gain in dB of each static curve, in document order. The curve test indexes it by curve
    // position.
    std::vector<double> curveDb;
};

const std::vector<Stage>& stages()
{
    static const std::vector<Stage> all {
        { "tube_R", 0.7943282127380371, -22.0, 22.0, { -22, -16, -10, -4, 0, 4, 10, 16, 22 } },
        { "trans_A", 1.0221350193023682, -24.0, 24.0, { -24, -18, -12, -6, 0, 4, 10, 16, 20, 24 } },
        { "trans_B", 1.3460643291473389, -24.0, 24.0, { -24, -18, -12, -6, 0, 4, 10, 16, 20, 24 } },
    };
    return all;
}

void expectStageMetadata (const json& meta, const Stage& stage, const std::string& name)
{
    // An ASSERT inside this void helper returns only from the helper, so the caller's checks after
    // it still run for the same document.
    ASSERT_TRUE (meta.is_object()) << name;
    // The defaults differ from every expected value, so a missing key fails the comparison instead
    // of passing silently.
    EXPECT_EQ (meta.value ("norm_factor", 0.0), stage.normFactor) << name;
    EXPECT_EQ (meta.value ("gain_min_db", 0.0), stage.gainMinDb) << name;
    EXPECT_EQ (meta.value ("gain_max_db", 0.0), stage.gainMaxDb) << name;
    EXPECT_EQ (meta.value ("input_size", 0), 2) << name;
    // The type is checked first because get<bool>() on a value that is not boolean would throw and
    // abort the whole test.
    ASSERT_TRUE (meta.contains ("residual") && member (meta, "residual").is_boolean()) << name;
    EXPECT_TRUE (member (meta, "residual").get<bool>()) << name;
    ASSERT_TRUE (meta.contains ("training_info")) << name;
    const auto info = member (meta, "training_info");
    for (const auto* key : { "trained_at", "lr_at_best", "epochs_trained", "best_esr" })
        EXPECT_TRUE (info.contains (key)) << name << " " << key;
    EXPECT_EQ (info.value ("sample_rate", 0), 96000) << name << ": trained at the 2x rate of 48 kHz";
    EXPECT_TRUE (meta.contains ("best_loss") && meta.contains ("best_loss_mode")) << name;
}

std::string lstmResource (const std::string& tag, int hidden)
{
    // 32 units carry no suffix: tube_R with 32 gives model_tube_R_lstm_sd_json, and trans_A with
    // 64 gives model_trans_A_lstm_sd_64_json.
    return "model_" + tag + "_lstm_sd" + (hidden == 32 ? std::string() : "_" + std::to_string (hidden)) + "_json";
}

struct FilmSize
{
    const char* suffix;
    int layers, channels;
};

const FilmSize filmSizes[] = { { "", 10, 16 }, { "_plus", 20, 24 }, { "_10L8ch", 10, 8 } };

// x of table entry j: -1 + 2j / (n - 1); the origin lies halfway between the two middle entries.
double valueAtOrigin (const std::vector<double>& curve)
{
    // This assumes an even size. For 2048 entries, mid is 1024, and entries 1023 and 1024 lie at
    // -1/2047 and +1/2047.
    const auto mid = curve.size() / 2;
    return 0.5 * (curve[mid - 1] + curve[mid]);
}

double slopeAtOrigin (const std::vector<double>& curve)
{
    const auto mid = curve.size() / 2;
    // The finite difference is divided by the table step 2/(n-1), which is 2/2047 for 2048
    // entries, giving the slope in x units.
    return (curve[mid] - curve[mid - 1]) / (2.0 / (double) (curve.size() - 1));
}
} // namespace

TEST (ModelDocuments, RecurrentDocumentsHaveTheStateDictShapesAndStageMetadata)
{
    for (const auto& stage : stages())
    {
        for (int hidden : { 32, 64, 96 })
        {
            const auto name = lstmResource (stage.tag, hidden);
            const auto doc = parseResource (name.c_str());
            ASSERT_TRUE (doc.is_object()) << name;
            // Gate rows come in four blocks of hidden, so 32 units give 128 rows. Each stage
            // document takes two inputs.
            const size_t h4 = (size_t) (4 * hidden), h = (size_t) hidden;
            EXPECT_EQ (shapeOf (member (doc, "lstm.weight_ih_l0")), (Shape { h4, 2 })) << name;
            EXPECT_EQ (shapeOf (member (doc, "lstm.weight_hh_l0")), (Shape { h4, h })) << name;
            EXPECT_EQ (shapeOf (member (doc, "lstm.bias_ih_l0")), (Shape { h4 })) << name;
            EXPECT_EQ (shapeOf (member (doc, "lstm.bias_hh_l0")), (Shape { h4 })) << name;
            EXPECT_EQ (shapeOf (member (doc, "linear.weight")), (Shape { 1, h })) << name;
            EXPECT_EQ (shapeOf (member (doc, "linear.bias")), (Shape { 1 })) << name;
            const auto meta = member (doc, "__metadata__");
            expectStageMetadata (meta, stage, name);
            EXPECT_EQ (meta.value ("hidden_size", 0), hidden) << name;
            EXPECT_EQ (meta.value ("num_layers", 0), 1) << name;
            EXPECT_EQ (meta.value ("architecture", std::string()), "LSTM") << name;
        }
    }
}

TEST (ModelDocuments, FallbackModelHasOneInputAndOnlyItsShapeInTheMetadata)
{
    const auto doc = parseResource ("default_model_json");
    ASSERT_TRUE (doc.is_object());
    // The single input column sets it apart from the stage documents. 128 rows are four gates of
    // 32 units.
    EXPECT_EQ (shapeOf (member (doc, "lstm.weight_ih_l0")), (Shape { 128, 1 }));
    EXPECT_EQ (shapeOf (member (doc, "lstm.weight_hh_l0")), (Shape { 128, 32 }));
    EXPECT_EQ (shapeOf (member (doc, "lstm.bias_ih_l0")), (Shape { 128 }));
    EXPECT_EQ (shapeOf (member (doc, "lstm.bias_hh_l0")), (Shape { 128 }));
    EXPECT_EQ (shapeOf (member (doc, "linear.weight")), (Shape { 1, 32 }));
    EXPECT_EQ (shapeOf (member (doc, "linear.bias")), (Shape { 1 }));
    const json expected = { { "input_size", 1 }, { "hidden_size", 32 }, { "num_layers", 1 }, { "architecture", "LSTM" } };
    // The metadata must equal this object exactly, with no norm or residual key.
    EXPECT_EQ (member (doc, "__metadata__"), expected) << "loads with norm 1 and residual false";
}

TEST (ModelDocuments, NetworkDocumentsHaveEveryLayerAndTheFilmLayout)
{
    for (const auto& stage : stages())
    {
        for (const auto& size : filmSizes)
        {
            const auto name = "film_" + std::string (stage.tag) + size.suffix + "_json";
            const auto doc = parseResource (name.c_str());
            ASSERT_TRUE (doc.is_object()) << name;
            const auto w = (size_t) size.channels, l = (size_t) size.layers;
            // Each layer has weight and bias, plus res_proj, film, linear and __metadata__. Ten
            // layers give 20 + 6 + 1 = 27 keys and twenty layers give 47.
            EXPECT_EQ (doc.size(), size.layers == 10 ? 27u : 47u) << name;
            for (size_t i = 0; i < l; ++i)
            {
                const auto layer = "conv" + std::to_string (i);
                // Only the first convolution takes the two input channels; every later one takes
                // w. All kernels are three wide.
                EXPECT_EQ (shapeOf (member (doc, layer + ".weight")), (Shape { w, i == 0 ? 2 : w, 3 })) << name << " " << layer;
                EXPECT_EQ (shapeOf (member (doc, layer + ".bias")), (Shape { w })) << name << " " << layer;
            }
            EXPECT_EQ (shapeOf (member (doc, "res_proj.weight")), (Shape { w, 2, 1 })) << name;
            EXPECT_EQ (shapeOf (member (doc, "res_proj.bias")), (Shape { w })) << name;
            // The film projection has one row for each of the two modulation values per channel
            // per layer: 2 × 16 × 10 = 320 for the 10-layer, 16-channel size.
            EXPECT_EQ (shapeOf (member (doc, "film.weight")), (Shape { 2 * w * l, 1 })) << name;
            EXPECT_EQ (shapeOf (member (doc, "film.bias")), (Shape { 2 * w * l })) << name;
            EXPECT_EQ (shapeOf (member (doc, "linear.weight")), (Shape { 1, w })) << name;
            EXPECT_EQ (shapeOf (member (doc, "linear.bias")), (Shape { 1 })) << name;

            const auto meta = member (doc, "__metadata__");
            expectStageMetadata (meta, stage, name);
            EXPECT_EQ (meta.value ("num_layers", 0), size.layers) << name;
            EXPECT_EQ (meta.value ("conv_channels", 0), size.channels) << name;
            EXPECT_EQ (meta.value ("kernel_size", 0), 3) << name;
            EXPECT_EQ (meta.value ("architecture", std::string()), "FiLMHybrid") << name;
            std::vector<int> dilations;
            // Dilations double from 1 up to 512 and then restart, so 20 layers repeat the ten-step
            // cycle twice.
            for (int i = 0; i < size.layers; ++i)
                dilations.push_back (1 << (i % 10));
            EXPECT_EQ (meta.value ("dilations", std::vector<int>()), dilations) << name;
        }
    }
}

TEST (ModelDocuments, StaticCurvesSitAtTheirPositionsRiseThroughTheOriginAndCarryTheirIntegral)
{
    for (const auto& stage : stages())
    {
        const auto name = "static_curves_" + std::string (stage.tag) + "_json";
        const auto doc = parseResource (name.c_str());
        ASSERT_TRUE (doc.is_object()) << name;
        EXPECT_EQ (doc.value ("table_size", 0), 2048) << name;
        EXPECT_EQ (doc.value ("amp_min", 0.0), -1.0) << name;
        EXPECT_EQ (doc.value ("amp_max", 0.0), 1.0) << name;
        EXPECT_EQ (doc.value ("norm_factor", 0.0), stage.normFactor) << name;
        EXPECT_EQ (doc.value ("gain_min_db", 0.0), stage.gainMinDb) << name;
        EXPECT_EQ (doc.value ("gain_max_db", 0.0), stage.gainMaxDb) << name;
        const auto curves = member (doc, "curves");
        ASSERT_EQ (curves.size(), stage.curveDb.size()) << name;

        for (size_t k = 0; k < curves.size(); ++k)
        {
            const auto& c = curves[k];
            const auto where = name + " curve " + std::to_string (k);
            const auto gainDb = c.value ("gain_db", 1000.0);
            EXPECT_EQ (gainDb, stage.curveDb[k]) << where;
            // gain_norm maps the stage's dB range onto 0 to 1. For tube_R, 4 dB gives (4 + 22) /
            // 44, about 0.591.
            EXPECT_NEAR (c.value ("gain_norm", -1.0), (gainDb - stage.gainMinDb) / (stage.gainMaxDb - stage.gainMinDb), 1e-12) << where;

            const auto curve = member (c, "curve").get<std::vector<double>>();
            const auto f1 = member (c, "curve_f1").get<std::vector<double>>();
            ASSERT_EQ (curve.size(), 2048u) << where;
            ASSERT_EQ (f1.size(), 2048u) << where;
            // Strictly rising, so each curve can be inverted and never flattens or folds back.
            for (size_t j = 1; j < curve.size(); ++j)
                ASSERT_GT (curve[j], curve[j - 1]) << where << " falls at entry " << j;

            EXPECT_NEAR (valueAtOrigin (curve), 0.0, 1e-3) << where;
            // At or below 0 dB small signals must pass near unity gain. Above 0 dB only a slope
            // over 0.5 is required.
            if (gainDb <= 0.0)
                EXPECT_NEAR (slopeAtOrigin (curve), 1.0, 0.05) << where << ": small signals pass at unity";
            else
                EXPECT_GT (slopeAtOrigin (curve), 0.5) << where;

            EXPECT_EQ (f1[0], 0.0) << where;
            double integral = 0.0;
            for (size_t j = 1; j < curve.size(); ++j)
            {
                // Each trapezoid adds (a + b) / 2 times a step of 1/(n-1). f1 must track this
                // running sum entry by entry from f1[0] = 0.
                integral += (curve[j - 1] + curve[j]) / (2.0 * (double) (curve.size() - 1));
                ASSERT_NEAR (f1[j], integral, 1e-6) << where << " entry " << j;
            }
        }
    }
}

TEST (ModelDocuments, ExpansionDocumentCarriesItsNormsAndTable)
{
    const auto doc = parseResource ("expansion_diff_hardware_json");
    ASSERT_TRUE (doc.is_object());
    EXPECT_EQ (doc.value ("table_size", 0), 2048);
    EXPECT_EQ (doc.value ("amp_min", 0.0), -1.0);
    EXPECT_EQ (doc.value ("amp_max", 0.0), 1.0);
    EXPECT_EQ (doc.value ("norm_factor_R", 0.0), 0.7251815795898438);
    EXPECT_EQ (doc.value ("norm_factor_L", 0.0), 0.8236680030822754);
    const auto diff = member (doc, "diff_curve").get<std::vector<double>>();
    ASSERT_EQ (diff.size(), 2048u);
    // The extremes are checked against their expected values within 0.005, not exactly.
    const auto [lo, hi] = std::minmax_element (diff.begin(), diff.end());
    EXPECT_NEAR (*lo, -0.06, 0.005);
    EXPECT_NEAR (*hi, 0.032, 0.005);
}

TEST (ModelDocuments, FilterDocumentHoldsTheMeasuredCorners)
{
    struct Entry
    {
        const char* name;
        const char* type;
        double fc, q;
    };
    const Entry entries[] = {
        { "tube_lpf_L", "LPF", 37688.20902623181, 1.33783999672167 },
        { "tube_hpf_L", "HPF", 5.46875, 1.222336718749999 },
        { "tube_lpf_R", "LPF", 38214.935442345435, 1.0594153387940974 },
        { "tube_hpf_R", "HPF", 5.46875, 1.222336718749999 },
        { "tube_lpf", "LPF", 37951.57223428862, 1.1986276677578838 },
        { "tube_hpf", "HPF", 5.46875, 1.222336718749999 },
        { "xfmr_hpf_A", "HPF", 5.0, 1.2549249999999987 },
        { "xfmr_hpf_B", "HPF", 5.0, 1.2549249999999987 },
        { "xfmr_hpf", "HPF", 5.0, 1.2549249999999987 },
    };
    const auto doc = parseResource ("filter_coefficients_json");
    ASSERT_TRUE (doc.is_object());
    // The count check rejects any extra entry that the loop below would not visit.
    EXPECT_EQ (doc.size(), std::size (entries));
    for (const auto& e : entries)
    {
        ASSERT_TRUE (doc.contains (e.name)) << e.name;
        const auto entry = member (doc, e.name);
        EXPECT_EQ (entry.value ("type", std::string()), e.type) << e.name;
        // The corners are compared exactly, so the document must keep every digit listed here.
        EXPECT_EQ (entry.value ("fc", 0.0), e.fc) << e.name;
        EXPECT_EQ (entry.value ("Q", 0.0), e.q) << e.name;
    }
}

TEST (ModelDocuments, HeldOutClipsMatchTheirHeaders)
{
    const auto folder = juce::File (VELDMERE_TEST_DATA_DIR);
    for (const auto& stage : stages())
    {
        const auto headerFile = folder.getChildFile (juce::String (stage.tag) + "_clips.json");
        ASSERT_TRUE (headerFile.existsAsFile()) << headerFile.getFullPathName();
        const auto header = json::parse (headerFile.loadFileAsString().toStdString(), nullptr, false);
        ASSERT_TRUE (header.is_object()) << stage.tag;
        // Every header must record the 96 kHz rate at which the metadata says the models were
        // trained.
        EXPECT_EQ (header.value ("sample_rate", 0), 96000);
        EXPECT_EQ (header.value ("norm_factor", 0.0), stage.normFactor);
        const auto samples = header.value ("samples", 0);
        const auto clips = member (header, "clips");
        ASSERT_FALSE (clips.empty()) << stage.tag;
        const auto data = folder.getChildFile (header.value ("data", std::string()));
        // The data file holds two float channels per clip, back to back: 3 clips of 1000 samples
        // would need 3 × 2 × 1000 × 4 = 24000 bytes.
        EXPECT_EQ (data.getSize(), (juce::int64) (clips.size() * 2 * (size_t) samples * sizeof (float))) << stage.tag;
        for (const auto& clip : clips)
        {
            const auto position = clip.value ("position", -1.0);
            EXPECT_GE (position, 0.0);
            EXPECT_LE (position, 1.0);
            // output_offset counts floats, so the offset plus one clip's samples, times four
            // bytes, must stay inside the file.
            EXPECT_LE ((juce::int64) (clip.value ("output_offset", 0) + samples) * 4, data.getSize());
        }
    }
}
