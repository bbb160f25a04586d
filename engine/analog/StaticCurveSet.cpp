#include "StaticCurveSet.h"

#include <algorithm>
#include <cmath>

namespace
{
    float fractionBetween (float pos, float g0, float g1) noexcept
    {
        const auto gap = g1 - g0;
        return gap > 1e-6f ? (pos - g0) / gap : 0.0f;
    }
}

StaticCurveSet::CurvePair StaticCurveSet::choosePair (float pos) const noexcept
{
    CurvePair pair;
    const auto n = (int) curves.size();

    if (n <= 1)
        return pair;

    for (int i = 0; i < n - 1; ++i)
    {
        const auto g1 = curves[(size_t) i + 1].gainNorm;

        if (pos <= g1)
        {
            pair.lo = i;
            pair.hi = i + 1;
            pair.frac = fractionBetween (pos, curves[(size_t) i].gainNorm, g1);
            break;
        }
    }

    if (pos > curves[(size_t) n - 1].gainNorm)
        pair = { n - 1, n - 1, 0.0f };

    return pair;
}

float StaticCurveSet::lookup (float x, float pos) const noexcept
{
    return curves.empty() ? x : lookup (x, choosePair (pos));
}

float StaticCurveSet::antiderivative (float x, float pos) const noexcept
{
    return curves.empty() ? 0.0f : antiderivativeAt (x, choosePair (pos));
}

float StaticCurveSet::processAdaa (float x, float xPrev, float pos) const noexcept
{
    return processAdaa (x, xPrev, choosePair (pos));
}

float StaticCurveSet::processAdaa (float x, float xPrev, const CurvePair& pair) const noexcept
{
    const auto dx = x - xPrev;

    // Without antiderivatives the midpoint keeps the half-sample lag that the correction filter
    // and the alignment delays are built around; a plain lookup of x would not.
    if (! hasAntiderivative || curves.empty() || std::abs (dx) < 1e-5f)
        return lookup ((x + xPrev) * 0.5f, pair);

    // curveF1 integrates over (x + 1) / 2, half the span of x: hence the factor 2.
    return (antiderivativeAt (x, pair) - antiderivativeAt (xPrev, pair)) * 2.0f / dx;
}

void buildCurveGainTable (const StaticCurveSet& set, std::vector<float>& table)
{
    table.clear();

    if (! set.loaded)
        return;

    constexpr float level = 0.12589f; // -18 dBFS

    for (const auto& curve : set.curves)
    {
        const auto a = std::abs (set.lookup (level, curve.gainNorm));
        const auto b = std::abs (set.lookup (-level, curve.gainNorm));
        const auto g = (a + b) * 0.5f / level;
        table.push_back (g > 1e-6f ? 1.0f / g : 1.0f);
    }
}

float interpolateCurveGain (const StaticCurveSet& set, const std::vector<float>& table, float pos) noexcept
{
    const auto n = (int) set.curves.size();

    if (table.empty() || n == 0)
        return 1.0f;

    if (n == 1)
        return table[0];

    // A table shorter than the set (not built from it) must not be read past its end.
    const auto last = std::min (n, (int) table.size()) - 1;

    for (int i = 0; i < last; ++i)
    {
        const auto g1 = set.curves[(size_t) i + 1].gainNorm;

        if (pos <= g1)
        {
            const auto frac = fractionBetween (pos, set.curves[(size_t) i].gainNorm, g1);
            return (1.0f - frac) * table[(size_t) i] + frac * table[(size_t) i + 1];
        }
    }

    return table[(size_t) last];
}
