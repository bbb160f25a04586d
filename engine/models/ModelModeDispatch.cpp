/*
 * Maps the requested model mode, the offline bounce setting and the loaded families to the model
 * each stage runs. effectiveModelMode applies the bounce choice, and chooseModel picks one stage's
 * model from the resulting mode and that stage's loaded flags. ModelModeTracker calls the warm-up
 * when the effective mode changes.
 */
#include "ModelModeDispatch.h"

namespace
{
using Loaded = ModelFamilies::Loaded;

struct BounceChoice
{
    int mode;
    // A member pointer into Loaded, naming the tube family that must be loaded before this bounce
    // choice applies.
    bool Loaded::*tubeLoaded;
};

// "Bounce Quality" 1..6 in its own numbering.
const BounceChoice bounceChoices[] = {
    { ModelMode::hybrid, &Loaded::network10x16 },
    { ModelMode::hybridPlus, &Loaded::network20x24 },
    { ModelMode::professional, &Loaded::recurrent32 },
    { ModelMode::professionalPlus, &Loaded::recurrent64 },
    { ModelMode::extreme, &Loaded::recurrent96 },
    { ModelMode::hybridMinus, &Loaded::network10x8 },
};

StageModel chooseModel (const EffectiveModelMode& m, bool engaged, const Loaded& loaded)
{
    if (m.staticMode)
        return StageModel::staticCurves;

    switch (m.mode)
    {
        // Recurrent modes fall back to the 32-unit models when their family is not loaded; network
        // modes also need the stage to be engaged.
        case ModelMode::professionalPlus: return loaded.recurrent64 ? StageModel::recurrent64 : StageModel::recurrent32;
        case ModelMode::extreme: return loaded.recurrent96 ? StageModel::recurrent96 : StageModel::recurrent32;
        case ModelMode::hybrid: return engaged && loaded.network10x16 ? StageModel::network10x16 : StageModel::recurrent32;
        case ModelMode::hybridPlus: return engaged && loaded.network20x24 ? StageModel::network20x24 : StageModel::recurrent32;
        case ModelMode::hybridMinus: return engaged && loaded.network10x8 ? StageModel::network10x8 : StageModel::recurrent32;
        default: return StageModel::recurrent32;
    }
}
} // namespace

EffectiveModelMode effectiveModelMode (int modelMode, bool staticMode, bool offline, int bounceModel,
                                       const ModelFamilies& families)
{
    EffectiveModelMode m { modelMode, staticMode };
    if (offline && bounceModel >= 1 && bounceModel <= 6)
    {
        const auto& choice = bounceChoices[bounceModel - 1];
        // Only the tube family is checked. For example, bounce 2 switches to hybridPlus only when
        // the 20x24 tube network is loaded, and it also turns static mode off.
        if (families.tubeFamilies().*choice.tubeLoaded)
            m = { choice.mode, false };
    }
    return m;
}

StageModel tubeModelFor (const EffectiveModelMode& m, bool engaged, const ModelFamilies& families)
{
    return chooseModel (m, engaged, families.tubeFamilies());
}

StageModel transformerModelFor (const EffectiveModelMode& m, bool engaged, const ModelFamilies& families)
{
    return chooseModel (m, engaged, families.transformerFamilies());
}

bool ModelModeTracker::update (int mode, bool offline, ModelFamilies& families)
{
    // Binding a reference lets one comparison and one store serve whichever context is current.
    int& last = offline ? lastModelModeOffline : lastModelModeRealtime;
    if (mode == last)
        return false;

    families.warmUpForModeChange();
    last = mode;
    return true;
}
