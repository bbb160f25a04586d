/*
 * Reads static-curve and expansion documents into the engine's curve structures, from parsed JSON
 * or from raw text. Text that is missing, empty or unparsable becomes a null value. Neither loader
 * accepts a null value, so its target is left unchanged.
 */
#include "CurveDocuments.h"

namespace
{
    nlohmann::json parseOrNull (const char* text, std::size_t numBytes)
    {
        if (text == nullptr || numBytes == 0)
            return {};

        auto parsed = nlohmann::json::parse (text, text + numBytes, nullptr, false);
        return parsed.is_discarded() ? nlohmann::json() : parsed;
    }

    bool isCurveDocument (const nlohmann::json& document)
    {
        return document.is_object() && document.contains ("curves");
    }

    void readCurves (const nlohmann::json& document, StaticCurveSet& set)
    {
        // The table size defaults to 2048. A size below 2 stops the load before any curve is read
        // or any flag is set.
        set.tableSize = document.value ("table_size", 2048);

        if (set.tableSize < 2)
            return;

        const auto size = (size_t) set.tableSize;
        bool allF1 = true;

        // Curves are appended to what the set already holds. An entry without a table is skipped,
        // and so is one whose length differs from table_size.
        for (const auto& element : document.at ("curves"))
        {
            if (! element.is_object() || ! element.contains ("curve"))
                continue;

            StaticCurve curve;
            curve.gainNorm = element.value ("gain_norm", 0.5f);
            element.at ("curve").get_to (curve.curve);

            if (curve.curve.size() != size)
                continue;

            if (element.contains ("curve_f1"))
                element.at ("curve_f1").get_to (curve.curveF1);

            // A missing curve_f1 leaves the vector empty, so it also falls into this branch.
            if (curve.curveF1.size() != size)
            {
                curve.curveF1.clear();
                allF1 = false;
            }

            set.curves.push_back (std::move (curve));
        }

        set.loaded = ! set.curves.empty();
        set.hasAntiderivative = allF1 && set.loaded;
    }
}

void loadStaticCurves (const nlohmann::json& document, StaticCurveSet& set)
{
    if (! isCurveDocument (document))
        return;

    try
    {
        readCurves (document, set);
    }
    catch (const nlohmann::json::exception&)
    {
        // A member of the wrong type ends the load; whatever was appended stays usable.
    }
}

void loadStaticCurves (const char* documentText, std::size_t numBytes, StaticCurveSet& set)
{
    loadStaticCurves (parseOrNull (documentText, numBytes), set);
}

void loadExpansionDiffCurve (const nlohmann::json& document, ExpansionDiffCurve& expansion)
{
    if (! document.is_object() || ! document.contains ("diff_curve"))
        return;

    try
    {
        // A norm_factor_R of the wrong type throws before the assignment, so the previous value
        // stays.
        expansion.normFactorR = document.value ("norm_factor_R", 1.0f);
    }
    catch (const nlohmann::json::exception&)
    {
    }
}

void loadExpansionDiffCurve (const char* documentText, std::size_t numBytes, ExpansionDiffCurve& expansion)
{
    loadExpansionDiffCurve (parseOrNull (documentText, numBytes), expansion);
}
