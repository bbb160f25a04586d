#pragma once

#include "NeuralKernels.h"

#include <algorithm>
#include <vector>

// Linear map from `inputs` values to one output, single precision, weights inline.
template <int inputs>
class DenseLayer
{
public:
    // [1][inputs]
    void setWeights (const std::vector<std::vector<float>>& w) { std::copy_n (w[0].begin(), inputs, weights); }
    void setBias (float b) { bias = b; }

    float forward (const float* x, const neural::KernelSet& kernels) const
    {
        return kernels.dot (weights, x, inputs) + bias;
    }

private:
    alignas (32) float weights[(size_t) inputs] {};
    float bias = 0.0f;
};
