#pragma once

// What drives a tube or transformer stage for one block.
enum class StageModel
{
    staticCurves,
    recurrent32,
    recurrent64,
    recurrent96,
    network10x16, // "Hybrid"
    network20x24, // "Hybrid+"
    network10x8   // "Hybrid-"
};

inline bool isNetwork (StageModel m)
{
    return m == StageModel::network10x16 || m == StageModel::network20x24 || m == StageModel::network10x8;
}

// Values of "modelMode".
namespace ModelMode
{
enum : int { standard = 0, hybrid = 1, professional = 2, professionalPlus = 3, extreme = 4, hybridPlus = 5, hybridMinus = 6 };
}

// Which families of models loaded, and what a mode change does to them. ModelBank implements
// it; the dispatch needs nothing else of the bank.
class ModelFamilies
{
public:
    struct Loaded
    {
        bool recurrent32, recurrent64, recurrent96, network10x16, network20x24, network10x8;
    };

    virtual ~ModelFamilies() = default;
    virtual Loaded tubeFamilies() const noexcept = 0;
    virtual Loaded transformerFamilies() const noexcept = 0;

    // Pre-rolls every loaded recurrent model and clears every network.
    virtual void warmUpForModeChange() noexcept = 0;
};

struct EffectiveModelMode
{
    int mode = 0;
    bool staticMode = false;
};

// The mode of this block: the parameter's, or while rendering offline the "Bounce Quality"
// choice (1..6) when its tube model loaded, which also turns the static curves off.
EffectiveModelMode effectiveModelMode (int modelMode, bool staticMode, bool offline, int bounceModel,
                                       const ModelFamilies& families);

// The model of each stage for the block; a network only for an engaged stage, and the
// 32-unit recurrent models whenever the mode's own models did not load.
StageModel tubeModelFor (const EffectiveModelMode& m, bool engaged, const ModelFamilies& families);
StageModel transformerModelFor (const EffectiveModelMode& m, bool engaged, const ModelFamilies& families);

// Remembers the last effective mode of realtime and of offline rendering. On a change it
// pre-rolls every loaded recurrent model and clears every network before the block runs.
class ModelModeTracker
{
public:
    // True when the mode changed (and the models were warmed up).
    bool update (int mode, bool offline, ModelFamilies& families);

    int lastModelModeRealtime = -1;
    int lastModelModeOffline = -1;
};
