#pragma once

#include "BiquadSection.h"

#include <juce_dsp/juce_dsp.h>

/** Hysteresis and bloom after the transformer stage: a sign-toggling component derived from
    the bass band (as a transformer core adds it) and a first-order all-pass whose corner
    follows the band's envelope. Holds at most two channels. */
class HysteresisBandTracker
{
public:
    enum SubLowPass { subLpfOff = 0, subLpf2Pole = 1, subLpf4Pole = 2 };

    HysteresisBandTracker();

    void prepare (double newSampleRate, int newNumChannels);
    void reset() noexcept;
    /** Forgets the bloom filter's state on every channel where bloom has faded out completely. */
    void resetBloom() noexcept;

    /** Moves the band's low-pass corner; allocates new coefficients only for moves of 0.1 Hz or more. */
    void setBandCutoff (float hz);

    /** One sample of channel `channel` (0 or 1) of a block with `blockChannels` channels.
        `amount` is this sample's smoothed hysteresis value, `bloom` the block's bloom amount. */
    float processSample (float x, int channel, int blockChannels, float amount, int subLpf, double bloom) noexcept;

    /** processSample over a run of samples of every channel of a block (1 or 2 channels), with
        the same results: data[ch][n] for n < numSamples, amounts[n] per sample. A sample whose
        amount is not above 0 passes unchanged and does not advance the tracker. */
    void processRun (double* const* data, int blockChannels, int numSamples, const float* amounts, int subLpf,
                     double bloom) noexcept;

    int getNumChannels() const noexcept { return numChannels; }
    float getBandCutoff() const noexcept { return lastBandCutoff; }
    double getBloomCornerHz (int channel) const noexcept { return bloomSmoother[channel].getCurrentValue(); }
    float getEnvelope (int channel) const noexcept { return envelope[channel]; }

private:
    using Filter = BiquadSection<float>;

    float bandOf (float x, int channel) noexcept;
    float subLowPass (float v, int channel, int subLpf) noexcept;
    void updateGate (float band, int channel) noexcept;
    float applyBloom (float x, int channel, double bloom) noexcept;
    float bloomStep (float x, int channel, double bloom) noexcept;
    bool bloomAtRest (int channel, double bloom) const noexcept;
    template <int subLpf>
    void runBothChannels (double* const* data, int blockChannels, int numSamples, const float* amounts, double bloom) noexcept;

    double sampleRate = 44100.0, invSampleRate = 1.0 / 44100.0;
    int numChannels = 2;

    float smoothedSign[2] { 1.0f, 1.0f };
    float signState[2] { 1.0f, 1.0f };
    float prevBand[2] {};
    float envelope[2] {};
    bool gate[2] {};
    float attack = 0.1f, release = 0.01f, signPole = 0.995f;

    Filter highPass1[2], highPass2[2], lowPass1[2], lowPass2[2];
    float lastBandCutoff = -1.0f;
    float subLpfState[4][2] {};
    float subLpfCoef = 0.0f;

    juce::SmoothedValue<double> bloomSmoother[2];
    double lastBloomFreq[2] { -1.0, -1.0 };
    double allPassCoef[2] {}, allPassX1[2] {}, allPassY1[2] {};
    // How much of the bloom filter's output is heard: it fades in and out, since switching the
    // all-pass in or out at once turns the waveform over in a single sample.
    juce::SmoothedValue<float> bloomPresence[2];
};
