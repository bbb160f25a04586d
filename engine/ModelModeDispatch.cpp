/*
 * Picks the model each shaping stage runs from the selected model mode. effectiveModelMode lets an
 * offline render replace the mode with the one its bounce setting names. tubeModelFor and
 * transformerModelFor then map that mode to a stage model, falling back to the 32-unit recurrent
 * model when a larger or hybrid model is missing or not engaged. ModelModeTracker::update resets
 * the bank's model states when the mode changes.
 */
#include "ModelModeDispatch.h"

#include "ModelBank.h"

namespace
{
struct BounceChoice
{
    int mode;
    // Only the tube model of a choice is checked before the choice is taken.
    bool (*tubeLoaded) (const ModelBank&);
};

// "Bounce Quality" 1..6 in its own numbering.
const BounceChoice bounceChoices[] = {
    { ModelMode::hybrid, [] (const ModelBank& b) { return b.filmHybrid.tubeLoaded; } },
    { ModelMode::hybridPlus, [] (const ModelBank& b) { return b.filmHybridPlus.tubeLoaded; } },
    { ModelMode::professional, [] (const ModelBank& b) { return b.lstmTube32.loaded; } },
    { ModelMode::professionalPlus, [] (const ModelBank& b) { return b.lstmTube64.loaded; } },
    { ModelMode::extreme, [] (const ModelBank& b) { return b.lstmTube96.loaded; } },
    { ModelMode::hybridMinus, [] (const ModelBank& b) { return b.filmHybridMinus.tubeLoaded; } },
};

// tubeModelFor and transformerModelFor fill this positionally, so their brace lists must keep this
// field order.
struct FamilyFlags
{
    bool recurrent64, recurrent96, network10x16, network20x24, network10x8;
};

StageModel chooseModel (const EffectiveModelMode& m, bool engaged, const FamilyFlags& loaded)
{
    if (m.staticMode)
        return StageModel::staticCurves;

    switch (m.mode)
    {
        case ModelMode::professionalPlus: return loaded.recurrent64 ? StageModel::recurrent64 : StageModel::recurrent32;
        case ModelMode::extreme: return loaded.recurrent96 ? StageModel::recurrent96 : StageModel::recurrent32;
        // The hybrid families need both engagement and a loaded model; professional and any
        // unlisted mode reach the default.
        case ModelMode::hybrid: return engaged && loaded.network10x16 ? StageModel::network10x16 : StageModel::recurrent32;
        case ModelMode::hybridPlus: return engaged && loaded.network20x24 ? StageModel::network20x24 : StageModel::recurrent32;
        case ModelMode::hybridMinus: return engaged && loaded.network10x8 ? StageModel::network10x8 : StageModel::recurrent32;
        default: return StageModel::recurrent32;
    }
}
} // namespace

EffectiveModelMode effectiveModelMode (int modelMode, bool staticMode, bool offline, int bounceModel,
                                       const ModelBank& bank)
{
    EffectiveModelMode m { modelMode, staticMode };
    if (offline && bounceModel >= 1 && bounceModel <= 6)
    {
        // bounceModel 3, for example, picks the third entry, professional, which applies only if
        // the 32-unit tube model is loaded; otherwise the caller's mode and static flag stay.
        const auto& choice = bounceChoices[bounceModel - 1];
        if (choice.tubeLoaded (bank))
            m = { choice.mode, false };
    }
    return m;
}

StageModel tubeModelFor (const EffectiveModelMode& m, bool engaged, const ModelBank& bank)
{
    return chooseModel (m, engaged, { bank.lstmTube64.loaded, bank.lstmTube96.loaded, bank.filmHybrid.tubeLoaded,
                                      bank.filmHybridPlus.tubeLoaded, bank.filmHybridMinus.tubeLoaded });
}

StageModel transformerModelFor (const EffectiveModelMode& m, bool engaged, const ModelBank& bank)
{
    return chooseModel (m, engaged, { bank.lstmTrans64.loaded, bank.lstmTrans96.loaded, bank.filmHybrid.transLoaded,
                                      bank.filmHybridPlus.transLoaded, bank.filmHybridMinus.transLoaded });
}

bool ModelModeTracker::update (int mode, bool offline, ModelBank& bank)
{
    // Realtime and offline keep separate last modes, so switching between them alone is not a
    // change.
    int& last = offline ? lastModelModeOffline : lastModelModeRealtime;
    if (mode == last)
        return false;

    // On a change, the recurrent models are warmed up and the hybrid models reset before the new
    // mode is recorded.
    bank.warmUpRecurrentModels();
    bank.resetFilmModels();
    last = mode;
    return true;
}
