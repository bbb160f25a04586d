// The whole processor per model mode and oversampling factor: 512-sample stereo blocks at
// 48 kHz with the tube and transformer stages on. "realtime" is seconds of audio rendered per
// second of processing (the real-time factor).
#include "ScratchHome.h"
#include "processor/VeldmereProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
// Converts the plain value to the parameter's 0..1 position and sets it through the host path. The
// pointer is not checked, so the id must exist.
void set (VeldmereProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

template <typename SampleType>
void wholeChain (benchmark::State& state)
{
    // Called before the processor exists, because construction may write its default preset under
    // HOME.
    useScratchHome();
    juce::ScopedJuceInitialiser_GUI juce;
    const int mode = (int) state.range (0);
    const int power = (int) state.range (1);
    constexpr int block = 512;
    constexpr double rate = 48000.0;

    auto processor = std::make_unique<VeldmereProcessor>();
    set (*processor, "modelMode", (float) mode);
    // standardMode is on only for mode 0.
    set (*processor, "standardMode", mode == 0 ? 1.0f : 0.0f);
    set (*processor, "oversample", (float) power);
    set (*processor, "tubeBypass", 0.0f);
    set (*processor, "transBypass", 0.0f);
    processor->setProcessingPrecision (std::is_same_v<SampleType, double> ? juce::AudioProcessor::doublePrecision
                                                                          : juce::AudioProcessor::singlePrecision);
    processor->prepareToPlay (rate, block);

    juce::AudioBuffer<SampleType> buffer (2, block);
    juce::MidiBuffer midi;
    // t keeps counting across blocks, so the test signal continues without a jump at block edges.
    // It is a fast sine (0.031 rad/sample, about 237 Hz at 48 kHz) plus a slow one (about 16 Hz).
    int64_t t = 0;
    const auto fill = [&] {
        for (int n = 0; n < block; ++n, ++t)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, n, (SampleType) (0.5 * std::sin (0.031 * (double) t + ch) + 0.2 * std::sin (0.0021 * (double) t)));
    };
    // 20 blocks of 512 are 10240 samples, about 0.21 s at 48 kHz.
    for (int warm = 0; warm < 20; ++warm) // past the start-up mute and fade
    {
        fill();
        processor->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        // The refill is kept out of the timing, so only processBlock is measured.
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // kIsRate divides by elapsed seconds. For example, 1000 iterations give 1000 × 512 / 48000 =
    // 10.67 s of audio; if they took 0.5 s, the counter reads 21.3.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
    processor->releaseResources();
}

// 7 modes × 3 powers give 21 argument pairs per sample type.
void modesAndFactors (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "mode", "power" });
    for (int mode = 0; mode <= 6; ++mode)
        for (int power = 0; power <= 2; ++power)
            b->Args ({ mode, power });
    b->Unit (benchmark::kMicrosecond);
}
} // namespace

BENCHMARK_TEMPLATE (wholeChain, float)->Apply (modesAndFactors);
BENCHMARK_TEMPLATE (wholeChain, double)->Apply (modesAndFactors);
