/*
 * Loads every embedded model into a ModelBank and routes the analog stage's requests to the chosen
 * models. The first bank in the process parses the resources once through a function-local static;
 * every later bank copies that bank and is handed the same filter document. Loading runs in a
 * fixed order: 32-unit recurrent models with their fallback, filters, static curves and gain
 * tables, the three network groups, the 64- and 96-unit families, then the expansion curve. While
 * audio is processed, chooseModels records tubeModel and transformerModel, which each run and
 * sample call passes on to neural_paths.
 */
#include "ModelBank.h"

#include "FilmDocumentLoader.h"
#include "NeuralStagePaths.h"

#include "BinaryData.h"

nlohmann::json parseEmbeddedJson (const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    // A missing resource yields a null pointer or a size of zero or less; either one is passed on
    // as a zero length.
    return parseJsonBytes (data, data != nullptr && size > 0 ? (std::size_t) size : 0);
}

namespace
{
struct EmbeddedModels
{
    ModelBank bank;
    nlohmann::json filterDocument;

    EmbeddedModels()
    {
        // The second lambda captures this, so the filter document seen during loading is kept here
        // and handed to every later bank.
        bank.loadEmbeddedModels ([] (const char* name) { return parseEmbeddedJson (name); },
                                 [this] (const nlohmann::json& filters) { filterDocument = filters; });
    }
};

// Parsing the documents is most of the time an instance takes to open, and the weights are
// the same for every instance: the first instance of the process loads them, later ones copy
// the bank, which shares the weights.
const EmbeddedModels& embeddedModels()
{
    // A function-local static is constructed on the first call only, and concurrent first calls
    // wait for that construction, as the language requires.
    static const EmbeddedModels models;
    return models;
}
} // namespace

void ModelBank::loadEmbeddedModels (const FilterDocumentLoader& loadFilters)
{
    const auto& embedded = embeddedModels();
    *this = embedded.bank;
    if (loadFilters)
        loadFilters (embedded.filterDocument);
}

void ModelBank::loadEmbeddedModels (const DocumentSource& source, const FilterDocumentLoader& loadFilters)
{
    const auto tube32 = source ("model_tube_R_lstm_sd_json");
    // The fallback document is fetched once and passed to both 32-unit loaders; each of them uses
    // it only when its own documents are missing.
    const auto fallback = source ("default_model_json");
    const auto transA32 = source ("model_trans_A_lstm_sd_json");
    const auto transB32 = source ("model_trans_B_lstm_sd_json");
    const auto filters = source ("filter_coefficients_json");

    loadLstm32Tube (lstmTube32, tube32, fallback);
    loadLstm32Transformer (lstmTrans32, transA32, transB32, fallback);
    if (loadFilters)
        loadFilters (filters);

    loadStaticCurves (source ("static_curves_tube_R_json"), tubeCurves);
    loadStaticCurves (source ("static_curves_trans_A_json"), transformerCurvesA);
    loadStaticCurves (source ("static_curves_trans_B_json"), transformerCurvesB);
    // Gain tables are built only for the transformer curves, and only after those curves are
    // loaded; the tube curves get no table here.
    buildCurveGainTable (transformerCurvesA, transformerGainTableA);
    buildCurveGainTable (transformerCurvesB, transformerGainTableB);

    film::loadFilmGroup (filmHybrid, source, "film_tube_R_json", "film_trans_A_json", "film_trans_B_json");
    film::loadFilmGroup (filmHybridPlus, source, "film_tube_R_plus_json", "film_trans_A_plus_json", "film_trans_B_plus_json");
    film::loadFilmGroup (filmHybridMinus, source, "film_tube_R_10L8ch_json", "film_trans_A_10L8ch_json", "film_trans_B_10L8ch_json");

    loadLstmFamily (source, lstmTube64, lstmTrans64, "model_tube_R_lstm_sd_64_json",
                    "model_trans_A_lstm_sd_64_json", "model_trans_B_lstm_sd_64_json");
    loadLstmFamily (source, lstmTube96, lstmTrans96, "model_tube_R_lstm_sd_96_json",
                    "model_trans_A_lstm_sd_96_json", "model_trans_B_lstm_sd_96_json");

    loadExpansionDiffCurve (source ("expansion_diff_hardware_json"), expansionDiffCurve);
}

void ModelBank::prepare (int maxHostBlock)
{
    warmUpRecurrentModels();
    // Work areas hold four times the host block, and at least four samples: a maxHostBlock of 512
    // gives 2048, while 0 or a negative value gives 4.
    const int capacity = 4 * (maxHostBlock > 1 ? maxHostBlock : 1);
    filmHybrid.prepareFilmModels (capacity);
    filmHybridPlus.prepareFilmModels (capacity);
    filmHybridMinus.prepareFilmModels (capacity);
}

void ModelBank::warmUpRecurrentModels() noexcept
{
    warmUpTube (lstmTube32);
    warmUpTube (lstmTube64);
    warmUpTube (lstmTube96);
    warmUpTransformer (lstmTrans32);
    warmUpTransformer (lstmTrans64);
    warmUpTransformer (lstmTrans96);
}

void ModelBank::resetFilmModels() noexcept
{
    filmHybrid.resetFilmModels();
    filmHybridPlus.resetFilmModels();
    filmHybridMinus.resetFilmModels();
}

void ModelBank::resetRecurrent32() noexcept
{
    resetTube (lstmTube32);
    resetTransformer (lstmTrans32);
}

void ModelBank::resetAllRecurrent() noexcept
{
    resetRecurrent32();
    resetTube (lstmTube64);
    resetTransformer (lstmTrans64);
    resetTube (lstmTube96);
    resetTransformer (lstmTrans96);
}

ModelFamilies::Loaded ModelBank::tubeFamilies() const noexcept
{
    return { lstmTube32.loaded, lstmTube64.loaded, lstmTube96.loaded,
             filmHybrid.tubeLoaded, filmHybridPlus.tubeLoaded, filmHybridMinus.tubeLoaded };
}

ModelFamilies::Loaded ModelBank::transformerFamilies() const noexcept
{
    return { lstmTrans32.loaded, lstmTrans64.loaded, lstmTrans96.loaded,
             filmHybrid.transLoaded, filmHybridPlus.transLoaded, filmHybridMinus.transLoaded };
}

void ModelBank::warmUpForModeChange() noexcept
{
    // The recurrent models are pre-rolled with silence, while the networks only have their
    // histories cleared.
    warmUpRecurrentModels();
    resetFilmModels();
}

//==============================================================================
StageModels::Choice ModelBank::chooseModels (int modelMode, bool staticMode, bool offline, int bounceModel,
                                             bool tubeEngaged, bool transformerEngaged) noexcept
{
    // The offline bounce setting may replace the user's mode before the tracker or the model
    // choice sees it.
    const auto m = effectiveModelMode (modelMode, staticMode, offline, bounceModel, *this);
    // Warms up the models when the effective mode differs from the last one seen; offline and
    // realtime each keep their own last mode.
    modeTracker.update (m.mode, offline, *this);
    tubeModel = tubeModelFor (m, tubeEngaged, *this);
    transformerModel = transformerModelFor (m, transformerEngaged, *this);
    // The last two fields tell the stage whether each chosen model is a network.
    return { m.mode, m.staticMode, isNetwork (tubeModel), isNetwork (transformerModel) };
}

void ModelBank::runTubeNetwork (const float* const* channels, int numChannels, int numSamples,
                                float refScale, float drive) noexcept
{
    neural_paths::runTubeNetwork (*this, tubeModel, channels, numSamples, numChannels, refScale, drive);
}

void ModelBank::runTransformerNetwork (const float* const* channels, int numChannels, int numSamples,
                                       float refScale, float tolerance, bool patternB) noexcept
{
    neural_paths::runTransformerNetwork (*this, transformerModel, channels, numSamples, numChannels, refScale, tolerance, patternB);
}

bool ModelBank::tubeRun (const Choice&, const float* const* x, int numSamples, float refScale, float drive,
                         float* const* y, float* const* v) noexcept
{
    // The pair path is tried first, and the network-results path runs only when the pair path
    // returns false.
    return neural_paths::tubePairs (*this, tubeModel, x, numSamples, refScale, drive, y, v)
        || neural_paths::tubeNetworkResults (*this, tubeModel, x, numSamples, refScale, y, v);
}

bool ModelBank::transformerRun (const Choice&, const float* const* x, int firstSample, int numSamples, float refScale,
                                float tolerance, bool patternB, float* const* y) noexcept
{
    // Same order as in tubeRun; firstSample is passed only to the network-results path.
    return neural_paths::transformerPairs (*this, transformerModel, x, numSamples, refScale, tolerance, patternB, y)
        || neural_paths::transformerNetworkResults (*this, transformerModel, x, firstSample, numSamples, refScale, patternB, y);
}

StageModels::TubeOutput ModelBank::tubeSample (const Choice&, float x, int channel, int sample,
                                               float refScale, float drive) noexcept
{
    TubeOutput out;
    out.y = neural_paths::tubeSample (*this, tubeModel, channel, sample, x, refScale, drive, out.v);
    return out;
}

float ModelBank::transformerSample (const Choice&, float x, int channel, int sample,
                                    float refScale, float tolerance, bool patternB) noexcept
{
    return neural_paths::transformerSample (*this, transformerModel, channel, sample, x, refScale, tolerance, patternB);
}
