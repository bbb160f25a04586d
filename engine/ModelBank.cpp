/*
 * Fills the ModelBank from resources compiled into the binary, then derives the transformer gain
 * tables from the curves just loaded.
 */
#include "ModelBank.h"

#include "BinaryData.h"

namespace
{
    template <typename Target, typename Loader>
    void loadResource (const char* name, Target& target, Loader&& load)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        // A missing or empty resource reaches the loader with a length of 0.
        load (data, data != nullptr && size > 0 ? (std::size_t) size : 0, target);
    }
}

void ModelBank::loadStaticCurveDocuments()
{
    const auto curves = [] (const char* d, std::size_t n, StaticCurveSet& s) { loadStaticCurves (d, n, s); };
    loadResource ("static_curves_tube_R_json", tubeCurves, curves);
    loadResource ("static_curves_trans_A_json", transformerCurvesA, curves);
    loadResource ("static_curves_trans_B_json", transformerCurvesB, curves);
    loadResource ("expansion_diff_hardware_json", expansionDiffCurve,
                  [] (const char* d, std::size_t n, ExpansionDiffCurve& e) { loadExpansionDiffCurve (d, n, e); });

    // Each table is built only after its transformer curve set has loaded, because the table is
    // derived from that set.
    buildCurveGainTable (transformerCurvesA, transformerGainTableA);
    buildCurveGainTable (transformerCurvesB, transformerGainTableB);
}
