// Sessions a careless or unusual host runs: processing before any preparation, one instance
// prepared at rate after rate with tiny, odd and huge blocks and shorter blocks than announced,
// channel layouts switched between mono and stereo; and the reported latency measured at each rate.
#include "ChainRig.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rates[] { 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0 };
constexpr int blockSizes[] { 1, 13, 512, 8192 };

// A tone plus noise, different on each channel, so that every sample of misalignment shows.
template <typename T>
juce::AudioBuffer<T> testSignal (int channels, int length, double rate, int seed = 1)
{
    juce::AudioBuffer<T> b (channels, length);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (T) (0.3 * std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / rate)
                                    + 0.2 * (random.nextDouble() - 0.5) * (c == 0 ? 1.0 : -0.7)));
    return b;
}

// Runs `signal` through in blocks of the given lengths, in turn; returns the output.
template <typename T>
juce::AudioBuffer<T> processInBlocks (VeldmereProcessor& p, const juce::AudioBuffer<T>& signal, std::initializer_list<int> lengths)
{
    auto out = signal;
    juce::MidiBuffer midi;
    auto next = lengths.begin();
    for (int start = 0; start < out.getNumSamples();)
    {
        const int n = std::min (*next, out.getNumSamples() - start);
        juce::AudioBuffer<T> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        p.processBlock (view, midi);
        start += n;
        if (++next == lengths.end())
            next = lengths.begin();
    }
    return out;
}

template <typename T>
void expectFinite (const juce::AudioBuffer<T>& b, const juce::String& where)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite ((double) b.getSample (c, i))) << where << ", channel " << c << ", sample " << i;
}

// Every processing section on, at moderate settings.
void engageEverySection (VeldmereProcessor& p)
{
    for (const auto* id : { "tubeBypass", "transBypass", "clipBypass", "hysteresisBypass", "expansionBypass",
                            "lowShelfBypass", "highShelfBypass", "lpfBypass", "hpfBypass" })
        chain::set (p, id, 0.0f);
    chain::set (p, "lowShelfGain", 2.0f);
    chain::set (p, "highShelfGain", -2.0f);
}

bool setLayout (VeldmereProcessor& p, int inputs, int outputs)
{
    const auto set = [] (int n) { return n == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(); };
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set (inputs));
    layout.outputBuses.add (set (outputs));
    return p.setBusesLayout (layout);
}

TEST (HostileSession, ProcessingBeforeAnyPreparationIsHarmless)
{
    VeldmereProcessor p;
    engageEverySection (p);
    for (const int length : { 0, 1, 512, 8192 })
    {
        auto f = testSignal<float> (2, length, 44100.0);
        auto d = testSignal<double> (2, length, 44100.0);
        juce::MidiBuffer midi;
        p.processBlock (f, midi);
        p.processBlock (d, midi);
        expectFinite (f, "float, " + juce::String (length) + " samples");
        expectFinite (d, "double, " + juce::String (length) + " samples");
    }
}

TEST (HostileSession, OneInstanceThroughEveryRateAndBlockSize)
{
    VeldmereProcessor p;
    engageEverySection (p);
    for (const double rate : rates)
        for (const int prepared : blockSizes)
            for (const int oversample : { 0, 2 })
            {
                chain::set (p, "oversample", (float) oversample);
                p.setRateAndBufferSizeDetails (rate, prepared);
                p.prepareToPlay (rate, prepared);
                // Blocks as announced, shorter ones, single samples; then one longer than announced.
                const int length = std::max (3 * prepared, 600);
                const auto shorter = std::max (1, prepared / 3);
                const auto where = juce::String (rate) + " Hz, " + juce::String (prepared) + " samples, oversample "
                                   + juce::String (oversample);
                expectFinite (processInBlocks (p, testSignal<float> (2, length, rate), { prepared, shorter, 1 }), where);
                expectFinite (processInBlocks (p, testSignal<double> (2, length, rate), { 2 * prepared + 1 }), where + ", double");
                p.releaseResources();
            }
}

TEST (HostileSession, ChannelLayoutsSwitchBetweenMonoAndStereo)
{
    VeldmereProcessor p;
    engageEverySection (p);
    struct Layout
    {
        int inputs, outputs;
        bool accepted;
    };
    const Layout layouts[] { { 1, 1, true }, { 1, 2, true }, { 2, 2, true }, { 2, 1, false }, { 1, 1, true }, { 2, 2, true } };
    for (const auto& l : layouts)
    {
        p.releaseResources();
        const auto where = juce::String (l.inputs) + " in, " + juce::String (l.outputs) + " out";
        ASSERT_EQ (setLayout (p, l.inputs, l.outputs), l.accepted) << where;
        if (! l.accepted)
            continue;
        p.setRateAndBufferSizeDetails (48000.0, 256);
        p.prepareToPlay (48000.0, 256);
        auto in = testSignal<float> (std::max (l.inputs, l.outputs), 48000 / 4, 48000.0);
        if (l.inputs < in.getNumChannels())
            in.clear (in.getNumChannels() - 1, 0, in.getNumSamples()); // what a host leaves in the extra output channel
        const auto out = processInBlocks (p, in, { 256, 100 });
        expectFinite (out, where);
        for (int c = 0; c < l.outputs; ++c)
            EXPECT_GT (out.getRMSLevel (c, out.getNumSamples() / 2, out.getNumSamples() / 2), 0.01f) << where << ", channel " << c;
    }
}

// With every section and filter out, the chain only delays: the output nulls against the input
// delayed by the reported latency, and by no other delay.
double nullDepthDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay, int skip)
{
    double difference = 0.0, reference = 0.0;
    for (int c = 0; c < in.getNumChannels(); ++c)
        for (int i = skip; i + delay < in.getNumSamples(); ++i)
        {
            const double d = out.getSample (c, i + delay) - in.getSample (c, i);
            difference += d * d;
            reference += (double) in.getSample (c, i) * in.getSample (c, i);
        }
    return 10.0 * std::log10 (std::max (difference / reference, 1.0e-30));
}

// The lag at which the output lines up best with the input.
int bestLag (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int maxLag, int skip)
{
    int best = 0;
    double bestScore = -1.0;
    for (int lag = 0; lag <= maxLag; ++lag)
    {
        double score = 0.0;
        for (int c = 0; c < in.getNumChannels(); ++c)
            for (int i = skip; i + lag < in.getNumSamples(); ++i)
                score += (double) out.getSample (c, i + lag) * in.getSample (c, i);
        if (score > bestScore)
            std::tie (best, bestScore) = std::tuple (lag, score);
    }
    return best;
}

TEST (HostileSession, ReportedLatencyIsTheMeasuredDelayAtEveryRate)
{
    VeldmereProcessor p;
    chain::bypassEverySection (p);
    chain::set (p, "expansionBypass", 1.0f);
    for (const double rate : rates)
        for (const int oversample : { 0, 1, 2 })
        {
            chain::set (p, "oversample", (float) oversample);
            p.setRateAndBufferSizeDetails (rate, 512);
            p.prepareToPlay (rate, 512);
            const int latency = p.getLatencySamples();
            const auto where = juce::String (rate) + " Hz, oversample " + juce::String (oversample) + ", latency " + juce::String (latency);
            if (oversample == 0)
                EXPECT_EQ (latency, 0) << where;
            else
                EXPECT_GT (latency, 0) << where;

            const auto in = testSignal<float> (2, 12 * 512, rate);
            const auto out = processInBlocks (p, in, { 512 });
            const int skip = 6 * 512; // the preparation's mute and fade-in
            EXPECT_LT (nullDepthDb (in, out, latency, skip), -100.0) << where;
            for (const int wrong : { latency - 1, latency + 1 })
                if (wrong >= 0)
                    EXPECT_GT (nullDepthDb (in, out, wrong, skip), -20.0) << where << ", compared at " << wrong;

            // Through the oversampled analog path (the clipper alone, transparent at this level).
            chain::set (p, "clipBypass", 0.0f);
            p.prepareToPlay (rate, 512);
            const auto shaped = processInBlocks (p, in, { 512 });
            EXPECT_EQ (bestLag (in, shaped, 2 * latency + 16, skip), latency) << where << ", analog path";
            chain::set (p, "clipBypass", 1.0f);
            p.releaseResources();
        }
}
} // namespace
