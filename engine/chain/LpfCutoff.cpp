/*
 * Chooses the low-pass corner. The float scale truncates to an index (1.9 gives 1), which is
 * capped by the rate's maximum. At 32 kHz the 0.45 limit gives 14400 Hz.
 */
#include "LpfCutoff.h"

#include <algorithm>

int maxLpfScaleIndexFor (double hostRate) noexcept
{
    return hostRate >= 176400.0 ? 2 : hostRate >= 88200.0 ? 1 : 0;
}

double getLpfCutoff (double sampleRate, float lpfScale, int maxLpfScaleIndex) noexcept
{
    static constexpr double corners[] { 18975.78, 37951.57, 75903.14 };
    const auto index = std::clamp ((int) lpfScale, 0, std::clamp (maxLpfScaleIndex, 0, 2));
    const auto limit = 0.45 * sampleRate;
    return corners[index] <= limit ? corners[index] : limit;
}
