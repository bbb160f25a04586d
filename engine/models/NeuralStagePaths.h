#pragma once

#include "ModelBank.h"
#include "ModelModeDispatch.h"

#include <cmath>

// The neural paths of the tube and transformer stages: what goes into a model for one
// sample and what comes out, before the stage blends it in. The static-curve path,
// the blend, mid/side and the alignment belong to the analog stage.
namespace neural_paths
{
// Denormal-sized results would slow down everything after them.
inline float guard (float y) { return std::abs (y) < 1.0e-15f ? 0.0f : y; }

template <int H>
float recurrentStep (LstmModel<H>& model, float x, float scale, float conditioning, bool residual, float& v)
{
    v = x / scale;
    const float in[2] { v, conditioning };
    const float o = model.forward (in);
    return guard (o * scale + (residual ? x : 0.0f));
}

// A sample beyond what the block call could hold (networks never prepared) passes unchanged.
template <int L, int W>
float networkResult (const FilmModelGroup<L, W>& g, int slot, int t, float x, float scale, float& v)
{
    v = x / scale;
    const auto& out = g.outputs[slot];
    return guard ((size_t) t < out.size() ? x + scale * out[(size_t) t] : x);
}

// The model kinds' one dispatch: f gets the chosen recurrent set (of the three given) or the
// chosen network group. False, without a call, when the model is of the other kind (or the
// static curves).
template <typename Set32, typename Set64, typename Set96, typename F>
bool withRecurrentSet (StageModel model, Set32& set32, Set64& set64, Set96& set96, F&& f)
{
    switch (model)
    {
        case StageModel::recurrent32: f (set32); return true;
        case StageModel::recurrent64: f (set64); return true;
        case StageModel::recurrent96: f (set96); return true;
        case StageModel::staticCurves:
        case StageModel::network10x16:
        case StageModel::network20x24:
        case StageModel::network10x8: return false;
    }
    return false;
}

template <typename F>
bool withNetwork (ModelBank& bank, StageModel model, F&& f)
{
    switch (model)
    {
        case StageModel::network10x16: f (bank.filmHybrid); return true;
        case StageModel::network20x24: f (bank.filmHybridPlus); return true;
        case StageModel::network10x8: f (bank.filmHybridMinus); return true;
        case StageModel::staticCurves:
        case StageModel::recurrent32:
        case StageModel::recurrent64:
        case StageModel::recurrent96: return false;
    }
    return false;
}

template <typename F>
bool withTubeSet (ModelBank& bank, StageModel model, F&& f)
{
    return withRecurrentSet (model, bank.lstmTube32, bank.lstmTube64, bank.lstmTube96, f);
}

template <typename F>
bool withTransformerSet (ModelBank& bank, StageModel model, F&& f)
{
    return withRecurrentSet (model, bank.lstmTrans32, bank.lstmTrans64, bank.lstmTrans96, f);
}

// y of the tube's model for channel ch at sample t of the block (t indexes the network
// outputs of this block's call). v receives the model's normalised input, which the
// expansion term uses. The static curves have no model: their slot runs the 32-unit one.
inline float tubeSample (ModelBank& bank, StageModel model, int ch, int t, float x, float refScale, float drive, float& v)
{
    float y = 0.0f;
    if (withNetwork (bank, model, [&] (auto& g) { y = networkResult (g, ch, t, x, refScale * g.tubeNorm, v); }))
        return y;
    const auto step = [&] (auto& set) { y = recurrentStep (set.models[ch], x, refScale * set.norm, drive, set.residual, v); };
    if (! withTubeSet (bank, model, step))
        step (bank.lstmTube32);
    return y;
}

template <int H>
float transformerRecurrent (LstmTransformerSet<H>& set, int ch, float x, float refScale, float tolerance, bool patternB)
{
    float v = 0.0f;
    auto& model = patternB ? set.modelsB[ch] : set.modelsA[ch];
    return recurrentStep (model, x, refScale * (patternB ? set.normB : set.normA), tolerance, set.residual, v);
}

// Both channels of one recurrent model in one step; the same results as two recurrentStep calls.
template <int H>
void recurrentPair (LstmModel<H> (&models)[2], const float* x, float scale, float conditioning, bool residual,
                    float* y, float* v)
{
    const float in0[2] { x[0] / scale, conditioning };
    const float in1[2] { x[1] / scale, conditioning };
    LstmModel<H>::forwardPair (models[0], models[1], in0, in1, neural::activeKernels());
    v[0] = in0[0];
    v[1] = in1[0];
    for (int ch = 0; ch < 2; ++ch)
        y[ch] = guard (models[ch].getOutput() * scale + (residual ? x[ch] : 0.0f));
}

// A run of stereo samples through the tube's recurrent model, one step per sample.
template <int H>
void tubeRecurrentPairs (LstmTubeSet<H>& set, const float* const* x, int numSamples, float refScale, float drive,
                         float* const* y, float* const* v)
{
    const auto scale = refScale * set.norm;
    for (int n = 0; n < numSamples; ++n)
    {
        const float in[2] { x[0][n], x[1][n] };
        float out[2] {}, normalised[2] {};
        recurrentPair (set.models, in, scale, drive, set.residual, out, normalised);
        for (int ch = 0; ch < 2; ++ch)
        {
            y[ch][n] = out[ch];
            v[ch][n] = normalised[ch];
        }
    }
}

// False when the model is not recurrent.
inline bool tubePairs (ModelBank& bank, StageModel model, const float* const* x, int numSamples, float refScale,
                       float drive, float* const* y, float* const* v)
{
    return withTubeSet (bank, model, [&] (auto& set) { tubeRecurrentPairs (set, x, numSamples, refScale, drive, y, v); });
}

template <int H>
void transformerRecurrentPair (LstmTransformerSet<H>& set, const float* x, float refScale, float tolerance, bool patternB, float* y)
{
    float v[2] {};
    recurrentPair (patternB ? set.modelsB : set.modelsA, x, refScale * (patternB ? set.normB : set.normA), tolerance, set.residual, y, v);
}

// A run of stereo samples through the transformer's recurrent model, one step per sample.
template <int H>
void transformerRecurrentPairs (LstmTransformerSet<H>& set, const float* const* x, int numSamples, float refScale,
                                float tolerance, bool patternB, float* const* y)
{
    for (int n = 0; n < numSamples; ++n)
    {
        const float in[2] { x[0][n], x[1][n] };
        float out[2] {};
        transformerRecurrentPair (set, in, refScale, tolerance, patternB, out);
        y[0][n] = out[0];
        y[1][n] = out[1];
    }
}

// False when the model is not recurrent.
inline bool transformerPairs (ModelBank& bank, StageModel model, const float* const* x, int numSamples, float refScale,
                              float tolerance, bool patternB, float* const* y)
{
    return withTransformerSet (bank, model, [&] (auto& set)
                               { transformerRecurrentPairs (set, x, numSamples, refScale, tolerance, patternB, y); });
}

template <int L, int W>
float transformerNetwork (const FilmModelGroup<L, W>& g, int ch, int t, float x, float refScale, bool patternB)
{
    float v = 0.0f;
    return networkResult (g, 2 + ch, t, x, refScale * (patternB ? g.normB : g.normA), v);
}

// y of the transformer's model, before the stage's small-signal gain correction. Only the
// instance of the current pattern advances. The static curves' slot runs the 32-unit model.
inline float transformerSample (ModelBank& bank, StageModel model, int ch, int t, float x, float refScale,
                                float tolerance, bool patternB)
{
    float y = 0.0f;
    if (withNetwork (bank, model, [&] (auto& g) { y = transformerNetwork (g, ch, t, x, refScale, patternB); }))
        return y;
    const auto step = [&] (auto& set) { y = transformerRecurrent (set, ch, x, refScale, tolerance, patternB); };
    if (! withTransformerSet (bank, model, step))
        step (bank.lstmTrans32);
    return y;
}

// A network's results for a run of stereo samples from `firstSample` on; v may be null.
template <int L, int W>
void networkResults (const FilmModelGroup<L, W>& g, int firstSlot, const float* const* x, int firstSample, int numSamples,
                     float scale, float* const* y, float* const* v)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int n = 0; n < numSamples; ++n)
        {
            float normalised = 0.0f;
            y[ch][n] = networkResult (g, firstSlot + ch, firstSample + n, x[ch][n], scale, normalised);
            if (v != nullptr)
                v[ch][n] = normalised;
        }
}

// False when the model is not a network.
inline bool tubeNetworkResults (ModelBank& bank, StageModel model, const float* const* x, int numSamples, float refScale,
                                float* const* y, float* const* v)
{
    return withNetwork (bank, model, [&] (auto& g) { networkResults (g, 0, x, 0, numSamples, refScale * g.tubeNorm, y, v); });
}

inline bool transformerNetworkResults (ModelBank& bank, StageModel model, const float* const* x, int firstSample,
                                       int numSamples, float refScale, bool patternB, float* const* y)
{
    return withNetwork (bank, model, [&] (auto& g)
                        { networkResults (g, 2, x, firstSample, numSamples, refScale * (patternB ? g.normB : g.normA), y, nullptr); });
}

// The block calls of the networks, made before the per-sample loops of their stage.
template <typename Sample>
void runTubeNetwork (ModelBank& bank, StageModel model, const Sample* const* channels, int n, int numChannels,
                     float refScale, float drive)
{
    withNetwork (bank, model, [&] (auto& g) { g.processTubeFilm (channels, n, numChannels, refScale, drive); });
}

template <typename Sample>
void runTransformerNetwork (ModelBank& bank, StageModel model, const Sample* const* channels, int n, int numChannels,
                            float refScale, float tolerance, bool patternB)
{
    withNetwork (bank, model, [&] (auto& g) { g.processTransformerFilm (channels, n, numChannels, refScale, tolerance, patternB); });
}
} // namespace neural_paths
