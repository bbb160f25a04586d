#pragma once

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
    float antiderivativeAt (float x, const CurvePair& pair) const noexcept;
};

/** Fills `table` with the inverse small-signal gain (at -18 dBFS) of each curve of `set`. */
void buildCurveGainTable (const StaticCurveSet& set, std::vector<float>& table);

/** Value of a gain table built by buildCurveGainTable at position `pos`. */
float interpolateCurveGain (const StaticCurveSet& set, const std::vector<float>& table, float pos) noexcept;
