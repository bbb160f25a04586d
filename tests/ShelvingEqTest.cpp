/*
 * Measures the EQ's low and high shelves with sine tones at several rates and gains and compares
 * them with an analog prototype evaluated at the warped frequency. It also checks the corner
 * formulas and that a redesign happens only when a gain moves far enough or one is forced.
 */
#include "engine/analog/ShelvingEq.h"
#include "SignalMeasurement.h"

#include <gtest/gtest.h>
#include <complex>

namespace
{
    // The analog shelf prototypes the design follows (corner at half the dB gain), evaluated
    // at the bilinear-warped frequency so that a correct digital design matches them exactly.
    double prototypeDb (bool low, double gainDb, double cornerHz, double q, double f, double rate)
    {
        // A is the square root of the linear gain. At s = 0 the low shelf gives A·A/1 = A², the
        // full gain, and tends to 1 as s grows; the high shelf does the reverse.
        const auto A = std::pow (10.0, gainDb / 40.0);
        // Warped frequency in units of the corner, so w is 1 at the corner.
        const auto w = std::tan (measure::pi * f / rate) / std::tan (measure::pi * cornerHz / rate);
        const std::complex<double> s (0.0, w);
        const auto k = std::sqrt (A) / q;
        const auto h = low ? A * (s * s + k * s + A) / (A * s * s + k * s + 1.0)
                           : A * (A * s * s + k * s + 1.0) / (s * s + k * s + A);
        return measure::toDb (std::abs (h));
    }

    double measuredDb (ShelvingEq& eq, bool low, double f, double rate)
    {
        eq.reset();
        const auto cycles = 30.0;
        // 0.2 s of output is skipped so the start-up transient is not measured, then 30 cycles are
        // kept: at 96 kHz and 20 Hz that is 19200 + 144000 samples.
        const auto settle = (int) (rate * 0.2);
        const auto length = settle + (int) std::ceil (cycles * rate / f);
        const auto in = measure::sine (f, rate, length);
        std::vector<double> out (in.size());
        for (size_t n = 0; n < in.size(); ++n)
            out[n] = low ? eq.processLow (in[n], 0) : eq.processHigh (in[n], 0);
        const auto count = in.size() - (size_t) settle;
        // Output over input amplitude over the same span, so the window's own scaling cancels.
        return measure::toDb (measure::amplitudeAt (out, f, rate, (size_t) settle, count)
                              / measure::amplitudeAt (in, f, rate, (size_t) settle, count));
    }
}

TEST (ShelvingEq, MeasuredResponseMatchesCornerQAndGain)
{
    for (double rate : { 88200.0, 96000.0, 192000.0 })
        for (float gain : { -6.0f, -2.5f, 0.0f, 3.0f, 6.0f })
        {
            ShelvingEq eq;
            eq.prepare (rate);
            eq.updateDesign (gain, gain, rate);

            // Corners move an octave per 3 dB of gain: at 6 dB the low corner is 125.8 / 4 = 31.45
            // Hz, as checked at the end.
            const auto lowCorner = 125.8 * std::pow (2.0, -std::abs (gain) / 3.0);
            const auto highCorner = 2212.5 * std::pow (2.0, std::abs (gain) / 3.0);

            for (double f : { 20.0, lowCorner / 2, lowCorner, lowCorner * 2, 1000.0 })
                EXPECT_NEAR (measuredDb (eq, true, f, rate), prototypeDb (true, gain, lowCorner, 0.603, f, rate), 0.02)
                    << "low shelf " << gain << " dB at " << f << " Hz, rate " << rate;

            for (double f : { 300.0, highCorner / 2, highCorner, highCorner * 2, 18000.0 })
                EXPECT_NEAR (measuredDb (eq, false, f, rate), prototypeDb (false, gain, highCorner, 0.352, f, rate), 0.02)
                    << "high shelf " << gain << " dB at " << f << " Hz, rate " << rate;

            // Independent of the prototype: half the gain at the corner.
            EXPECT_NEAR (measuredDb (eq, true, lowCorner, rate), gain / 2.0, 0.05);
            EXPECT_NEAR (measuredDb (eq, false, highCorner, rate), gain / 2.0, 0.05);
        }

    EXPECT_NEAR (ShelvingEq::lowShelfCornerHz (6.0f), 31.45, 1e-9);
    EXPECT_NEAR (ShelvingEq::highShelfCornerHz (-6.0f), 8850.0, 1e-9);
}

TEST (ShelvingEq, RedesignsOnlyWhenTheGainMovesMoreThanAFiftiethOfADecibel)
{
    const double rate = 96000.0;
    ShelvingEq eq;
    eq.prepare (rate);
    EXPECT_NEAR (measuredDb (eq, true, 20.0, rate), 0.0, 0.01) << "prepared shelves are unity";

    eq.updateDesign (3.0f, -3.0f, rate);
    const auto designed = measuredDb (eq, true, 20.0, rate);
    EXPECT_NEAR (designed, prototypeDb (true, 3.0, ShelvingEq::lowShelfCornerHz (3.0f), 0.603, 20.0, rate), 0.02);

    // Moves of 0.05 and 0.04 dB stay below the threshold, so both stored gains and the measured
    // response must be exactly unchanged.
    eq.updateDesign (3.05f, -2.96f, rate);
    EXPECT_EQ (eq.getLastLowShelfGain(), 3.0f);
    EXPECT_EQ (eq.getLastHighShelfGain(), -3.0f);
    EXPECT_EQ (measuredDb (eq, true, 20.0, rate), designed);

    // A 0.07 dB move exceeds it, so the low shelf is redesigned while the high gain stays.
    eq.updateDesign (3.07f, -3.0f, rate);
    EXPECT_EQ (eq.getLastLowShelfGain(), 3.07f);
    EXPECT_NEAR (measuredDb (eq, true, 20.0, rate), prototypeDb (true, 3.07, ShelvingEq::lowShelfCornerHz (3.07f), 0.603, 20.0, rate), 0.02);
    EXPECT_GT (measuredDb (eq, true, 20.0, rate), designed + 0.03);

    // The gains are unchanged, so only the forced redesign lets the new rate apply; the expected
    // high corner at -3 dB is 2212.5 × 2 = 4425 Hz.
    eq.forceRedesign();
    eq.updateDesign (3.07f, -3.0f, 192000.0);
    EXPECT_EQ (eq.getLastLowShelfGain(), 3.07f);
    EXPECT_NEAR (measuredDb (eq, false, 8000.0, 192000.0), prototypeDb (false, -3.0, 2212.5 * std::pow (2.0, 1.0), 0.352, 8000.0, 192000.0), 0.02)
        << "a forced redesign uses the new rate";
}
