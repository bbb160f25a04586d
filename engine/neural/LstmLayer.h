#pragma once

#include "NeuralKernels.h"

#include <algorithm>
#include <memory>
#include <vector>

// One LSTM layer of `hidden` units with `inputs` inputs, single precision, compile-time
// sized: the state lives inside the object and the weights in one aligned block that
// copies of the layer share, so a step allocates nothing. Gate blocks are in the order
// input, forget, cell candidate, output.
template <int inputs, int hidden>
class LstmLayer
{
public:
    static_assert (hidden % 16 == 0, "the vector kernels work on whole tiles of 16 units");
    static constexpr int gateCount = 4 * hidden;

    LstmLayer() : params (std::make_shared<Parameters>()) { reset(); }

    // [inputs][4 * hidden]
    void setWVals (const std::vector<std::vector<float>>& w)
    {
        for (int j = 0; j < inputs; ++j)
            setRow (j, w[(size_t) j]);
    }

    // [hidden][4 * hidden]
    void setUVals (const std::vector<std::vector<float>>& u)
    {
        for (int j = 0; j < hidden; ++j)
            setRow (inputs + j, u[(size_t) j]);
    }

    // [4 * hidden]
    void setBVals (const std::vector<float>& b) { std::copy_n (b.begin(), gateCount, ownParameters().bias); }

    void reset()
    {
        std::fill_n (h, hidden, 0.0f);
        std::fill_n (c, hidden, 0.0f);
    }

    void forward (const float* x) { forward (x, neural::activeKernels()); }

    void forward (const float* x, const neural::KernelSet& kernels)
    {
        kernels.lstmStep (params->weights, params->bias, x, inputs, h, c, gates, hidden, nextDirection());
    }

    // Steps this layer on x and `other` on xOther with this layer's weights: only for two
    // layers loaded with the same weights.
    void forwardPair (LstmLayer& other, const float* x, const float* xOther, const neural::KernelSet& kernels)
    {
        kernels.lstmStepPair (params->weights, params->bias, x, xOther, inputs, h, c, other.h, other.c, gates, other.gates, hidden,
                              nextDirection());
    }

    // The state (h and c) of another layer; the weights stay.
    void copyStateFrom (const LstmLayer& other)
    {
        std::copy_n (other.h, hidden, h);
        std::copy_n (other.c, hidden, c);
    }

    const float* outs() const { return h; }
    const float* cellState() const { return c; }

private:
    static constexpr int panelWidth = neural::lstmPanelWidth (hidden);
    static_assert (gateCount % panelWidth == 0, "gate rows come in whole panels");

    // The weights never change once loaded, so copies of a layer (both channels, every
    // instance of the plug-in) share them; each copy keeps its own state.
    struct Parameters
    {
        alignas (64) float weights[(size_t) ((inputs + hidden) * gateCount)] {};
        alignas (64) float bias[(size_t) gateCount] {};
    };

    // Loading writes to a private copy, so a layer that shares its weights never changes another's.
    Parameters& ownParameters()
    {
        if (params.use_count() > 1)
            params = std::make_shared<Parameters> (*params);
        return *params;
    }

    // Row j of the combined (inputs, hidden) weights, scattered into the panels.
    void setRow (int j, const std::vector<float>& values)
    {
        auto& weights = ownParameters().weights;
        for (int p = 0; p < gateCount; p += panelWidth)
            std::copy_n (values.begin() + p, panelWidth, weights + p * (inputs + hidden) + j * panelWidth);
    }

    // Alternate steps read the weights in opposite directions (see KernelSet::lstmStep); the
    // results do not depend on it.
    bool nextDirection()
    {
        backwards = ! backwards;
        return backwards;
    }

    std::shared_ptr<Parameters> params;
    bool backwards = false;
    alignas (64) float gates[(size_t) gateCount] {};
    alignas (64) float h[(size_t) hidden] {};
    alignas (64) float c[(size_t) hidden] {};
};
