#pragma once

#include "../analog/StageCurves.h"

#include <nlohmann/json.hpp>
#include <cstddef>

/** Fills `set` from a static-curve document. A document without "curves" leaves the set
    empty; a curve without "curve_f1" turns the antiderivatives off for the whole set; a JSON
    type error ends the load with `loaded` false, keeping the curves read before it.
    Curves whose tables do not hold "table_size" values are skipped (a short table would be
    read past its end), and a "curve_f1" of the wrong length counts as missing. */
void loadStaticCurves (const nlohmann::json& document, StaticCurveSet& set);
void loadStaticCurves (const char* documentText, std::size_t numBytes, StaticCurveSet& set);

/** Takes "norm_factor_R" from an expansion document that holds "diff_curve". */
void loadExpansionDiffCurve (const nlohmann::json& document, ExpansionDiffCurve& expansion);
void loadExpansionDiffCurve (const char* documentText, std::size_t numBytes, ExpansionDiffCurve& expansion);
