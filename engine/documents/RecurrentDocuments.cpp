/*
 * Turns a parsed recurrent-model JSON document into the tensors the layer setters take, and reads
 * its metadata values. extractLstmTensors transposes the input and recurrent weight tables, adds
 * the two bias vectors and copies the output layer. fitsHiddenSize then checks those shapes
 * against a unit count, and padToTwoInputs widens a one-input table. The metadata readers return
 * the given fallback when the object or the member is absent.
 */
#include "RecurrentDocuments.h"

bool LstmTensors::isComplete() const
{
    return ! inputWeights.empty() && ! recurrentWeights.empty() && ! bias.empty()
        && ! outputWeights.empty() && ! outputBias.empty();
}

bool LstmTensors::fitsHiddenSize (int hidden) const
{
    // Each unit has four gates, so every weight row holds 4H values: with H = 32 each row must
    // hold 128 entries and bias must hold 128.
    const auto gates = (size_t) (4 * hidden);
    const auto rowsFit = [] (const FloatTable& t, size_t length) {
        for (const auto& row : t)
            if (row.size() != length)
                return false;
        return true;
    };

    // isComplete comes first so that outputWeights[0] is read only when that table has at least
    // one row.
    return isComplete()
        && (inputWeights.size() == 1 || inputWeights.size() == 2) && rowsFit (inputWeights, gates)
        && recurrentWeights.size() == (size_t) hidden && rowsFit (recurrentWeights, gates)
        && bias.size() == gates
        && outputWeights[0].size() == (size_t) hidden;
}

void LstmTensors::padToTwoInputs()
{
    // Only a one-row table is widened, so a second call adds nothing.
    if (inputWeights.size() == 1)
        inputWeights.emplace_back (inputWeights[0].size(), 0.0f);
}

FloatTable transposeTable (const FloatTable& table)
{
    if (table.empty())
        return {};

    const auto rows = table.size();
    const auto cols = table[0].size();
    for (const auto& row : table)
        if (row.size() != cols)
            return {};

    // The result has cols rows of rows values each: a 128x2 table becomes 2x128.
    FloatTable out (cols, std::vector<float> (rows));
    for (size_t r = 0; r < rows; ++r)
        for (size_t c = 0; c < cols; ++c)
            out[c][r] = table[r][c];
    return out;
}

LstmTensors extractLstmTensors (const nlohmann::json& document)
{
    LstmTensors t;
    if (! document.is_object())
        return t;

    try
    {
        if (document.contains ("lstm.weight_ih_l0"))
            t.inputWeights = transposeTable (document.at ("lstm.weight_ih_l0").get<FloatTable>());
        if (document.contains ("lstm.weight_hh_l0"))
            t.recurrentWeights = transposeTable (document.at ("lstm.weight_hh_l0").get<FloatTable>());
        // Bias is set only when both bias members exist; with either one missing it stays empty
        // and isComplete fails.
        if (document.contains ("lstm.bias_ih_l0") && document.contains ("lstm.bias_hh_l0"))
        {
            const auto ih = document.at ("lstm.bias_ih_l0").get<std::vector<float>>();
            const auto hh = document.at ("lstm.bias_hh_l0").get<std::vector<float>>();
            // The length follows the input bias: a shorter recurrent bias adds zero where it has
            // no entry, and extra recurrent entries are dropped.
            t.bias.assign (ih.size(), 0.0f);
            for (size_t k = 0; k < ih.size(); ++k)
                t.bias[k] = ih[k] + (k < hh.size() ? hh[k] : 0.0f);
        }
        if (document.contains ("linear.weight"))
            t.outputWeights = document.at ("linear.weight").get<FloatTable>();
        if (document.contains ("linear.bias"))
            t.outputBias = document.at ("linear.bias").get<std::vector<float>>();
    }
    catch (const nlohmann::json::exception&)
    {
        // A JSON type error discards everything already read, so the caller gets empty tensors
        // rather than a partial set.
        return {};
    }
    return t;
}

float readMetadataValue (const nlohmann::json& document, const char* key, float fallback)
{
    if (! document.is_object() || ! document.contains ("__metadata__"))
        return fallback;
    const auto& metadata = document.at ("__metadata__");
    if (! metadata.is_object() || ! metadata.contains (key))
        return fallback;
    return metadata.at (key).get<float>();
}

bool readResidualFlag (const nlohmann::json& metadata, bool fallback)
{
    if (! metadata.is_object() || ! metadata.contains ("residual"))
        return fallback;
    return metadata.at ("residual").get<bool>();
}
