// The analog stage as the chain runs it: through the processor, with the oversamplers, the
// latency pad and the switch transitions around it.
#include "processor/VeldmereProcessor.h"
#include "AllocationCounter.h"
#include "SignalMeasurement.h"

#include <gtest/gtest.h>
#include <cstdio>
#include <string>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int block = 512;

    struct Chain
    {
        explicit Chain (int oversample)
        {
            // Filters, LFO, expansion and hysteresis off; the tube, transformer and clipper
            // engaged with the static curves. Tests switch off what they do not measure.
            set ("oversample", (float) oversample);
            set ("lpfBypass", 1.0f);
            set ("hpfBypass", 1.0f);
            set ("amplitudeLfo", 0.0f);
            set ("analogExpansion", 0.0f);
            set ("hysteresisBypass", 1.0f);
            set ("tubeBypass", 0.0f);
            set ("transBypass", 0.0f);
            set ("clipBypass", 0.0f);
            set ("standardMode", 1.0f);
            set ("modelMode", 0.0f);
            processor.setRateAndBufferSizeDetails (hostRate, block);
            processor.prepareToPlay (hostRate, block);
        }

        ~Chain() { processor.releaseResources(); }

        void set (const char* id, float value)
        {
            auto* p = processor.getValueTreeState().getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        // Processes `in` block by block into `out` from sample `from` for `numBlocks` blocks.
        void run (const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, int firstBlock, int numBlocks)
        {
            juce::AudioBuffer<double> buffer (2, block);
            juce::MidiBuffer midi;
            for (int b = firstBlock; b < firstBlock + numBlocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    buffer.copyFrom (ch, 0, in[(size_t) ch].data() + b * block, block);
                processor.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block, out[(size_t) ch].begin() + b * block);
            }
        }

        VeldmereProcessor processor;
    };

    std::vector<std::vector<double>> program (int length)
    {
        std::vector<std::vector<double>> c (2, std::vector<double> ((size_t) length, 0.0));
        const double freqs[] { 110.0, 1234.0, 5020.0, 9900.0, 14700.0 };
        for (size_t n = 0; n < (size_t) length; ++n)
            for (size_t i = 0; i < std::size (freqs); ++i)
            {
                c[0][n] += 0.02 * std::sin (2.0 * measure::pi * freqs[i] * (double) n / hostRate + (double) i);
                c[1][n] += 0.02 * std::sin (2.0 * measure::pi * freqs[i] * 1.013 * (double) n / hostRate + 2.0 * (double) i);
            }
        return c;
    }

    double nullDb (const std::vector<std::vector<double>>& in, const std::vector<std::vector<double>>& out,
                   int latency, size_t from, size_t to)
    {
        double residual = 0.0, reference = 0.0;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t n = from; n < to; ++n)
            {
                const auto d = out[ch][n] - in[ch][n - (size_t) latency];
                residual += d * d;
                reference += in[ch][n] * in[ch][n];
            }
        return 10.0 * std::log10 (std::max (residual, 1e-300) / reference);
    }

    // The lag near `latency` at which the output is best explained as a scaled copy of the input:
    // the delay even where a measured curve shapes the signal.
    int bestLag (const std::vector<std::vector<double>>& in, const std::vector<std::vector<double>>& out,
                 int latency, size_t from, size_t to)
    {
        int best = -1;
        double bestFit = -1.0;
        for (int lag = latency - 4; lag <= latency + 4; ++lag)
        {
            double cross = 0.0, energyIn = 0.0, energyOut = 0.0;
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t n = from; n < to; ++n)
                {
                    const auto x = in[ch][n - (size_t) lag], y = out[ch][n];
                    cross += x * y;
                    energyIn += x * x;
                    energyOut += y * y;
                }
            const auto fit = cross * cross / (energyIn * energyOut);
            if (fit > bestFit)
            {
                bestFit = fit;
                best = lag;
            }
        }
        return best;
    }
}

TEST (AnalogPath, SwitchingPathsAndSectionsNeverMovesTheTotalDelay)
{
    struct Switch { const char* id; float value; };
    const Switch switches[] {
        { "standardMode", 1.0f },   // static tube and transformer, clipper on
        { "standardMode", 0.0f },   // model mode without static curves
        { "modelMode", 2.0f },
        { "standardMode", 1.0f },
        { "clipBypass", 1.0f },
        { "tubeBypass", 1.0f },     // tube amount 0
        { "transBypass", 1.0f },    // transformer amount 0 (the shelves keep the analog path on)
        { "clipBypass", 0.0f },
        { "clipPostOutput", 1.0f },
        { "clipperPos", 1.0f },
        { "tubeBypass", 0.0f },
    };
    constexpr int blocksPerStep = 12, settleBlocks = 4;
    bool tubeStatic = true, tubeOn = true, transOn = true;

    for (int oversample : { 1, 2 })
    {
        Chain chain (oversample);
        chain.set ("lowShelfBypass", 0.0f); // a 0 dB shelf: neutral, and the analog path stays on
        const auto steps = (int) std::size (switches);
        const auto in = program (block * blocksPerStep * (steps + 1));
        auto out = in;
        chain.run (in, out, 0, blocksPerStep);

        const auto latency = chain.processor.getLatencySamples();
        EXPECT_GT (latency, 0);

        for (int s = 0; s < steps; ++s)
        {
            chain.set (switches[s].id, switches[s].value);
            const auto first = (s + 1) * blocksPerStep;
            chain.run (in, out, first, blocksPerStep);
            EXPECT_EQ (chain.processor.getLatencySamples(), latency);

            // The chain mutes and fades in after a switch; compare once it has settled.
            const auto from = (size_t) (first + settleBlocks) * block, to = (size_t) (first + blocksPerStep) * block;
            const std::string what = std::to_string (1 << oversample) + "x after " + switches[s].id + " = " + std::to_string (switches[s].value);
            EXPECT_EQ (bestLag (in, out, latency, from, to), latency) << what;

            // Where no measured curve shapes the signal, the output is the delayed input itself.
            const std::string id = switches[s].id;
            tubeStatic = id == "standardMode" ? switches[s].value > 0.5f : tubeStatic;
            tubeOn = id == "tubeBypass" ? switches[s].value < 0.5f : tubeOn;
            transOn = id == "transBypass" ? switches[s].value < 0.5f : transOn;
            const auto& bank = chain.processor.engine.modelBank;
            const auto curvesShape = tubeStatic && ((tubeOn && bank.tubeCurves.loaded) || (transOn && bank.transformerCurvesA.loaded));
            const auto modelsShape = ! tubeStatic && ((tubeOn && bank.lstmTube32.loaded) || (transOn && bank.lstmTrans32.loaded));
            if (! curvesShape && ! modelsShape)
            {
                EXPECT_LT (nullDb (in, out, latency, from, to), -35.0) << what;
            }
        }
    }
}

namespace
{
    // Aliased components of a 15 kHz sine at 48 kHz (all at multiples of 3 kHz below the host
    // Nyquist frequency, none of them a harmonic), in dB relative to the fundamental.
    double aliasingThroughTheChain (Chain& chain, double amplitude)
    {
        const int blocks = 120;
        const auto sine = measure::sine (15000.0, hostRate, block * blocks, amplitude);
        std::vector<std::vector<double>> in { sine, sine }, out = in;
        chain.run (in, out, 0, blocks);

        const size_t from = (size_t) block * 20, count = 48000;
        const auto fundamental = measure::amplitudeAt (out[0], 15000.0, hostRate, from, count);
        double total = 0.0;
        for (double a : { 3000.0, 6000.0, 9000.0, 12000.0, 18000.0, 21000.0 })
            total += std::pow (measure::amplitudeAt (out[0], a, hostRate, from, count), 2.0);
        return measure::toDb (std::sqrt (total) / fundamental);
    }
}

// The chain's aliasing at 1x, 2x and 4x, each chain set up by `configure`: every doubling of
// the factor takes at least 6 dB off.
template <typename Configure>
void expectAliasingFallsWithTheFactor (const char* what, double amplitude, Configure&& configure)
{
    double aliasDb[3] {};
    for (int oversample : { 0, 1, 2 })
    {
        Chain chain (oversample);
        configure (chain);
        aliasDb[oversample] = aliasingThroughTheChain (chain, amplitude);
        std::printf ("[aliasing] chain, %s %dx: all aliases %6.1f dB below the fundamental\n", what,
                     1 << oversample, -aliasDb[oversample]);
    }

    EXPECT_LT (aliasDb[1], aliasDb[0] - 6.0) << what;
    EXPECT_LT (aliasDb[2], aliasDb[1] - 6.0) << what;
}

TEST (AnalogPath, ClipperAliasingFallsWithTheFactor)
{
    expectAliasingFallsWithTheFactor ("clipper +24 dB drive", 0.5, [] (Chain& chain) {
        chain.set ("tubeBypass", 1.0f);
        chain.set ("transBypass", 1.0f);
        chain.set ("analogClipTone", 24.0f);
    });
}

TEST (AnalogPath, StaticTubeCurveAliasingFallsWithTheFactor)
{
    {
        const Chain probe (0);
        const auto& bank = probe.processor.engine.modelBank;
        if (! bank.tubeCurves.loaded || ! bank.lstmTube32.loaded)
            GTEST_SKIP() << "the embedded tube curves or the tube's 32-unit models are missing";
    }

    expectAliasingFallsWithTheFactor ("embedded tube curve at full drive", 0.9, [] (Chain& chain) {
        chain.set ("tubeDrive", 100.0f);
        chain.set ("transBypass", 1.0f);
        chain.set ("clipBypass", 1.0f);
    });
}

TEST (AnalogPath, RunningBlocksAllocateNothingOnceCoefficientsAreSet)
{
    for (int oversample : { 0, 1, 2 })
    {
        Chain chain (oversample);
        chain.set ("hpfBypass", 0.0f);
        chain.set ("lowShelfBypass", 0.0f);
        chain.set ("highShelfBypass", 0.0f);
        chain.set ("lowShelfGain", 3.0f);
        chain.set ("highShelfGain", -2.0f);
        chain.set ("hysteresisBypass", 0.0f);
        chain.set ("hysteresis", 5.0f);
        chain.set ("hysteresisBloom", 5.0f);
        chain.set ("analogExpansion", 40.0f);
        chain.set ("analogClipTone", 12.0f);

        const auto in = program (block * 40);
        auto out = in;
        chain.run (in, out, 0, 10); // start-up fades and the first coefficient designs

        AllocationCounter::ScopedCount count;
        chain.run (in, out, 10, 30);
        EXPECT_EQ (count.allocations(), 0) << (1 << oversample) << "x";
    }
}
