#include "engine/analog/CorrectionFilter.h"
#include "engine/chain/OversampledStageDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

TEST (CorrectionFilter, ImpulseResponseIsTheSymmetricFir)
{
    for (int taps : { 0, 2, 32, 64 })
    {
        CorrectionFilterDesign d;
        d.taps = taps;
        d.halfTaps = taps / 2;
        for (int k = 0; k < taps / 2; ++k)
            d.setCoefficient (k, 0.01 * (k + 1) * (k % 3 == 0 ? -1.0 : 1.0));

        CorrectionFilter f;
        for (int run = 0; run < 2; ++run) // the second run follows a reset of a used history
        {
            f.reset();
            for (int n = 0; n < 200; ++n)
            {
                const auto y = f.process (n == 0 ? 1.0 : 0.0, d);
                double expected = 0.0;
                if (taps == 0)
                    expected = n == 0 ? 1.0 : 0.0;
                else if (n < taps)
                    expected = d.singleCoefficients[(size_t) (n < taps / 2 ? n : taps - 1 - n)];
                ASSERT_DOUBLE_EQ (y, expected) << taps << " taps, sample " << n;
            }
        }
    }
}

// The filter runs in single precision; against the same FIR in double precision, with the
// designs the oversampled stage uses, the difference stays far below audibility.
TEST (CorrectionFilter, SinglePrecisionNullsAgainstTheDoubleFir)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-0.3, 0.3);

    for (int power : { 1, 2 })
    {
        const auto d = designOversampledStage (power, 512, power == 1 ? 64 : 32).correction;
        CorrectionFilter f;
        std::vector<double> history;
        double peak = 0.0, residual = 0.0;

        for (int n = 0; n < 20000; ++n)
        {
            const auto x = 0.6 * std::sin (0.013 * n) + noise (random);
            history.insert (history.begin(), x);
            history.resize ((size_t) d.taps, 0.0);

            double reference = 0.0;
            for (int k = 0; k < d.halfTaps; ++k)
                reference += d.coefficients[(size_t) k] * (history[(size_t) k] + history[(size_t) (d.taps - 1 - k)]);

            peak = std::max (peak, std::abs (reference));
            residual = std::max (residual, std::abs (f.process (x, d) - reference));
        }

        const auto nullDb = 20.0 * std::log10 (residual / peak);
        std::printf ("%dx: residual peak %.1f dB below the output peak\n", 1 << power, -nullDb);
        EXPECT_LT (nullDb, -120.0) << power;
    }
}
