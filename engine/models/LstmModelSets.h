#pragma once

#include "../documents/EmbeddedDocuments.h"
#include "../neural/LstmModel.h"
#include "../documents/RecurrentDocuments.h"

// The tube's recurrent models of one size: one instance per channel.
template <int H>
struct LstmTubeSet
{
    LstmModel<H> models[2];
    bool residual = false;
    bool loaded = false;
    float norm = 1.0f;
};

// The transformer's recurrent models of one size: patterns A and B, one instance per channel.
template <int H>
struct LstmTransformerSet
{
    LstmModel<H> modelsA[2];
    LstmModel<H> modelsB[2];
    bool residual = false; // from pattern A's document
    bool loaded = false;   // both patterns are in place
    float normA = 1.0f;
    float normB = 1.0f;
};

namespace recurrent
{
// Shape-checks the tensors for H units; a one-input document gets a zero second input row.
template <int H>
bool prepareTensors (LstmTensors& t)
{
    if (! t.fitsHiddenSize (H))
        return false;
    t.padToTwoInputs();
    return true;
}

template <int H>
void loadInto (LstmModel<H>& model, const LstmTensors& t)
{
    model.getLstm().setWVals (t.inputWeights);
    model.getLstm().setUVals (t.recurrentWeights);
    model.getLstm().setBVals (t.bias);
    model.getDense().setWeights (t.outputWeights);
    model.getDense().setBias (t.outputBias[0]);
    model.reset();
}

// Both channels' instances of one model: the second shares the first one's weights.
template <int H>
void loadInto (LstmModel<H> (&models)[2], const LstmTensors& t)
{
    loadInto (models[0], t);
    models[1] = models[0];
}

struct DocumentSettings
{
    float norm = 1.0f;
    bool residual = false;
    bool valid = true; // false when a metadata member has the wrong type
};

inline DocumentSettings readSettings (const nlohmann::json& document)
{
    DocumentSettings s;
    try
    {
        s.norm = readMetadataValue (document, "norm_factor", 1.0f);
        if (document.is_object() && document.contains ("__metadata__"))
            s.residual = readResidualFlag (document.at ("__metadata__"), false);
    }
    catch (const nlohmann::json::exception&)
    {
        s.valid = false;
    }
    return s;
}
} // namespace recurrent

// Clears the state, then runs 512 steps of silence with no conditioning.
template <int H>
void warmUpLstm (LstmModel<H>& model)
{
    model.reset();
    const float zeros[2] {};
    const auto& kernels = neural::activeKernels();
    for (int i = 0; i < 512; ++i)
        model.forward (zeros, kernels);
}

// The two channels of a set hold the same weights and see the same silence, so the second
// channel's pre-roll ends exactly where the first one's does: it is copied, not run again.
template <int H>
void warmUpPair (LstmModel<H> (&models)[2])
{
    warmUpLstm (models[0]);
    models[1].copyStateFrom (models[0]);
}

template <int H>
void warmUpTube (LstmTubeSet<H>& set)
{
    if (set.loaded)
        warmUpPair (set.models);
}

template <int H>
void warmUpTransformer (LstmTransformerSet<H>& set)
{
    if (! set.loaded)
        return;
    warmUpPair (set.modelsA);
    warmUpPair (set.modelsB);
}

template <int H>
void resetTube (LstmTubeSet<H>& set)
{
    if (set.loaded)
        for (auto& m : set.models)
            m.reset();
}

template <int H>
void resetTransformer (LstmTransformerSet<H>& set)
{
    if (! set.loaded)
        return;
    for (int ch = 0; ch < 2; ++ch)
    {
        set.modelsA[ch].reset();
        set.modelsB[ch].reset();
    }
}

// The tube's 32-unit set from its document, or from the one-input fallback document
// when the tube document is empty.
template <int H>
void loadLstm32Tube (LstmTubeSet<H>& set, const nlohmann::json& tubeDocument, const nlohmann::json& fallbackDocument)
{
    const auto& d = (tubeDocument.empty() && ! fallbackDocument.empty()) ? fallbackDocument : tubeDocument;
    if (d.empty())
        return;

    auto t = extractLstmTensors (d);
    const auto settings = recurrent::readSettings (d);
    if (! t.isComplete() || ! settings.valid || ! recurrent::prepareTensors<H> (t))
        return;

    set.norm = settings.norm;
    set.residual = settings.residual;
    recurrent::loadInto (set.models, t);
    set.loaded = true;
}

// The transformer's 32-unit set; when either pattern's document is empty both patterns
// come from the fallback document.
template <int H>
void loadLstm32Transformer (LstmTransformerSet<H>& set, const nlohmann::json& documentA,
                            const nlohmann::json& documentB, const nlohmann::json& fallbackDocument)
{
    const bool useFallback = (documentA.empty() || documentB.empty()) && ! fallbackDocument.empty();
    const auto& a = useFallback ? fallbackDocument : documentA;
    const auto& b = useFallback ? fallbackDocument : documentB;
    if (a.empty() || b.empty())
        return;

    auto ta = extractLstmTensors (a);
    auto tb = extractLstmTensors (b);
    if (! ta.isComplete() || ! tb.isComplete())
        return;

    const auto settingsA = recurrent::readSettings (a);
    const auto settingsB = recurrent::readSettings (b);
    if (! settingsA.valid || ! settingsB.valid || ! recurrent::prepareTensors<H> (ta) || ! recurrent::prepareTensors<H> (tb))
        return;

    set.normA = settingsA.norm;
    set.normB = settingsB.norm;
    set.residual = settingsA.residual;
    recurrent::loadInto (set.modelsA, ta);
    recurrent::loadInto (set.modelsB, tb);
    set.loaded = true;
}

// Loads one document of the 64- and 96-unit families into both instances.
template <int H>
bool loadLstmModels (const DocumentSource& source, const char* resourceName, LstmModel<H> (&models)[2],
                     float& norm, bool& residual)
{
    const auto doc = source (resourceName);
    if (doc.empty())
        return false;

    auto t = extractLstmTensors (doc);
    const auto settings = recurrent::readSettings (doc);
    if (! t.isComplete() || ! settings.valid || ! recurrent::prepareTensors<H> (t))
        return false;

    norm = settings.norm;
    residual = settings.residual;
    recurrent::loadInto (models, t);
    return true;
}

// Fills a 64- or 96-unit family. Without a fallback: a pattern that loads keeps its
// weights and norm, but the transformer counts as loaded only with both.
template <int H>
void loadLstmFamily (const DocumentSource& source, LstmTubeSet<H>& tube, LstmTransformerSet<H>& transformer,
                     const char* tubeName, const char* nameA, const char* nameB)
{
    float n = 1.0f;
    bool r = false;
    if (loadLstmModels (source, tubeName, tube.models, n, r))
    {
        tube.norm = n;
        tube.residual = r;
        tube.loaded = true;
    }

    float nA = 1.0f, nB = 1.0f;
    bool rA = false, rB = false;
    const bool loadedA = loadLstmModels (source, nameA, transformer.modelsA, nA, rA);
    if (loadedA)
        transformer.normA = nA;
    const bool loadedB = loadLstmModels (source, nameB, transformer.modelsB, nB, rB);
    if (loadedB)
        transformer.normB = nB;
    if (loadedA && loadedB)
    {
        transformer.residual = rA;
        transformer.loaded = true;
    }
}
