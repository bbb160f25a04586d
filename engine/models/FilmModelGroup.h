#pragma once

#include "../neural/FiLMHybridNet.h"

#include <vector>

// The conditioned networks of one size: per channel a tube network and a network for
// each transformer pattern, their output layers, norms and readiness flags, and the
// per-block results that the stages read.
template <int L, int W>
struct FilmModelGroup
{
    using Net = FiLMHybridNet<L, W>;

    Net nets[6]; // 0, 1: tube; 2, 3: transformer A; 4, 5: transformer B (channel 0, 1)
    std::vector<float> tubeOutWeights;
    float tubeOutBias = 0.0f;
    std::vector<float> transOutWeights[2];
    float transOutBias[2] {};
    std::vector<float> hidden[4];  // slots 0, 1: tube channels; 2, 3: transformer channels
    std::vector<float> inputs[4];
    std::vector<float> outputs[4];
    bool tubeLoaded = false;
    bool transLoaded = false;
    float tubeNorm = 1.0f;
    float normA = 1.0f;
    float normB = 1.0f;

    void prepareFilmModels (int m)
    {
        m = m > 0 ? m : 0;
        for (auto& net : nets)
        {
            net.prepare (m);
            net.reset();
        }
        for (int slot = 0; slot < 4; ++slot)
        {
            hidden[slot].assign ((size_t) (m * W), 0.0f);
            inputs[slot].assign ((size_t) (2 * m), 0.0f);
            outputs[slot].assign ((size_t) m, 0.0f);
        }
    }

    void resetFilmModels()
    {
        for (auto& net : nets)
            net.reset();
    }

    int capacity() const { return (int) outputs[0].size(); }

    // Fills outputs[ch] with the tube network's raw output for every sample; the block is
    // not changed. n must not exceed the size given to prepareFilmModels.
    template <typename Sample>
    void processTubeFilm (const Sample* const* channels, int n, int numChannels, float inputScale, float conditioning)
    {
        for (int ch = 0; ch < numChannels; ++ch)
            runNetwork (nets[ch], ch, channels[ch], n, inputScale * tubeNorm, conditioning, tubeOutWeights, tubeOutBias);
    }

    template <typename Sample>
    void processTransformerFilm (const Sample* const* channels, int n, int numChannels, float inputScale,
                                 float conditioning, bool patternB)
    {
        const int pattern = patternB ? 1 : 0;
        const float norm = patternB ? normB : normA;
        for (int ch = 0; ch < numChannels; ++ch)
            runNetwork (nets[2 + 2 * pattern + ch], 2 + ch, channels[ch], n, inputScale * norm, conditioning,
                        transOutWeights[pattern], transOutBias[pattern]);
    }

private:
    template <typename Sample>
    void runNetwork (Net& net, int slot, const Sample* x, int n, float scale, float conditioning,
                     const std::vector<float>& outWeights, float outBias)
    {
        n = n < capacity() ? n : capacity();
        if (n <= 0 || (int) outWeights.size() != W)
            return;

        const auto& kernels = neural::activeKernels();
        net.setConditioning (conditioning);
        float* in = inputs[slot].data();
        for (int t = 0; t < n; ++t)
        {
            in[2 * t] = static_cast<float> (x[t]) / scale;
            in[2 * t + 1] = conditioning;
        }
        net.forward (in, outWeights.data(), outBias, outputs[slot].data(), hidden[slot].data(), n, kernels);
    }
};
