/*
 * Fills the conditioned convolution networks of a FilmModelGroup from their JSON documents.
 * readFilmWeights copies one document's layer, residual projection, conditioning and output
 * tensors into one network and its output layer. loadFilmTube and loadFilmTransformer call it,
 * copy the result into the second channel's network, and set their readiness flag only when no
 * exception escaped. loadFilmGroup fetches the three documents from the source and skips any part
 * whose document is empty.
 */
#pragma once

#include "FilmModelGroup.h"
#include "../documents/EmbeddedDocuments.h"
#include "../documents/RecurrentDocuments.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <string>

namespace film
{
using Table3 = std::vector<std::vector<std::vector<float>>>;

// Reads one network document into one network and its output layer. Throws the JSON
// library's errors (a missing member, a wrong type) and std::length_error or
// std::out_of_range for tensors of another shape than the network's.
template <int L, int W>
void readFilmWeights (const nlohmann::json& document, FiLMHybridNet<L, W>& net,
                      std::vector<float>& outWeights, float& outBias)
{
    const auto& metadata = document.at ("__metadata__");
    // A document without num_layers is read as 20 layers, so it matches only a group whose L is
    // 20.
    const int layers = metadata.value ("num_layers", 20);
    if (layers != L)
        throw std::length_error ("document names another layer count");

    for (int i = 0; i < layers; ++i)
    {
        // Layers are read as conv0 to conv(L-1); with L = 10 the last keys are conv9.weight and
        // conv9.bias.
        const auto key = "conv" + std::to_string (i);
        net.setConvLayer (i, document.at (key + ".weight").get<Table3>(), document.at (key + ".bias").get<std::vector<float>>());
    }
    net.setResidualProjection (document.at ("res_proj.weight").get<Table3>(),
                               document.at ("res_proj.bias").get<std::vector<float>>());

    const auto filmRows = document.at ("film.weight").get<FloatTable>();
    std::vector<float> filmWeights;
    filmWeights.reserve (filmRows.size());
    // Only the first column of each film.weight row is kept, one value per row, so an empty row
    // leaves nothing to take and is rejected.
    for (const auto& row : filmRows)
    {
        if (row.empty())
            throw std::length_error ("empty conditioning row");
        filmWeights.push_back (row[0]);
    }
    net.setFilmParameters (filmWeights, document.at ("film.bias").get<std::vector<float>>());

    const auto linear = document.at ("linear.weight").get<FloatTable>();
    const auto linearBias = document.at ("linear.bias").get<std::vector<float>>();
    // Only the first row and the first bias of the output layer are kept, and that row must hold
    // exactly W values, for example 16 for the 10x16 group.
    if (linear.empty() || linear[0].size() != (size_t) W || linearBias.empty())
        throw std::length_error ("output layer of another width");
    outWeights = linear[0];
    outBias = linearBias[0];
}

template <int L, int W>
void loadFilmTube (FilmModelGroup<L, W>& group, const nlohmann::json& document)
{
    try
    {
        // The norm is assigned before the weights are read; if reading then throws, the new norm
        // stays but tubeLoaded stays false.
        group.tubeNorm = readMetadataValue (document, "norm_factor", 1.0f);
        readFilmWeights (document, group.nets[0], group.tubeOutWeights, group.tubeOutBias);
        // Reached only when readFilmWeights returned normally, so both channels start from the
        // same complete weights.
        group.nets[1] = group.nets[0]; // the second channel shares the weights
    }
    catch (const std::exception&)
    {
        // Any failure skips the flag below, so a network read only in part is never reported as
        // loaded.
        return;
    }
    group.tubeLoaded = true;
}

template <int L, int W>
void loadFilmTransformer (FilmModelGroup<L, W>& group, const nlohmann::json& documentA, const nlohmann::json& documentB)
{
    try
    {
        group.normA = readMetadataValue (documentA, "norm_factor", 1.0f);
        group.normB = readMetadataValue (documentB, "norm_factor", 1.0f);
        // Pattern A fills networks 2 and 3, and pattern B fills 4 and 5. If B throws, A's networks
        // stay filled but transLoaded stays false.
        readFilmWeights (documentA, group.nets[2], group.transOutWeights[0], group.transOutBias[0]);
        readFilmWeights (documentB, group.nets[4], group.transOutWeights[1], group.transOutBias[1]);
        group.nets[3] = group.nets[2];
        group.nets[5] = group.nets[4];
    }
    catch (const std::exception&)
    {
        return;
    }
    group.transLoaded = true;
}

// Loads a group from its three documents; the transformer needs both patterns.
template <int L, int W>
void loadFilmGroup (FilmModelGroup<L, W>& group, const DocumentSource& source,
                    const char* tubeName, const char* nameA, const char* nameB)
{
    {
        // The tube document lives in its own scope, so it is released before the two transformer
        // documents are fetched.
        const auto tube = source (tubeName);
        if (! tube.empty())
            loadFilmTube (group, tube);
    }
    const auto a = source (nameA);
    const auto b = source (nameB);
    // The transformer is loaded only when both documents are present; with just one of them,
    // neither is read.
    if (! a.empty() && ! b.empty())
        loadFilmTransformer (group, a, b);
}
} // namespace film
