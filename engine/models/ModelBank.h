#pragma once

#include "../documents/CurveDocuments.h"
#include "../documents/EmbeddedDocuments.h"
#include "FilmModelGroup.h"
#include "LstmModelSets.h"
#include "ModelModeDispatch.h"
#include "../analog/StageModels.h"
#include "../analog/StageCurves.h"

#include <functional>
#include <vector>

// The engine's measured and trained data: every model the tube and transformer stages can
// run, the static curves, the expansion scale, and the readiness flags that the engine and
// the editor consult. Filled once while the processor is constructed; only the models'
// states change afterwards.
class ModelBank : public StageModels, public StageCurves, public ModelFamilies
{
public:
    LstmTubeSet<32> lstmTube32;
    LstmTransformerSet<32> lstmTrans32;
    LstmTubeSet<64> lstmTube64;
    LstmTransformerSet<64> lstmTrans64;
    LstmTubeSet<96> lstmTube96;
    LstmTransformerSet<96> lstmTrans96;

    FilmModelGroup<10, 16> filmHybrid;      // "Hybrid"
    FilmModelGroup<20, 24> filmHybridPlus;  // "Hybrid+"
    FilmModelGroup<10, 8> filmHybridMinus;  // "Hybrid-"

    ModelModeTracker modeTracker;

    using FilterDocumentLoader = std::function<void (const nlohmann::json&)>;

    // Reads every document once, in a fixed order, with the fallback of the 32-unit models.
    // The filter document is handed to loadFilters at its place in that order.
    void loadEmbeddedModels (const DocumentSource& source, const FilterDocumentLoader& loadFilters = {});

    // The same from the module's embedded resources, parsed once per process: every bank
    // after the first copies its results and shares its weights.
    void loadEmbeddedModels (const FilterDocumentLoader& loadFilters = {});

    // Clears and pre-rolls every loaded recurrent model and sizes the networks' work areas
    // for blocks of up to four times the host block.
    void prepare (int maxHostBlock);

    // Clear h and c, then 512 steps of silence, for every instance of every loaded family.
    void warmUpRecurrentModels() noexcept;

    // Clears the histories of every network.
    void resetFilmModels() noexcept;

    // Clears the states of the loaded 32-unit models (no pre-roll).
    void resetRecurrent32() noexcept;

    // Clears the states of every loaded recurrent model (no pre-roll).
    void resetAllRecurrent() noexcept;

    Loaded tubeFamilies() const noexcept override;
    Loaded transformerFamilies() const noexcept override;
    void warmUpForModeChange() noexcept override;

    // What the analog stage asks of the models. chooseModels runs first in every block: it
    // settles the effective mode, warms up on a change and picks each stage's model.
    Choice chooseModels (int modelMode, bool staticMode, bool offline, int bounceModel,
                         bool tubeEngaged, bool transformerEngaged) noexcept override;
    void runTubeNetwork (const float* const* channels, int numChannels, int numSamples,
                         float refScale, float drive) noexcept override;
    void runTransformerNetwork (const float* const* channels, int numChannels, int numSamples,
                                float refScale, float tolerance, bool patternB) noexcept override;
    bool tubeRun (const Choice& choice, const float* const* x, int numSamples, float refScale, float drive,
                  float* const* y, float* const* v) noexcept override;
    bool transformerRun (const Choice& choice, const float* const* x, int firstSample, int numSamples, float refScale,
                         float tolerance, bool patternB, float* const* y) noexcept override;
    TubeOutput tubeSample (const Choice& choice, float x, int channel, int sample,
                           float refScale, float drive) noexcept override;
    float transformerSample (const Choice& choice, float x, int channel, int sample,
                             float refScale, float tolerance, bool patternB) noexcept override;

private:
    // The models chosen for the current block by chooseModels; the sample and network calls use them.
    StageModel tubeModel = StageModel::recurrent32;
    StageModel transformerModel = StageModel::recurrent32;
};

// Fetches and parses one embedded resource by name.
nlohmann::json parseEmbeddedJson (const char* resourceName);
