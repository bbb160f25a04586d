#pragma once

#include "CurveDocuments.h"
#include "StaticCurveSet.h"

#include <vector>

/** The engine's measured and trained data, loaded once at construction. */
struct ModelBank
{
    StaticCurveSet tubeCurves, transformerCurvesA, transformerCurvesB;
    std::vector<float> transformerGainTableA, transformerGainTableB;
    ExpansionDiffCurve expansionDiffCurve;

    /** Loads the three static-curve documents and the expansion document from the embedded
        resources, then builds the transformer sets' gain tables. */
    void loadStaticCurveDocuments();

    const StaticCurveSet& transformerCurves (bool patternB) const noexcept { return patternB ? transformerCurvesB : transformerCurvesA; }
    const std::vector<float>& transformerGainTable (bool patternB) const noexcept { return patternB ? transformerGainTableB : transformerGainTableA; }
};
