#include "engine/analog/CorrectionFilter.h"
#include "engine/chain/OversampledStageDesign.h"
#include "SignalMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    CorrectionFilterDesign testDesign (int taps)
    {
        CorrectionFilterDesign d;
        d.taps = taps;
        d.halfTaps = taps / 2;
        for (int k = 0; k < taps / 2; ++k)
            d.coefficients[(size_t) k] = 0.01 * (k + 1) * (k % 3 == 0 ? -1.0 : 1.0);
        return d;
    }

    // The FIR's response at lag n to a unit impulse: the stored half mirrored.
    double impulseResponse (const CorrectionFilterDesign& d, int n)
    {
        if (d.taps == 0)
            return n == 0 ? 1.0 : 0.0;
        if (n < 0 || n >= d.taps)
            return 0.0;
        return d.coefficients[(size_t) (n < d.taps / 2 ? n : d.taps - 1 - n)];
    }

    template <typename T>
    void expectImpulseResponses()
    {
        constexpr int rightDelay = 5;
        constexpr double rightGain = -0.5;

        for (int taps : { 0, 2, 32, 64 })
        {
            const auto d = testDesign (taps);
            const auto c = StereoCorrectionFilter<T>::Coefficients::of (d);
            StereoCorrectionFilter<T> f;

            for (int run = 0; run < 2; ++run) // the second run follows a reset of a used history
            {
                f.reset();
                for (int n = 0; n < 200; ++n)
                {
                    T left = n == 0 ? T (1) : T (0), right = n == rightDelay ? T (rightGain) : T (0);
                    f.process (left, right, c);
                    // The coefficients are rounded to T, so float compares with float's tolerance.
                    const auto tolerance = std::is_same_v<T, float> ? 1e-7 : 1e-15;
                    ASSERT_NEAR (left, impulseResponse (d, n), tolerance) << taps << " taps, left, sample " << n;
                    ASSERT_NEAR (right, rightGain * impulseResponse (d, n - rightDelay), tolerance)
                        << taps << " taps, right, sample " << n;
                }
            }
        }
    }

    // Loud program-like material: two tones and a sweep, peaking near full scale.
    std::vector<double> program (int length, double peak)
    {
        std::vector<double> x ((size_t) length);
        for (int n = 0; n < length; ++n)
        {
            const auto t = (double) n / 96000.0;
            x[(size_t) n] = peak / 2.2 * (std::sin (2.0 * measure::pi * 97.0 * t) + 0.7 * std::sin (2.0 * measure::pi * 3100.0 * t)
                                          + 0.5 * std::sin (2.0 * measure::pi * (200.0 + 8000.0 * t) * t));
        }
        return x;
    }
}

// Each channel gets the symmetric FIR's impulse response and nothing of the other channel.
TEST (CorrectionFilter, EachChannelGetsTheSymmetricFir)
{
    expectImpulseResponses<double>();
    expectImpulseResponses<float>();
}

// Turning the stored frames into mid/side mid-stream continues exactly as a filter that had
// been fed mid/side all along: every stored frame, in both rings, is converted.
TEST (CorrectionFilter, TransformedHistoriesContinueTheTransformedInput)
{
    const auto d = testDesign (64);
    const auto c = StereoCorrectionFilter<double>::Coefficients::of (d);
    StereoCorrectionFilter<double> converted, midSide;
    const auto l = program (400, 0.9);
    auto r = l;
    std::reverse (r.begin(), r.end());

    for (int n = 0; n < 400; ++n)
    {
        if (n == 150)
            converted.transformFrames ([] (double& a, double& b) { const auto x = a, y = b; a = 0.5 * (x + y); b = 0.5 * (x - y); });

        double m = 0.5 * (l[(size_t) n] + r[(size_t) n]), s = 0.5 * (l[(size_t) n] - r[(size_t) n]);
        double a = n < 150 ? l[(size_t) n] : m, b = n < 150 ? r[(size_t) n] : s;
        converted.process (a, b, c);
        midSide.process (m, s, c);

        if (n >= 150)
        {
            ASSERT_NEAR (a, m, 1e-14) << n;
            ASSERT_NEAR (b, s, 1e-14) << n;
        }
    }
}

// The float chain filters in float. Against the double filter, fed the same float samples with
// the real 2x and 4x designs, the difference stays far below audibility at any level: a few
// units in the last place of a float output, about -132 dBFS on a loud signal, and falling with
// the signal on a quiet one (-60 dBFS peak: about -193 dBFS).
TEST (CorrectionFilter, FloatNullsAgainstDoubleOnLoudAndQuietSignals)
{
    struct Case { int power; double peak; double limitDbfs; };
    for (const auto& k : { Case { 1, 0.99, -125.0 }, Case { 2, 0.99, -125.0 }, Case { 1, 0.001, -185.0 }, Case { 2, 0.001, -185.0 } })
    {
        const auto design = designOversampledStage (k.power, 512, 64).correction;
        const auto cf = StereoCorrectionFilter<float>::Coefficients::of (design);
        const auto cd = StereoCorrectionFilter<double>::Coefficients::of (design);
        StereoCorrectionFilter<float> single;
        StereoCorrectionFilter<double> twin;

        const auto x = program (48000, k.peak);
        double worst = 0.0, outputPeak = 0.0;
        for (size_t n = 0; n < x.size(); ++n)
        {
            const auto in = (float) x[n]; // the float chain's samples are float already
            float l = in, r = -in;
            double dl = in, dr = -in;
            single.process (l, r, cf);
            twin.process (dl, dr, cd);
            worst = std::max ({ worst, std::abs (l - dl), std::abs (r - dr) });
            outputPeak = std::max (outputPeak, std::abs (dl));
        }

        EXPECT_LT (measure::toDb (worst), k.limitDbfs) << "power " << k.power << ", peak " << k.peak;
        EXPECT_GT (outputPeak, 0.5 * k.peak) << "the signal passes";
    }
}

// A chain that switches precision carries the histories over: the float filter continues what
// the double one started.
TEST (CorrectionFilter, APrecisionSwitchCarriesTheHistoriesOver)
{
    const auto design = designOversampledStage (1, 512, 64).correction;
    const auto cf = StereoCorrectionFilter<float>::Coefficients::of (design);
    const auto cd = StereoCorrectionFilter<double>::Coefficients::of (design);
    StereoCorrectionFilter<double> twin, reference;
    StereoCorrectionFilter<float> single;
    const auto x = program (300, 0.9);

    for (size_t n = 0; n < x.size(); ++n)
    {
        if (n == 200)
            single.copyFrom (twin);

        double dl = x[n], dr = 0.5 * x[n], rl = x[n], rr = 0.5 * x[n];
        reference.process (rl, rr, cd);

        if (n < 200)
            twin.process (dl, dr, cd);
        else
        {
            float l = (float) x[n], r = (float) (0.5 * x[n]);
            single.process (l, r, cf);
            ASSERT_NEAR (l, rl, 1e-6) << n;
            ASSERT_NEAR (r, rr, 1e-6) << n;
        }
    }
}
