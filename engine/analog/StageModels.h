#pragma once

/** What the analog stage asks of the neural models (recurrent models and convolution networks)
    that drive the tube and transformer stages outside the static-curve mode. ModelBank
    implements it; the analog stage only calls it. */
class StageModels
{
public:
    /** The block's decision: the effective mode and whether a network runs for each stage. */
    struct Choice
    {
        int mode = 0;            // effective model mode
        bool staticMode = false; // static curves drive both stages (after the offline override)
        bool tubeNetwork = false, transformerNetwork = false;
    };

    /** A tube result: y before the blend (guarded, residual included) and the model's
        normalised input v that the expansion term uses. */
    struct TubeOutput
    {
        float y = 0.0f, v = 0.0f;
    };

    virtual ~StageModels() = default;

    /** Once per block, before any sample: effective mode, warm-up on a change, model choice. */
    virtual Choice chooseModels (int modelMode, bool staticMode, bool offline, int bounceModel,
                                 bool tubeEngaged, bool transformerEngaged) noexcept = 0;

    /** Network block calls: fill the networks' output vectors from the block as it is now. */
    virtual void runTubeNetwork (const float* const* channels, int numChannels, int numSamples,
                                 float refScale, float drive) noexcept = 0;
    virtual void runTransformerNetwork (const float* const* channels, int numChannels, int numSamples,
                                        float refScale, float tolerance, bool patternB) noexcept = 0;

    /** Optional: the tube's results for a whole stereo block: a recurrent model stepped
        through it, both channels together, or the outputs of this block's network call. True
        when it wrote y[ch][n] and v[ch][n] as tubeSample gives them for sample n; false when the
        per-sample calls must run instead. */
    virtual bool tubeRun (const Choice&, const float* const* /*x*/, int /*numSamples*/, float /*refScale*/,
                          float /*drive*/, float* const* /*y*/, float* const* /*v*/) noexcept { return false; }

    /** Optional: the same for the transformer over a run of a stereo block that starts at
        `firstSample`: y[ch][n] as transformerSample gives it for sample firstSample + n. */
    virtual bool transformerRun (const Choice&, const float* const* /*x*/, int /*firstSample*/, int /*numSamples*/,
                                 float /*refScale*/, float /*tolerance*/, bool /*patternB*/, float* const* /*y*/) noexcept
    {
        return false;
    }

    /** One neural sample of an engaged stage (recurrent step or network output at `sample`). */
    virtual TubeOutput tubeSample (const Choice& choice, float x, int channel, int sample,
                                   float refScale, float drive) noexcept = 0;

    /** The transformer's y before `transGainNorm` (guarded, residual included). */
    virtual float transformerSample (const Choice& choice, float x, int channel, int sample,
                                     float refScale, float tolerance, bool patternB) noexcept = 0;
};
