#include "engine/analog/CorrectionFilter.h"

#include <gtest/gtest.h>

TEST (CorrectionFilter, ImpulseResponseIsTheSymmetricFir)
{
    for (int taps : { 0, 2, 32, 64 })
    {
        CorrectionFilterDesign d;
        d.taps = taps;
        d.halfTaps = taps / 2;
        for (int k = 0; k < taps / 2; ++k)
            d.coefficients[(size_t) k] = 0.01 * (k + 1) * (k % 3 == 0 ? -1.0 : 1.0);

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
                    expected = d.coefficients[(size_t) (n < taps / 2 ? n : taps - 1 - n)];
                ASSERT_DOUBLE_EQ (y, expected) << taps << " taps, sample " << n;
            }
        }
    }
}
