/*
 * Builds small model documents as nlohmann JSON, filled with seeded random weights, for tests that
 * run neural kernels. There are two shapes: a one-layer recurrent model and a conditioned
 * dilated-convolution model. Each shape carries a `__metadata__` block that states its sizes.
 * Every table is drawn from one std::mt19937 passed through randomTable and randomVector, so a
 * given seed always yields the same document as long as the order of the draws stays the same.
 * kernelTestName turns a kernel set's name into a name gtest accepts for a parameterised test.
 */
#pragma once

// Small model documents made on the fly, in the format of the embedded ones.

#include "engine/neural/NeuralKernels.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <random>
#include <string>

namespace fixtures
{
// A test name for a build of the kernels ("avx2-fma" -> "avx2_fma").
inline std::string kernelTestName (const testing::TestParamInfo<const neural::KernelSet*>& info)
{
    // gtest allows only letters, digits and underscores in parameter names, so each hyphen is
    // replaced.
    std::string name = info.param->name;
    std::replace (name.begin(), name.end(), '-', '_');
    return name;
}

// Returns rows arrays of cols values each, drawn row by row and uniform in [-scale, scale).
inline nlohmann::json randomTable (std::mt19937& rng, int rows, int cols, float scale)
{
    std::uniform_real_distribution<float> dist (-scale, scale);
    auto table = nlohmann::json::array();
    for (int r = 0; r < rows; ++r)
    {
        auto row = nlohmann::json::array();
        for (int c = 0; c < cols; ++c)
            row.push_back (dist (rng));
        table.push_back (row);
    }
    return table;
}

inline nlohmann::json randomVector (std::mt19937& rng, int n, float scale)
{
    std::uniform_real_distribution<float> dist (-scale, scale);
    auto v = nlohmann::json::array();
    for (int i = 0; i < n; ++i)
        v.push_back (dist (rng));
    return v;
}

// A recurrent document of `hidden` units with `inputs` inputs.
inline nlohmann::json lstmDocument (int hidden, unsigned seed, float norm = 0.8f, bool residual = true, int inputs = 2)
{
    // A single generator feeds every table, so reordering or adding a draw changes all later
    // values for the same seed.
    std::mt19937 rng (seed);
    // Recurrent and output weights shrink with size, for example hidden 16 gives 1.5 / 4 = 0.375.
    const float scale = 1.5f / std::sqrt ((float) hidden);
    nlohmann::json doc;
    // Four rows per hidden unit, each row holding one weight per input.
    doc["lstm.weight_ih_l0"] = randomTable (rng, 4 * hidden, inputs, 1.0f);
    doc["lstm.weight_hh_l0"] = randomTable (rng, 4 * hidden, hidden, scale);
    doc["lstm.bias_ih_l0"] = randomVector (rng, 4 * hidden, 0.3f);
    doc["lstm.bias_hh_l0"] = randomVector (rng, 4 * hidden, 0.3f);
    doc["linear.weight"] = randomTable (rng, 1, hidden, scale);
    doc["linear.bias"] = randomVector (rng, 1, 0.1f);
    doc["__metadata__"] = { { "norm_factor", norm }, { "residual", residual }, { "input_size", inputs },
                            { "hidden_size", hidden }, { "num_layers", 1 }, { "architecture", "LSTM" } };
    return doc;
}

// A conditioned convolution network document of `layers` layers and `width` channels.
inline nlohmann::json filmDocument (int layers, int width, unsigned seed, float norm = 1.02f)
{
    std::mt19937 rng (seed);
    nlohmann::json doc;
    for (int i = 0; i < layers; ++i)
    {
        // The first layer reads the 2 input channels and later layers read width channels.
        const int win = i == 0 ? 2 : width;
        auto w = nlohmann::json::array();
        for (int o = 0; o < width; ++o)
            w.push_back (randomTable (rng, win, 3, 1.2f / std::sqrt (3.0f * win)));
        doc["conv" + std::to_string (i) + ".weight"] = w;
        doc["conv" + std::to_string (i) + ".bias"] = randomVector (rng, width, 0.1f);
    }
    auto proj = nlohmann::json::array();
    for (int c = 0; c < width; ++c)
        proj.push_back (randomTable (rng, 2, 1, 0.5f));
    doc["res_proj.weight"] = proj;
    doc["res_proj.bias"] = randomVector (rng, width, 0.1f);
    // One column of 2 * width values per layer.
    auto film = randomTable (rng, 2 * width * layers, 1, 0.3f);
    // scales around 1, shifts around 0
    std::vector<float> filmBias ((size_t) (2 * width * layers));
    std::uniform_real_distribution<float> jitter (-0.1f, 0.1f);
    for (int i = 0; i < layers; ++i)
        for (int c = 0; c < 2 * width; ++c)
            filmBias[(size_t) (2 * width * i + c)] = (c < width ? 1.0f : 0.0f) + jitter (rng);
    doc["film.weight"] = film;
    doc["film.bias"] = filmBias;
    doc["linear.weight"] = randomTable (rng, 1, width, 1.0f / std::sqrt ((float) width));
    doc["linear.bias"] = randomVector (rng, 1, 0.05f);
    nlohmann::json dilations = nlohmann::json::array();
    for (int i = 0; i < layers; ++i)
        dilations.push_back (1 << (i % 10));
    doc["__metadata__"] = { { "num_layers", layers }, { "norm_factor", norm }, { "architecture", "FiLMHybrid" },
                            { "input_size", 2 }, { "conv_channels", width }, { "kernel_size", 3 },
                            { "dilations", dilations }, { "residual", true } };
    return doc;
}
} // namespace fixtures
