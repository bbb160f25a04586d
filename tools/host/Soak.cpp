/*
 * Runs the prepared plug-in over endless generated material for a set number of cycles, timing
 * each block and tracking the output's level, DC offset and non-finite samples. SoakMaterial
 * yields the input by absolute sample index. soak fills each block from it, times processBlock by
 * both wall clock and thread CPU time, and folds the output into a MinuteFigures, printing one row
 * each time a cycle boundary is crossed. A closing summary compares whole cycles for drift in
 * speed, level and DC, and contrasts the thread time of silent blocks with that of sounding ones.
 * The result is 1 when any output sample was not finite.
 */
#include "Soak.h"
#include "DemoSignal.h"

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cmath>
#include <iostream>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
// Program-like material without end: the demo material at five levels, each followed by four
// seconds of digital silence (where decaying filter and model states would turn denormal).
// One cycle lasts a minute, so every minute holds the same input and its figures compare.
class SoakMaterial
{
public:
    // The silence length is truncated to whole samples.
    explicit SoakMaterial (double rate) : demo (makeDemoSignal (rate)), silence ((int) (4.0 * rate)) {}

    float sample (int channel, long long n) const
    {
        static constexpr float gains[] { 1.0f, 0.5f, 0.125f, 0.5f, 0.25f };
        const long long length = demo.getNumSamples() + silence;
        // n gives a position within one part (demo plus silence) and which of the five gains
        // applies. With an 8 s demo at 48 kHz a part is 576000 samples, so n = 600000 lies 24000
        // samples into part 1, at gain 0.5.
        const auto inPart = n % length;
        const auto part = (n / length) % (long long) std::size (gains);
        return inPart < demo.getNumSamples() ? gains[part] * demo.getSample (channel, (int) inPart) : 0.0f;
    }

    // One cycle is five parts, one for each gain, which is the unit the soak reports as a minute.
    long long samplesPerCycle() const { return 5 * (long long) (demo.getNumSamples() + silence); }

    // True when every sample from start on for length samples is digital silence.
    bool silentFrom (long long start, int length) const
    {
        const long long part = demo.getNumSamples() + silence;
        const auto first = start % part;
        // True only when the block starts inside the silence and ends within the same part. A
        // block that runs into the next demo counts as sounding.
        return first >= demo.getNumSamples() && first + length <= part;
    }

private:
    juce::AudioBuffer<float> demo;
    int silence;
};

// The calling thread's own processor time: unlike the wall clock it does not count the time the
// thread waited while a shared machine ran something else.
double threadMicros()
{
    // This is a POSIX thread CPU clock; its return code is not checked.
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1.0e6 + (double) t.tv_nsec * 1.0e-3;
}

struct MinuteFigures
{
    std::vector<double> blockMicros;
    double threadMicrosTotal = 0.0;
    double sum[2] {}, sumOfSquares[2] {};
    long long samples = 0, nonFinite = 0;

    double meanMicros() const
    {
        double total = 0.0;
        for (auto t : blockMicros)
            total += t;
        return blockMicros.empty() ? 0.0 : total / (double) blockMicros.size();
    }

    double meanThreadMicros() const { return blockMicros.empty() ? 0.0 : threadMicrosTotal / (double) blockMicros.size(); }

    // The index is p times the count, clamped to the last element, and nth_element runs on a copy
    // so blockMicros keeps its order. For 1000 blocks, p 0.99 picks index 990, and p 1.0 clamps to
    // 999, the maximum.
    double percentileMicros (double p)
    {
        if (blockMicros.empty())
            return 0.0;
        auto sorted = blockMicros;
        const auto k = (size_t) std::min ((double) sorted.size() - 1.0, p * (double) sorted.size());
        std::nth_element (sorted.begin(), sorted.begin() + (long) k, sorted.end());
        return sorted[k];
    }

    double levelDb() const
    {
        // samples counts frames, hence 2·samples for two channels. Non-finite samples are left out
        // of the sums but still counted, and the max with 1 avoids dividing by zero.
        const double meanSquare = (sumOfSquares[0] + sumOfSquares[1]) / std::max (1.0, 2.0 * (double) samples);
        // The floor keeps pure silence at -300 dB instead of the log of zero.
        return 10.0 * std::log10 (std::max (meanSquare, 1.0e-30));
    }

    double dc (int channel) const { return sum[channel] / std::max (1.0, (double) samples); }
};

template <typename SampleType>
void fill (juce::AudioBuffer<SampleType>& block, const SoakMaterial& material, long long start)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            block.setSample (c, i, (SampleType) material.sample (std::min (c, 1), start + i));
}

template <typename SampleType>
void account (const juce::AudioBuffer<SampleType>& block, MinuteFigures& figures)
{
    // Only the first two channels enter the sums. samples grows by frames, not by channel samples.
    for (int c = 0; c < std::min (2, block.getNumChannels()); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const double v = (double) block.getSample (c, i);
            if (! std::isfinite (v))
            {
                ++figures.nonFinite;
                continue;
            }
            figures.sum[c] += v;
            figures.sumOfSquares[c] += v * v;
        }
    figures.samples += block.getNumSamples();
}

template <typename SampleType>
int soak (juce::AudioPluginInstance& plugin, const HostOptions& options)
{
    const SoakMaterial material (options.rate);
    const long long perMinute = material.samplesPerCycle();
    // The total is whole cycles times the minutes option, rounded; 30.5 minutes runs thirty and a
    // half cycles.
    const auto total = (long long) std::llround (options.minutes * (double) perMinute);
    // At least two channels, so account always finds both. The block is refilled before every call
    // because processing overwrites it in place.
    juce::AudioBuffer<SampleType> block (std::max (2, plugin.getTotalNumOutputChannels()), options.block);
    juce::MidiBuffer midi;

    std::vector<MinuteFigures> minutes;
    MinuteFigures current;
    // Blocks of silent input against blocks of sound: decaying states that turn denormal would
    // make the silent ones slower.
    double silentThreadMicros = 0.0, soundingThreadMicros = 0.0;
    long long silentBlocks = 0, soundingBlocks = 0;
    current.blockMicros.reserve ((size_t) (perMinute / options.block + 1));
    std::cout << "minute\tblocks\tmean us\tp99 us\tmax us\tthread mean us\tlevel dBFS\tdc left\tdc right\tnon-finite\n";

    for (long long start = 0; start < total; start += options.block)
    {
        fill (block, material, start);
        const auto begin = std::chrono::steady_clock::now();
        const auto threadBegin = threadMicros();
        plugin.processBlock (block, midi);
        const auto thread = threadMicros() - threadBegin;
        current.threadMicrosTotal += thread;
        const bool silent = material.silentFrom (start, options.block);
        (silent ? silentThreadMicros : soundingThreadMicros) += thread;
        ++(silent ? silentBlocks : soundingBlocks);
        const auto micros = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - begin).count();
        current.blockMicros.push_back (micros);
        account (block, current);

        // A row closes when this block ends in the next cycle, or when it is the last block. With
        // 1000 samples per cycle and block 300, the block at 900 ends at 1200, 1200/1000 = 1
        // differs from 900/1000 = 0, so that block, including its 200 samples past the boundary,
        // counts in the earlier cycle.
        if ((start + options.block) / perMinute != start / perMinute || start + options.block >= total)
        {
            std::cout << minutes.size() + 1 << "\t" << current.blockMicros.size() << "\t" << juce::String (current.meanMicros(), 1)
                      << "\t" << juce::String (current.percentileMicros (0.99), 1) << "\t"
                      << juce::String (current.percentileMicros (1.0), 1) << "\t" << juce::String (current.meanThreadMicros(), 1)
                      << "\t" << juce::String (current.levelDb(), 3)
                      << "\t" << juce::String (current.dc (0), 8) << "\t" << juce::String (current.dc (1), 8) << "\t"
                      << current.nonFinite << std::endl;
            minutes.push_back (std::move (current));
            current = {};
            // After the move the figures are reset, and room for one cycle's blocks is reserved
            // again.
            current.blockMicros.reserve ((size_t) (perMinute / options.block + 1));
        }
    }

    // Whole minutes only: a last partial minute holds different material.
    const auto whole = minutes.size() > 1 && total % perMinute != 0 ? minutes.size() - 1 : minutes.size();
    // The sentinels are replaced by the first whole cycle's values.
    double slowest = 0.0, fastest = 1.0e300, slowestThread = 0.0, fastestThread = 1.0e300, loudest = -1.0e300, quietest = 1.0e300, largestDc = 0.0;
    double dcLow[2] { 1.0e300, 1.0e300 }, dcHigh[2] { -1.0e300, -1.0e300 };
    long long nonFinite = 0;
    // The non-finite count and the largest DC include every cycle, partial or not. Speed, level
    // and DC range use whole cycles only.
    for (size_t m = 0; m < minutes.size(); ++m)
    {
        nonFinite += minutes[m].nonFinite;
        largestDc = std::max ({ largestDc, std::abs (minutes[m].dc (0)), std::abs (minutes[m].dc (1)) });
        if (m >= whole)
            continue;
        slowest = std::max (slowest, minutes[m].meanMicros());
        fastest = std::min (fastest, minutes[m].meanMicros());
        slowestThread = std::max (slowestThread, minutes[m].meanThreadMicros());
        fastestThread = std::min (fastestThread, minutes[m].meanThreadMicros());
        loudest = std::max (loudest, minutes[m].levelDb());
        quietest = std::min (quietest, minutes[m].levelDb());
        for (int c = 0; c < 2; ++c)
            std::tie (dcLow[c], dcHigh[c]) = std::pair (std::min (dcLow[c], minutes[m].dc (c)), std::max (dcHigh[c], minutes[m].dc (c)));
    }
    // The drift is the larger of the two channels' spread of per-cycle DC between their lowest and
    // highest values.
    const double dcDrift = std::max (dcHigh[0] - dcLow[0], dcHigh[1] - dcLow[1]);
    std::cout << "summary\tminutes " << juce::String (options.minutes, 2) << "\tslowest/fastest minute "
              << juce::String (slowest / fastest, 3) << " (thread time " << juce::String (slowestThread / fastestThread, 3)
              << ")\tfirst minute " << juce::String (minutes.front().meanMicros(), 1)
              << " us (thread " << juce::String (minutes.front().meanThreadMicros(), 1)
              << ")\tlast whole minute " << juce::String (minutes[whole - 1].meanMicros(), 1) << " us (thread "
              << juce::String (minutes[whole - 1].meanThreadMicros(), 1) << " us)\tlevel drift "
              << juce::String (loudest - quietest, 4) << " dB\tlargest dc " << juce::String (largestDc, 8) << "\tdc drift "
              << juce::String (dcDrift, 8)
              << "\tthread time of silent blocks " << juce::String (silentThreadMicros / (double) std::max (1LL, silentBlocks), 1)
              << " us, of sounding blocks " << juce::String (soundingThreadMicros / (double) std::max (1LL, soundingBlocks), 1)
              << " us\tnon-finite " << nonFinite << std::endl;
    // Only non-finite output fails the run; timing and drift are reported but never change the
    // result.
    return nonFinite == 0 ? 0 : 1;
}
} // namespace

int runSoak (PluginSession& session, const HostOptions& options)
{
    // A soak always prepares in non-realtime mode, at the precision chosen by the options.
    session.prepare (options.doublePrecision, true);
    auto& plugin = session.plugin();
    const int result = options.doublePrecision ? soak<double> (plugin, options) : soak<float> (plugin, options);
    plugin.releaseResources();
    return result;
}
