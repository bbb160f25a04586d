/*
 * Builds a stand-alone AnalogStage from an atomic parameter set whose defaults leave every section
 * neutral or off, with identity static curves, identity neural models and a 30 Hz high-pass pair,
 * all owned by one Stage. Parameters declares one atomic per entry of the X-macro list and binds
 * an EngineParameters view to them. Tests write p.name directly and the stage reads through the
 * view. Stage's constructor prepares the stage for the oversampled rate and the correction design.
 * process then slices channel vectors into blocks and hands them to AnalogStage::process without
 * allocating.
 */
#pragma once

#include "engine/analog/AnalogStage.h"
#include "engine/chain/OversampledStageDesign.h"
#include "engine/models/ModelBank.h"

#include <array>
#include <cmath>
#include <memory>
#include <vector>

// A stand-alone analog stage with its own parameter values, curves and high-pass filters, for
// tests and benchmarks that drive the stage without the chain.
namespace rig
{
// name, value that leaves the section neutral or off
#define VELDMERE_STAGE_PARAMETERS(X)                                                                     \
    X (tubeDrive, 50.0f) X (transTolerance, 50.0f) X (transPattern, 0.0f) X (standardMode, 1.0f)         \
    X (modelMode, 0.0f) X (analogExpansion, 0.0f) X (analogExpansionMS, 0.0f) X (hysteresis, 0.0f)       \
    X (hysteresisBloom, 0.0f) X (hystSubLPF, 0.0f) X (hysteresisBypass, 1.0f) X (transBypass, 0.0f)      \
    X (dryWet, 100.0f) X (deltaMonitor, 0.0f) X (hpfBypass, 1.0f) X (clipBypass, 1.0f)                   \
    X (clipperPos, 0.0f) X (clipPostOutput, 0.0f) X (analogClipCeil, 100.0f) X (analogClipTone, 0.0f)    \
    X (analogClipChar, 0.0f) X (clipSymmetry, 0.0f) X (lowShelfGain, 0.0f) X (highShelfGain, 0.0f)       \
    X (lowShelfBypass, 1.0f) X (highShelfBypass, 1.0f) X (lowShelfPreTrans, 0.0f) X (highShelfPreTrans, 0.0f)

    // Holds std::atomic members and a view of pointers into itself, so it cannot be copied and
    // must stay at one address.
    struct Parameters
    {
// Each list entry expands to an atomic float initialised to its neutral value.
#define VELDMERE_DECLARE(name, neutral) std::atomic<float> name { neutral };
        VELDMERE_STAGE_PARAMETERS (VELDMERE_DECLARE)
#undef VELDMERE_DECLARE
        EngineParameters view;

        // Points every field of the view at the matching atomic.
        Parameters()
        {
#define VELDMERE_BIND(name, neutral) view.name = &name;
            VELDMERE_STAGE_PARAMETERS (VELDMERE_BIND)
#undef VELDMERE_BIND
        }
    };

    /** A curve set of `shape` (x in -1..1), the same at every position, with antiderivatives. */
    template <typename Shape>
    StaticCurveSet curveSet (Shape&& shape, bool withAntiderivative = true, int tableSize = 2048)
    {
        // Samples shape at tableSize evenly spaced points, where point i is x = 2i/(tableSize-1) -
        // 1. At the default size, entry 0 is at -1 and entry 2047 is at 1.
        StaticCurve c;
        for (int i = 0; i < tableSize; ++i)
            c.curve.push_back ((float) shape (2.0 * i / (tableSize - 1) - 1.0));

        if (withAntiderivative)
        {
            // A trapezoid running sum starting at 0. Each step adds the sum of two neighbouring
            // entries divided by 2(tableSize - 1), so curveF1 ends up the same length as curve.
            double sum = 0.0;
            c.curveF1.push_back (0.0f);
            for (int i = 1; i < tableSize; ++i)
            {
                sum += ((double) c.curve[(size_t) i - 1] + (double) c.curve[(size_t) i]) / (2.0 * (tableSize - 1));
                c.curveF1.push_back ((float) sum);
            }
        }

        StaticCurveSet set;
        set.tableSize = tableSize;
        // Stores two copies of the same table, with gainNorm set to 0 and to 1 respectively.
        for (float pos : { 0.0f, 1.0f })
        {
            c.gainNorm = pos;
            set.curves.push_back (c);
        }
        set.loaded = true;
        // The flag matches whether curveF1 was filled. rig::curveSet with false leaves it empty.
        set.hasAntiderivative = withAntiderivative;
        return set;
    }

    inline StaticCurveSet identityCurves() { return curveSet ([] (double x) { return x; }); }

    /** Neural models that return their input: a neutral neural path. */
    struct IdentityModels : StageModels
    {
        // Counts choices, so a test can see how often the stage picks its models.
        int chooseCalls = 0;

        Choice chooseModels (int mode, bool staticMode, bool, int, bool, bool) noexcept override
        {
            ++chooseCalls;
            // Passes mode and staticMode through and sets the last two fields to false. In those
            // fields RecordingNetworks returns the tube and transformer engagement flags.
            return { mode, staticMode, false, false };
        }
        void runTubeNetwork (const float* const*, int, int, float, float) noexcept override {}
        void runTransformerNetwork (const float* const*, int, int, float, float, bool) noexcept override {}
        // Both members of TubeOutput carry the input unchanged.
        TubeOutput tubeSample (const Choice&, float x, int, int, float, float) noexcept override { return { x, x }; }
        float transformerSample (const Choice&, float x, int, int, float, float, bool) noexcept override { return x; }
    };

    // stage is created in the constructor body, after p, settings, curves and levels, which it is
    // given, are already constructed.
    struct Stage
    {
        Parameters p;
        EngineSettings settings;
        // Tests swap individual curve sets here before processing, to give the static paths a
        // shape.
        ModelBank curves;
        PublishedLevels levels;
        IdentityModels models;
        std::unique_ptr<AnalogStage> stage;
        AnalogStage::HighPassPair highPass;
        // Kept so a test can build a filter with exactly the coefficients the stage's high-pass
        // uses.
        juce::dsp::IIR::Coefficients<double>::Ptr highPassDesign;
        OversampledStageDesign design;
        double hostRate = 48000.0;
        // The oversampling factor is 1 << power.
        int power = 0;

        explicit Stage (int oversamplingPower, double rate = 48000.0, int blockSize = 256)
            : hostRate (rate), power (oversamplingPower)
        {
            curves.tubeCurves = curves.transformerCurvesA = curves.transformerCurvesB = identityCurves();
            stage = std::make_unique<AnalogStage> (p.view, settings, curves, levels);
            stage->setNeuralModels (&models);
            // The third argument is chosen per power: 64 at 2x, 32 otherwise.
            design = designOversampledStage (power, blockSize, power == 1 ? 64 : 32);
            const auto osRate = oversampledRate();
            // Prepared for two channels and blocks of blockSize << power. For example, 256 at 2x
            // gives 512.
            stage->prepare (osRate, power, design.correction, 2, blockSize << power);
            // A 30 Hz high-pass with Q 0.707, designed at the oversampled rate because the stage
            // runs there.
            highPassDesign = juce::dsp::IIR::Coefficients<double>::makeHighPass (osRate, 30.0, 0.707);
            for (auto& f : highPass)
                f.setCoefficients (*highPassDesign);
        }

        /** Lets the smoothed values reach the parameters' targets on silence. */
        void settle()
        {
            // Ten milliseconds plus one sample of silence, for example 961 samples at 2x. It is
            // processed with both amounts at 0.
            std::vector<std::vector<double>> silence (2, std::vector<double> ((size_t) (0.01 * oversampledRate()) + 1, 0.0));
            process (silence, 4096, 0.0f, 0.0f);
        }

        double oversampledRate() const { return hostRate * (1 << power); }

        /** Delay of the stage in oversampled samples: three sections of half the taps plus the alignment. */
        int stageDelay() const { return 3 * design.correction.halfTaps + design.correction.alignmentSamples; }

        // Walks the buffer in blockSize steps, and the last block may be shorter. With 1000
        // samples and blocks of 256, the stage sees 256, 256, 256 and 232.
        template <typename SampleType>
        void process (std::vector<std::vector<SampleType>>& channels, int blockSize, float tubeAmount, float transAmount,
                      SampleType outputGain = 1, bool offline = false)
        {
            const auto length = (int) channels[0].size();
            // Only the first eight channels are passed on. The rest of channels is never touched.
            std::array<SampleType*, 8> pointers {}; // no allocation here: tests count the stage's
            const auto numChannels = std::min (channels.size(), pointers.size());
            for (int start = 0; start < length; start += blockSize)
            {
                const auto n = std::min (blockSize, length - start);
                for (size_t ch = 0; ch < numChannels; ++ch)
                    pointers[ch] = channels[ch].data() + start;
                juce::dsp::AudioBlock<SampleType> block (pointers.data(), numChannels, (size_t) n);
                stage->process (block, outputGain, tubeAmount, transAmount, offline, highPass);
            }
        }
    };
}
