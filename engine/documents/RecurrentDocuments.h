#pragma once

#include <nlohmann/json.hpp>

#include <vector>

using FloatTable = std::vector<std::vector<float>>;

// The tensors of one recurrent document, laid out as the layer setters take them.
struct LstmTensors
{
    FloatTable inputWeights;      // [inputs][4H], transposed from the document
    FloatTable recurrentWeights;  // [H][4H], transposed
    std::vector<float> bias;      // input bias + recurrent bias
    FloatTable outputWeights;     // [1][H]
    std::vector<float> outputBias;

    bool isComplete() const;

    // True when every tensor has the shape of an H-unit, two-input layer; a single
    // input row (a one-input document) counts and is widened by padToTwoInputs.
    bool fitsHiddenSize (int hidden) const;

    // A one-input document feeds no conditioning: the second input's row is zeros.
    void padToTwoInputs();
};

// out[c][r] = in[r][c]. Empty for an empty or ragged table.
FloatTable transposeTable (const FloatTable& table);

// A wrong member type empties all five tensors.
LstmTensors extractLstmTensors (const nlohmann::json& document);

// The document's "__metadata__" member `key` as float, or fallback. Throws the JSON
// library's type error when the member is not a number.
float readMetadataValue (const nlohmann::json& document, const char* key, float fallback);

// The metadata object's "residual", or fallback. Throws when it is not a boolean.
bool readResidualFlag (const nlohmann::json& metadata, bool fallback);
