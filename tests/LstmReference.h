/*
 * Recomputes one LSTM layer in double precision from the document's gate weights and both biases.
 * It carries hidden and cell state between calls to step() and returns the linear read-out for
 * comparison with the layer under test.
 */
#pragma once

// A plain double-precision LSTM step computed straight from a recurrent document's
// tensors (the document's own layout, not the layer's), to check the layer against.

#include <nlohmann/json.hpp>

#include <cmath>
#include <vector>

class LstmReference
{
public:
    // Every key is read with at(), so a document that lacks one throws here. hidden is the width
    // of the recurrent matrix: 32 columns give 128 gate rows.
    explicit LstmReference (const nlohmann::json& doc)
        : wih (doc.at ("lstm.weight_ih_l0").get<std::vector<std::vector<double>>>()),
          whh (doc.at ("lstm.weight_hh_l0").get<std::vector<std::vector<double>>>()),
          bih (doc.at ("lstm.bias_ih_l0").get<std::vector<double>>()),
          bhh (doc.at ("lstm.bias_hh_l0").get<std::vector<double>>()),
          lw (doc.at ("linear.weight")[0].get<std::vector<double>>()),
          lb (doc.at ("linear.bias")[0].get<double>()),
          hidden (whh[0].size()), h (hidden, 0.0), c (hidden, 0.0)
    {
    }

    double step (double x0, double x1)
    {
        std::vector<double> z (4 * hidden);
        for (size_t r = 0; r < 4 * hidden; ++r)
        {
            // A one-column input matrix skips x1, and a hidden bias shorter than the gate rows
            // counts as zero, so single-input documents also step.
            double sum = bih[r] + (r < bhh.size() ? bhh[r] : 0.0) + wih[r][0] * x0;
            if (wih[r].size() > 1)
                sum += wih[r][1] * x1;
            for (size_t j = 0; j < hidden; ++j)
                sum += whh[r][j] * h[j];
            z[r] = sum;
        }
        const auto sigmoid = [] (double v) { return 1.0 / (1.0 + std::exp (-v)); };
        double y = lb;
        // z is built from the previous h before this loop starts, so overwriting h unit by unit
        // does not leak into any other unit's gates.
        for (size_t k = 0; k < hidden; ++k)
        {
            const double i = sigmoid (z[k]), f = sigmoid (z[hidden + k]);
            const double g = std::tanh (z[2 * hidden + k]), o = sigmoid (z[3 * hidden + k]);
            c[k] = f * c[k] + i * g;
            h[k] = o * std::tanh (c[k]);
            y += lw[k] * h[k];
        }
        return y;
    }

private:
    std::vector<std::vector<double>> wih, whh;
    std::vector<double> bih, bhh, lw;
    double lb;
    size_t hidden;
    std::vector<double> h, c;
};
