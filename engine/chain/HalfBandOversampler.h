#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Oversampling by 2^power in cascaded half-band stages with the equiripple FIR designs that
    juce::dsp::Oversampling uses at maximum quality, computing exactly what it computes (the
    same products summed in the same order, hence the same samples and the same latency).

    It differs in how the work is laid out: each stage keeps a linear history in front of the
    block instead of shifting its state every sample, and computes a run of consecutive outputs
    side by side, one per vector lane. At most two channels. */
template <typename SampleType>
class HalfBandOversampler
{
public:
    HalfBandOversampler (int power, int maxBlock);

    /** Latency at the host rate, as juce::dsp::Oversampling reports it without integer latency. */
    SampleType getLatencyInSamples() const noexcept { return latency; }

    void reset() noexcept;

    /** Up-samples `input` (at most maxBlock samples) and returns the oversampled block, which
        stays valid until the next call; at power 0 this is the input itself. */
    juce::dsp::AudioBlock<SampleType> processSamplesUp (const juce::dsp::AudioBlock<SampleType>& input) noexcept;

    /** Down-samples the block last returned by processSamplesUp into `output`. */
    void processSamplesDown (juce::dsp::AudioBlock<SampleType>& output) noexcept;

private:
    static constexpr int maxChannels = 2;

    struct Stage
    {
        std::vector<SampleType> firUp, firDown;
        int halfUp = 0, halfDown = 0;           // N / 2 of each filter (odd)
        int oddDelay = 0;                       // the down filter's delay of the odd samples
        std::vector<SampleType> upHistory[maxChannels];   // 2 x, the last halfUp inputs first
        std::vector<SampleType> evenHistory[maxChannels]; // even inputs, the last halfDown first
        std::vector<SampleType> oddHistory[maxChannels];  // odd inputs, the last oddDelay first
        juce::AudioBuffer<SampleType> buffer;   // this stage's oversampled output

        void prepare (int maxInput);
        void reset() noexcept;
        void up (const SampleType* in, SampleType* out, int numInput, int channel) noexcept;
        void down (const SampleType* in, SampleType* out, int numOutput, int channel) noexcept;
    };

    std::vector<Stage> stages;
    SampleType latency = 0;
    juce::dsp::AudioBlock<SampleType> passThrough;
    int lastNumSamples = 0, lastNumChannels = 0;
};
