// The filter document and the host-rate filters: which entries count, the resonance mapping,
// and redesigns only past their thresholds.
#include "engine/chain/ChainFilters.h"
#include "engine/models/ModelBank.h"

#include <gtest/gtest.h>

namespace
{
// The expected numbers are taken from the embedded document. The LPF's current Q starts equal to
// its document Q.
TEST (FilterSpec, EmbeddedDocumentGivesTheMeasuredCornersAndQs)
{
    const auto specs = loadFilterCoefficients (parseEmbeddedJson ("filter_coefficients_json"));
    // EXPECT_FLOAT_EQ allows 4 float ULPs, so the long literals match their float conversions.
    EXPECT_FLOAT_EQ (specs.xfmrHpf.cutoffHz, 5.0f);
    EXPECT_FLOAT_EQ (specs.xfmrHpf.documentQ, 1.2549249999999987f);
    EXPECT_FLOAT_EQ (specs.tubeHpf.cutoffHz, 5.46875f);
    EXPECT_FLOAT_EQ (specs.tubeHpf.documentQ, 1.222336718749999f);
    EXPECT_FLOAT_EQ (specs.tubeLpf.documentQ, 1.1986276677578838f);
    EXPECT_FLOAT_EQ (specs.tubeLpf.currentQ, specs.tubeLpf.documentQ);
}

TEST (FilterSpec, AbsentOrMalformedEntriesKeepTheDefaults)
{
    struct Case
    {
        const char* json;
        // These are the expected results; the defaults are 5 Hz for the transformer HPF, 24 Hz for
        // the tube HPF and Q 0.707.
        float xfmrFc, xfmrQ, tubeFc, tubeQ, lpfQ;
    };
    // Each field is read on its own. "[1, 2]" is not an object, so everything stays at defaults. A
    // string in place of xfmr_hpf is ignored while the tube LPF's Q 2.0 is still taken. An
    // xfmr_hpf_A key is ignored, and a non-numeric fc keeps 5 Hz while Q 1.5 is accepted.
    const Case cases[] {
        { "{}", 5.0f, 0.707f, 24.0f, 0.707f, 0.707f },
        { "[1, 2]", 5.0f, 0.707f, 24.0f, 0.707f, 0.707f },
        { R"({"tube_hpf": {"fc": 30.0}})", 5.0f, 0.707f, 30.0f, 0.707f, 0.707f },
        { R"({"tube_lpf": {"fc": 1000.0, "Q": 2.0}, "xfmr_hpf": "broken"})", 5.0f, 0.707f, 24.0f, 0.707f, 2.0f },
        { R"({"xfmr_hpf_A": {"fc": 9.0, "Q": 3.0}, "xfmr_hpf": {"fc": "x", "Q": 1.5}})", 5.0f, 1.5f, 24.0f, 0.707f, 0.707f },
    };
    for (const auto& c : cases)
    {
        const auto specs = loadFilterCoefficients (nlohmann::json::parse (c.json));
        EXPECT_FLOAT_EQ (specs.xfmrHpf.cutoffHz, c.xfmrFc) << c.json;
        EXPECT_FLOAT_EQ (specs.xfmrHpf.documentQ, c.xfmrQ) << c.json;
        EXPECT_FLOAT_EQ (specs.tubeHpf.cutoffHz, c.tubeFc) << c.json;
        EXPECT_FLOAT_EQ (specs.tubeHpf.documentQ, c.tubeQ) << c.json;
        EXPECT_FLOAT_EQ (specs.tubeLpf.documentQ, c.lpfQ) << c.json;
    }
}

TEST (ChainFilters, ResonanceMovesQBetweenNeutralAndTheDocument)
{
    // The mapping is linear, Q = 0.707 + r/100 × (document Q − 0.707), with resonance capped at
    // 100. For example, r = 50 gives 0.707 + 0.5 × 0.493 = 0.9535, and r = 150 gives the document
    // Q.
    EXPECT_FLOAT_EQ (ChainFilters::mappedQ (0.0f, 1.2f), 0.707f);
    EXPECT_FLOAT_EQ (ChainFilters::mappedQ (100.0f, 1.2f), 1.2f);
    EXPECT_FLOAT_EQ (ChainFilters::mappedQ (50.0f, 1.2f), 0.707f + 0.5f * (1.2f - 0.707f));
    EXPECT_FLOAT_EQ (ChainFilters::mappedQ (150.0f, 1.2f), 1.2f);
}

TEST (ChainFilters, RedesignsOnlyPastTheirThresholds)
{
    ChainFilters f;
    f.specs = loadFilterCoefficients (parseEmbeddedJson ("filter_coefficients_json"));
    f.prepare (48000.0, 96000.0, 0);
    // Both resonances start at 50, HPF Tight is off, and the scale is 0.
    ChainFilters::Settings s { 50.0f, 50.0f, false, 0 };
    f.update (s, 48000.0, 96000.0);
    // Pointer identity shows whether a redesign replaced the coefficient object.
    const auto* lowPass = f.lowPassFilters[0].coefficients.get();
    const auto* highPass = f.highPassFilters[0].coefficients.get();
    EXPECT_EQ (f.lowPassFilters[1].coefficients.get(), lowPass); // both channels share one design

    // A 0.005 move on each resonance stays under the threshold, so neither filter is redesigned.
    s.lpfResonance += 0.005f;
    s.hpfResonance -= 0.005f;
    f.update (s, 48000.0, 96000.0);
    EXPECT_EQ (f.lowPassFilters[0].coefficients.get(), lowPass);
    EXPECT_EQ (f.highPassFilters[0].coefficients.get(), highPass);

    // The LPF resonance has now moved 0.025 from its designed value, which is past the threshold;
    // the HPF, unchanged since, keeps its design.
    s.lpfResonance += 0.02f;
    f.update (s, 48000.0, 96000.0);
    EXPECT_NE (f.lowPassFilters[0].coefficients.get(), lowPass);
    EXPECT_EQ (f.highPassFilters[0].coefficients.get(), highPass);

    // HPF Tight picks the tube corner at both rates.
    s.hpfTight = true;
    f.update (s, 48000.0, 96000.0);
    EXPECT_NE (f.highPassFilters[0].coefficients.get(), highPass);
    EXPECT_FLOAT_EQ (f.currentHighPassSpec().cutoffHz, 5.46875f);
    // The five stored coefficients of a second-order section, computed at the oversampled rate of
    // 96 kHz with the tube corner and its current Q.
    const auto expected = juce::dsp::IIR::Coefficients<double>::makeHighPass (96000.0, 5.46875, f.specs.tubeHpf.currentQ);
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ (f.highPassFiltersOversampled[1].coefficients->coefficients[i], expected->coefficients[i]);
}

TEST (ChainFilters, LowPassCornerFollowsTheScaleWithinTheRate)
{
    struct Case
    {
        double rate;
        int scale;
        double corner;
    };
    // At scale 2, the corner at 96 kHz is twice the 44.1 kHz one and at 192 kHz four times. At 32
    // kHz with scale 0 the corner is 14400 Hz, 0.45 of the rate.
    for (const auto& c : { Case { 44100.0, 2, 18975.78 }, Case { 96000.0, 2, 37951.57 }, Case { 192000.0, 2, 75903.14 },
                           Case { 32000.0, 0, 14400.0 } })
    {
        ChainFilters f;
        f.prepare (c.rate, c.rate * 2.0, c.scale);
        // Zero resonance maps to Q 0.707, which the expected design uses.
        f.update ({ 0.0f, 0.0f, false, c.scale }, c.rate, c.rate * 2.0);
        const auto expected = juce::dsp::IIR::Coefficients<double>::makeLowPass (c.rate, c.corner, 0.707);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR (f.lowPassFilters[0].coefficients->coefficients[i], expected->coefficients[i], 1.0e-6) << c.rate;
    }
}
} // namespace
