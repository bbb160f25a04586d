/*
 * Tests that turn JSON documents into curve tables: loadStaticCurves fills a StaticCurveSet from a
 * parsed document or from raw text, and loadExpansionDiffCurve fills an ExpansionDiffCurve's
 * normFactorR. Small helpers build curve elements and whole documents, so each case changes one
 * member. A table of cases pairs every document with the loaded flag, the antiderivative flag and
 * the gain norms expected to survive, in order.
 */
#include "engine/documents/CurveDocuments.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
    using json = nlohmann::json;

    // Builds one curve element whose tables have the given length; a size below table_size makes
    // it too short, and withF1 false leaves out the curve_f1 table.
    json curveElement (float gainNorm, int size, bool withF1 = true)
    {
        json e;
        e["gain_norm"] = gainNorm;
        e["curve"] = std::vector<float> ((size_t) size, 0.25f);
        if (withF1)
            e["curve_f1"] = std::vector<float> ((size_t) size, 0.125f);
        return e;
    }

    // Wraps the curves in a document whose table_size defaults to 4, so curveElement with size 4
    // matches it exactly.
    json document (std::vector<json> curves, int tableSize = 4)
    {
        json d;
        d["table_size"] = tableSize;
        d["gain_min_db"] = -24;
        d["curves"] = curves;
        return d;
    }

    // gainNorms lists, in order, the gain_norm of every curve the set keeps after loading.
    struct LoadCase
    {
        const char* name;
        json doc;
        bool loaded, hasAntiderivative;
        std::vector<float> gainNorms;
    };
}

TEST (LoadStaticCurves, AppliesTheFailureRules)
{
    auto noCurve = curveElement (0.1f, 4);
    noCurve.erase ("curve");
    auto noGain = curveElement (0.0f, 4);
    noGain.erase ("gain_norm");
    auto wrongType = curveElement (0.6f, 4);
    wrongType["curve"] = "not a list";
    // A 2048-point curve is the length that fits the default table size.
    json noTableSize = document ({ curveElement (0.0f, 2048) });
    noTableSize.erase ("table_size");

    // A set counts as loaded only when a curve survives and nothing has a wrong type. A curve
    // shorter than table_size is dropped, while a short curve_f1 only clears hasAntiderivative. A
    // type error stops the load at once but keeps the curves read before it.
    const std::vector<LoadCase> cases {
        { "two curves with antiderivatives", document ({ curveElement (0.0f, 4), curveElement (1.0f, 4) }), true, true, { 0.0f, 1.0f } },
        { "empty curves", document ({}), false, false, {} },
        { "element without curve and a non-object are skipped", document ({ noCurve, json (3), curveElement (0.7f, 4) }), true, true, { 0.7f } },
        { "missing gain_norm means 0.5", document ({ noGain }), true, true, { 0.5f } },
        { "one curve without curve_f1", document ({ curveElement (0.0f, 4), curveElement (1.0f, 4, false) }), true, false, { 0.0f, 1.0f } },
        { "wrong type stops the load, earlier curves stay", document ({ curveElement (0.2f, 4), wrongType, curveElement (0.9f, 4) }), false, false, { 0.2f } },
        { "table_size defaults to 2048", noTableSize, true, true, { 0.0f } },
        { "a short curve table is refused", document ({ curveElement (0.0f, 3), curveElement (1.0f, 4) }), true, true, { 1.0f } },
        { "a short curve_f1 counts as missing", document ({ [] { auto e = curveElement (0.0f, 4); e["curve_f1"] = { 0.0f }; return e; }() }), true, false, { 0.0f } },
        { "no curves member", json { { "table_size", 4 } }, false, false, {} },
        { "not an object", json::array ({ 1, 2 }), false, false, {} },
        { "table_size below two", document ({ curveElement (0.0f, 1) }, 1), false, false, {} },
    };

    for (const auto& c : cases)
    {
        StaticCurveSet set;
        loadStaticCurves (c.doc, set);
        EXPECT_EQ (set.loaded, c.loaded) << c.name;
        EXPECT_EQ (set.hasAntiderivative, c.hasAntiderivative) << c.name;
        ASSERT_EQ (set.curves.size(), c.gainNorms.size()) << c.name;
        for (size_t i = 0; i < c.gainNorms.size(); ++i)
            EXPECT_EQ (set.curves[i].gainNorm, c.gainNorms[i]) << c.name;
    }
}

TEST (LoadStaticCurves, ReadsTablesFromDocumentText)
{
    StaticCurveSet set;
    const std::string text = R"({"table_size": 3, "curves": [{"gain_norm": 0.25, "curve": [-1, 0, 0.5], "curve_f1": [0, -0.25, -0.125]}]})";
    loadStaticCurves (text.data(), text.size(), set);
    ASSERT_TRUE (set.loaded);
    EXPECT_EQ (set.tableSize, 3);
    EXPECT_EQ (set.curves[0].curve, (std::vector<float> { -1.0f, 0.0f, 0.5f }));
    EXPECT_EQ (set.curves[0].curveF1, (std::vector<float> { 0.0f, -0.25f, -0.125f }));
    // An unloaded set returns its first argument unchanged, as the loop below checks; this one
    // maps 0.5 to 0.25, halfway between its table values 0 and 0.5.
    EXPECT_FLOAT_EQ (set.lookup (0.5f, 0.25f), 0.25f);

    for (const std::string bad : { "", "{ not json", "null", "[]" })
    {
        StaticCurveSet unloaded;
        loadStaticCurves (bad.data(), bad.size(), unloaded);
        EXPECT_FALSE (unloaded.loaded) << bad;
        EXPECT_TRUE (unloaded.curves.empty()) << bad;
        EXPECT_EQ (unloaded.lookup (0.3f, 0.5f), 0.3f) << bad;
    }
}

// normFactorR keeps 1 unless diff_curve is a non-empty list and norm_factor_R is a number;
// norm_factor_L has no effect on it.
TEST (LoadExpansionDiffCurve, TakesNormFactorROnlyFromADocumentWithADiffCurve)
{
    const std::vector<std::pair<std::string, float>> cases {
        { R"({"diff_curve": [0.1, -0.2], "norm_factor_R": 0.7251815795898438, "norm_factor_L": 0.82})", 0.7251815795898438f },
        { R"({"norm_factor_R": 0.5})", 1.0f },
        { R"({"diff_curve": []})", 1.0f },
        { R"({"diff_curve": [0.1], "norm_factor_R": "0.5"})", 1.0f },
        { "", 1.0f },
        { "{ broken", 1.0f },
    };

    for (const auto& [text, expected] : cases)
    {
        ExpansionDiffCurve expansion;
        loadExpansionDiffCurve (text.data(), text.size(), expansion);
        EXPECT_EQ (expansion.normFactorR, expected) << text;
    }
}
