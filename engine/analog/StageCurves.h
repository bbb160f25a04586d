#pragma once

#include "StaticCurveSet.h"

#include <vector>

/** The one value of the expansion document that the tube's expansion term uses. */
struct ExpansionDiffCurve
{
    float normFactorR = 1.0f;
};

/** The measured curves the analog stage reads: the tube's, both transformer patterns with
    their gain tables, and the expansion scale. Filled once when the models load. */
struct StageCurves
{
    StaticCurveSet tubeCurves, transformerCurvesA, transformerCurvesB;
    std::vector<float> transformerGainTableA, transformerGainTableB;
    ExpansionDiffCurve expansionDiffCurve;

    const StaticCurveSet& transformerCurves (bool patternB) const noexcept { return patternB ? transformerCurvesB : transformerCurvesA; }
    const std::vector<float>& transformerGainTable (bool patternB) const noexcept { return patternB ? transformerGainTableB : transformerGainTableA; }
};
