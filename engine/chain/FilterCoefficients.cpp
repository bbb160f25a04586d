/*
 * Fills the three filter specs from a JSON document, keeping each default wherever an entry is not
 * an object or a field is not a number.
 */
#include "FilterCoefficients.h"

namespace
{
void readEntry (const nlohmann::json& document, const char* name, FilterSpec& spec, bool keepCorner)
{
    const auto entry = document.find (name);
    if (entry == document.end() || ! entry->is_object())
        return;

    // The low-pass corner comes from the LPF scale, so its "fc" is never read.
    if (keepCorner)
        if (const auto fc = entry->find ("fc"); fc != entry->end() && fc->is_number())
            spec.cutoffHz = fc->get<float>();

    if (const auto q = entry->find ("Q"); q != entry->end() && q->is_number())
        spec.currentQ = q->get<float>();
}
} // namespace

FilterSpecs loadFilterCoefficients (const nlohmann::json& document)
{
    FilterSpecs specs;
    if (document.is_object())
    {
        readEntry (document, "tube_lpf", specs.tubeLpf, false);
        readEntry (document, "xfmr_hpf", specs.xfmrHpf, true);
        readEntry (document, "tube_hpf", specs.tubeHpf, true);
    }

    // The loaded Q becomes the 100 % resonance target; currentQ starts equal to it.
    for (auto* spec : { &specs.tubeLpf, &specs.xfmrHpf, &specs.tubeHpf })
        spec->documentQ = spec->currentQ;
    return specs;
}
