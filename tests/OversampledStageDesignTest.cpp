// The correction filter design and the latency arithmetic of the oversampled stage, measured on
// the filter's frequency response, and what a factor change does to the reported latency.
#include "ChainRig.h"
#include "engine/chain/OversampledStageDesign.h"

#include <gtest/gtest.h>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Zero-phase amplitude of the symmetric FIR at w (radians per oversampled sample).
double firAmplitude (const CorrectionFilterDesign& d, double w)
{
    double sum = 0.0;
    for (int j = 0; j < d.halfTaps; ++j)
        sum += d.coefficients[(size_t) j] * 2.0 * std::cos ((d.halfTaps - 0.5 - j) * w);
    return sum;
}

double db (double gain) { return 20.0 * std::log10 (std::max (std::abs (gain), 1.0e-30)); }

struct Figures
{
    double passbandDeviationDb; // ADAA times FIR, 0 .. 0.9 x host Nyquist
    double nyquistDb;           // ADAA times FIR at the host Nyquist frequency
    double stopbandDb;          // FIR alone, worst point from the stopband edge to pi
};

Figures measure (const CorrectionFilterDesign& d, int factor, double edge)
{
    Figures f { 0.0, 0.0, -1000.0 };
    const double hostNyquist = pi / factor;
    for (int i = 0; i <= 2000; ++i)
    {
        const double w = 0.9 * hostNyquist * i / 2000.0;
        f.passbandDeviationDb = std::max (f.passbandDeviationDb, std::abs (db (std::cos (w / 2.0) * firAmplitude (d, w))));
        const double ws = edge + (pi - edge) * i / 2000.0;
        f.stopbandDb = std::max (f.stopbandDb, db (firAmplitude (d, ws)));
    }
    f.nyquistDb = db (std::cos (hostNyquist / 2.0) * firAmplitude (d, hostNyquist));
    return f;
}

TEST (OversampledStageDesign, CorrectionFilterIsFlatToTheHostBandAndRejectsAboveIt)
{
    struct Case
    {
        int power;
        double edge, maxPassbandDb, maxStopbandDb;
    };
    for (const auto& c : { Case { 1, 0.7 * pi, 0.01, -80.0 }, Case { 2, 0.5 * pi, 0.02, -55.0 } })
    {
        const auto design = designOversampledStage (c.power, 512, c.power == 1 ? 64 : 32);
        const auto f = measure (design.correction, 1 << c.power, c.edge);
        std::printf ("%dx: passband deviation %.4f dB to 0.9 x Nyquist, %.2f dB at Nyquist, stopband %.1f dB\n",
                     1 << c.power, f.passbandDeviationDb, f.nyquistDb, f.stopbandDb);
        EXPECT_LT (f.passbandDeviationDb, c.maxPassbandDb) << c.power;
        EXPECT_LT (f.stopbandDb, c.maxStopbandDb) << c.power;
        // A plain pass-through (the singular fall-back) would have neither property.
        EXPECT_NE (design.correction.coefficients[1], 0.0);
    }
}

TEST (OversampledStageDesign, SolverPivotsAndReportsASingularSystem)
{
    using Matrix = std::vector<std::vector<double>>;
    std::vector<double> x;

    // A zero leading entry needs a row swap.
    Matrix swap { { 0.0, 1.0 }, { 1.0, 0.0 } };
    std::vector<double> b { 2.0, 3.0 };
    ASSERT_TRUE (solveWithPartialPivoting (swap, b, x));
    EXPECT_DOUBLE_EQ (x[0], 3.0);
    EXPECT_DOUBLE_EQ (x[1], 2.0);

    // A tiny leading pivot: without choosing the larger row the first unknown comes out as 0.
    Matrix tiny { { 1.0e-20, 1.0 }, { 1.0, 1.0 } };
    b = { 1.0, 2.0 };
    ASSERT_TRUE (solveWithPartialPivoting (tiny, b, x));
    EXPECT_NEAR (x[0], 1.0, 1.0e-12);
    EXPECT_NEAR (x[1], 1.0, 1.0e-12);

    // Two equal rows: singular, and x is left as it was.
    Matrix singular { { 1.0, 2.0, 3.0 }, { 2.0, 4.0, 6.0 }, { 0.0, 1.0, 1.0 } };
    b = { 1.0, 2.0, 3.0 };
    x = { 7.0 };
    EXPECT_FALSE (solveWithPartialPivoting (singular, b, x));
    EXPECT_EQ (x, std::vector<double> { 7.0 });
}

TEST (OversampledStageDesign, LatencyIsAWholeNumberOfHostSamples)
{
    for (int blockSize : { 1, 64, 512, 4096 })
        for (int power : { 1, 2 })
        {
            const int factor = 1 << power;
            const int extra = power == 1 ? 64 : 32;
            const auto design = designOversampledStage (power, blockSize, extra);
            const auto& d = design.correction;

            juce::dsp::Oversampling<float> probe (2, (size_t) power, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                  true, false);
            probe.initProcessing ((size_t) blockSize);
            const int m = (int) std::round ((float) factor * probe.getLatencyInSamples());

            EXPECT_EQ (d.taps, extra);
            EXPECT_EQ (d.halfTaps, extra / 2);
            EXPECT_GE (d.alignmentSamples, 0);
            EXPECT_LT (d.alignmentSamples, factor);
            EXPECT_EQ (design.engineLatency * factor, m + d.halfTaps + extra + d.alignmentSamples);
        }

    const auto none = designOversampledStage (0, 512, 0);
    EXPECT_EQ (none.engineLatency, 0);
    EXPECT_EQ (none.correction.taps, 0);
    EXPECT_EQ (none.correction.alignmentSamples, 0);
}

TEST (OversampledStageDesign, SwitchingTwoToFourTimesMovesThePadNotTheReportedLatency)
{
    chain::Rig rig (48000.0, 256, 1, false);
    auto& p = *rig.processor;
    rig.run (2, chain::constant (0.0));
    const int latency = p.getLatencySamples();
    const int pad2 = p.engine.getLatencyPad();
    ASSERT_GT (latency, 0);
    EXPECT_EQ (latency, p.engine.getMaxLatency());

    chain::set (p, "oversample", 2.0f);
    rig.run (2, chain::constant (0.0));
    EXPECT_EQ (p.getLatencySamples(), latency);
    EXPECT_EQ (p.engine.getOversamplingPower(), 2);
    // One of the two factors has the larger engine latency and no pad; the other makes up the difference.
    const int pad4 = p.engine.getLatencyPad();
    EXPECT_NE (pad2, pad4);
    EXPECT_EQ (std::min (pad2, pad4), 0);

    chain::set (p, "oversample", 0.0f);
    rig.run (2, chain::constant (0.0));
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.engine.getLatencyPad(), 0);
}
} // namespace
