#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

/** One measured transfer curve at one gain position.
    Entry i of `curve` belongs to x = 2 i / (tableSize - 1) - 1; `curveF1` is the running
    integral of `curve` over the table coordinate (x + 1) / 2 and may be empty. */
struct StaticCurve
{
    float gainNorm = 0.5f;
    std::vector<float> curve;
    std::vector<float> curveF1;
};

/** A family of static curves ordered by rising gain position. Lookups blend the two curves
    around the position and interpolate linearly inside each table. All arithmetic is float. */
struct StaticCurveSet
{
    std::vector<StaticCurve> curves;
    int tableSize = 2048;
    bool loaded = false;
    bool hasAntiderivative = false;

    float lookup (float x, float pos) const noexcept;
    float antiderivative (float x, float pos) const noexcept;

    /** First-order antiderivative anti-aliasing for the step xPrev -> x. The result lags
        the input by half a sample; a set without antiderivatives looks up the midpoint. */
    float processAdaa (float x, float xPrev, float pos) const noexcept;

    struct CurvePair
    {
        int lo = 0, hi = 0;
        float frac = 0.0f;
    };

    CurvePair choosePair (float pos) const noexcept;

    /** lookup and processAdaa with the pair chosen once for a position that holds still
        (a block's), instead of per sample. */
    float lookup (float x, const CurvePair& pair) const noexcept;
    float processAdaa (float x, float xPrev, const CurvePair& pair) const noexcept;

    /** The antiderivative at the end of the last step, which the next step starts from. */
    struct AdaaMemory
    {
        const StaticCurveSet* set = nullptr;
        CurvePair pair;
        float input = 0.0f, value = 0.0f;
    };

    /** processAdaa that keeps the antiderivative at x in `memory` and reuses it as the next
        step's start while the set and the pair stay: one table evaluation per sample. */
    float processAdaa (float x, float xPrev, const CurvePair& pair, AdaaMemory& memory) const noexcept;

private:
    struct TablePosition
    {
        int i = 0, i1 = 0;
        float f = 0.0f;
    };

    static TablePosition tablePosition (float x, int tableSize) noexcept;
    static float blend (const float* lo, const float* hi, const TablePosition& t, float frac) noexcept;
    float antiderivativeAt (float x, const CurvePair& pair) const noexcept;
};

// The per-sample functions live here so the oversampled stage inlines them.
inline StaticCurveSet::TablePosition StaticCurveSet::tablePosition (float x, int tableSize) noexcept
{
    const auto last = (float) (tableSize - 1);
    auto p = (x + 1.0f) * 0.5f * last;
    p = std::min (std::max (p, 0.0f), last);

    TablePosition t;
    t.i = (int) p;
    t.f = p - (float) t.i;
    t.i1 = std::min (t.i + 1, tableSize - 1);
    return t;
}

inline float StaticCurveSet::blend (const float* lo, const float* hi, const TablePosition& t, float frac) noexcept
{
    const auto a = t.f * lo[t.i1] + (1.0f - t.f) * lo[t.i];
    const auto b = t.f * hi[t.i1] + (1.0f - t.f) * hi[t.i];
    return a * (1.0f - frac) + b * frac;
}

inline float StaticCurveSet::lookup (float x, const CurvePair& pair) const noexcept
{
    if (curves.empty())
        return x;

    const auto t = tablePosition (x, tableSize);
    return blend (curves[(size_t) pair.lo].curve.data(), curves[(size_t) pair.hi].curve.data(), t, pair.frac);
}

inline float StaticCurveSet::antiderivativeAt (float x, const CurvePair& pair) const noexcept
{
    const auto& lo = curves[(size_t) pair.lo].curveF1;
    const auto& hi = curves[(size_t) pair.hi].curveF1;

    if (lo.empty() || hi.empty())
        return 0.0f;

    auto t = tablePosition (x, tableSize);
    t.i1 = std::min (t.i1, (int) std::min (lo.size(), hi.size()) - 1);
    return blend (lo.data(), hi.data(), t, pair.frac);
}

inline float StaticCurveSet::processAdaa (float x, float xPrev, const CurvePair& pair, AdaaMemory& memory) const noexcept
{
    const auto dx = x - xPrev;
    if (! hasAntiderivative || curves.empty() || std::abs (dx) < 1e-5f)
        return processAdaa (x, xPrev, pair);

    const auto samePair = memory.pair.lo == pair.lo && memory.pair.hi == pair.hi && memory.pair.frac == pair.frac;
    const auto atStart = memory.set == this && samePair && memory.input == xPrev ? memory.value : antiderivativeAt (xPrev, pair);
    const auto atEnd = antiderivativeAt (x, pair);
    // Field by field: one aggregate copy through the stack stalls on store forwarding.
    memory.set = this;
    memory.pair.lo = pair.lo;
    memory.pair.hi = pair.hi;
    memory.pair.frac = pair.frac;
    memory.input = x;
    memory.value = atEnd;
    return (atEnd - atStart) * 2.0f / dx;
}

/** Fills `table` with the inverse small-signal gain (at -18 dBFS) of each curve of `set`. */
void buildCurveGainTable (const StaticCurveSet& set, std::vector<float>& table);

/** Value of a gain table built by buildCurveGainTable at position `pos`. */
float interpolateCurveGain (const StaticCurveSet& set, const std::vector<float>& table, float pos) noexcept;
