#include "engine/chain/LpfCutoff.h"

#include <gtest/gtest.h>

TEST (LpfCutoff, FollowsTheScaleWithinTheRatesLimits)
{
    struct Case { double hostRate, rate; float scale; double expected; };
    const Case cases[] {
        { 44100.0, 44100.0, 0.0f, 18975.78 },
        { 44100.0, 44100.0, 2.0f, 18975.78 },  // the index is limited to 0 at this host rate
        { 32000.0, 32000.0, 0.0f, 14400.0 },   // 0.45 x rate wins
        { 96000.0, 96000.0, 2.0f, 37951.57 },  // index limited to 1
        { 192000.0, 192000.0, 2.0f, 75903.14 },
        { 192000.0, 192000.0, 1.7f, 37951.57 }, // the scale is truncated
        { 48000.0, 192000.0, 2.0f, 18975.78 },  // an oversampled rate keeps the host's limit
        { 176400.0, 176400.0, 5.0f, 75903.14 },
        { 88200.0, 88200.0, -1.0f, 18975.78 },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (getLpfCutoff (c.rate, c.scale, maxLpfScaleIndexFor (c.hostRate)), c.expected)
            << c.hostRate << " Hz host, " << c.rate << " Hz, scale " << c.scale;

    EXPECT_EQ (maxLpfScaleIndexFor (88199.0), 0);
    EXPECT_EQ (maxLpfScaleIndexFor (88200.0), 1);
    EXPECT_EQ (maxLpfScaleIndexFor (176400.0), 2);
}
