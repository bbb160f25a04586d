// The whole processor per model mode and oversampling factor: 512-sample stereo blocks at
// 48 kHz with the tube and transformer stages on. "realtime" is seconds of audio rendered per
// second of processing (the real-time factor).
#include "processor/VeldmereProcessor.h"
#include "tests/NeuralFixtures.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace
{
// The processor writes its user-default preset under HOME: keep it out of the real one.
void useScratchHome()
{
    static const bool done = [] {
        std::string pattern = "/tmp/veldmere-bench-XXXXXX";
        if (char* dir = mkdtemp (pattern.data()))
            setenv ("HOME", dir, 1);
        return true;
    }();
    (void) done;
}

// A static-curve document of the embedded shape: `count` curves of 2048 points with their
// running integrals, saturating harder as the position rises.
nlohmann::json curveDocument (int count)
{
    constexpr int size = 2048;
    auto curves = nlohmann::json::array();
    for (int i = 0; i < count; ++i)
    {
        const double drive = std::pow (10.0, (-22.0 + 44.0 * i / (count - 1)) / 20.0);
        std::vector<float> curve, f1 { 0.0f };
        for (int j = 0; j < size; ++j)
            curve.push_back ((float) std::tanh (drive * (2.0 * j / (size - 1) - 1.0)));
        for (int j = 1; j < size; ++j)
            f1.push_back (f1.back() + (curve[(size_t) j - 1] + curve[(size_t) j]) / (2.0f * (size - 1)));
        curves.push_back ({ { "gain_norm", (double) i / (count - 1) }, { "curve", curve }, { "curve_f1", f1 } });
    }
    return { { "table_size", size }, { "curves", curves } };
}

// Until the trained documents are embedded, generated documents of the same shapes stand in,
// so every mode still runs its own models (and the static curves) at their real cost.
const ModelBank& generatedModels()
{
    static const auto bank = [] {
        std::map<std::string, nlohmann::json> docs;
        unsigned seed = 900;
        for (const auto& [suffix, h] : { std::pair<std::string, int> { "", 32 }, { "_64", 64 }, { "_96", 96 } })
            for (const char* stage : { "tube_R", "trans_A", "trans_B" })
                docs[std::string ("model_") + stage + "_lstm_sd" + suffix + "_json"] = fixtures::lstmDocument (h, ++seed, 0.9f, true);
        struct Net { std::string suffix; int layers, width; };
        for (const auto& n : { Net { "", 10, 16 }, Net { "_plus", 20, 24 }, Net { "_10L8ch", 10, 8 } })
            for (const char* stage : { "tube_R", "trans_A", "trans_B" })
                docs[std::string ("film_") + stage + n.suffix + "_json"] = fixtures::filmDocument (n.layers, n.width, ++seed, 1.1f);
        docs["static_curves_tube_R_json"] = curveDocument (9);
        docs["static_curves_trans_A_json"] = curveDocument (10);
        docs["static_curves_trans_B_json"] = curveDocument (10);
        auto b = std::make_unique<ModelBank>();
        b->loadEmbeddedModels ([&docs] (const char* name) {
            const auto it = docs.find (name);
            return it != docs.end() ? it->second : nlohmann::json::object();
        });
        return b;
    }();
    return *bank;
}

void set (VeldmereProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

template <typename SampleType>
void wholeChain (benchmark::State& state)
{
    useScratchHome();
    juce::ScopedJuceInitialiser_GUI juce;
    const int mode = (int) state.range (0);
    const int power = (int) state.range (1);
    constexpr int block = 512;
    constexpr double rate = 48000.0;

    auto processor = std::make_unique<VeldmereProcessor>();
    const bool embedded = processor->engine.modelBank.lstmTube32.loaded;
    if (! embedded)
        processor->engine.modelBank = generatedModels();
    state.SetLabel (embedded ? "embedded models" : "generated models");
    set (*processor, "modelMode", (float) mode);
    set (*processor, "standardMode", mode == 0 ? 1.0f : 0.0f);
    set (*processor, "oversample", (float) power);
    set (*processor, "tubeBypass", 0.0f);
    set (*processor, "transBypass", 0.0f);
    processor->setProcessingPrecision (std::is_same_v<SampleType, double> ? juce::AudioProcessor::doublePrecision
                                                                          : juce::AudioProcessor::singlePrecision);
    processor->prepareToPlay (rate, block);

    juce::AudioBuffer<SampleType> buffer (2, block);
    juce::MidiBuffer midi;
    int64_t t = 0;
    const auto fill = [&] {
        for (int n = 0; n < block; ++n, ++t)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, n, (SampleType) (0.5 * std::sin (0.031 * (double) t + ch) + 0.2 * std::sin (0.0021 * (double) t)));
    };
    for (int warm = 0; warm < 20; ++warm) // past the start-up mute and fade
    {
        fill();
        processor->processBlock (buffer, midi);
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        fill();
        state.ResumeTiming();
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * block / rate, benchmark::Counter::kIsRate);
    processor->releaseResources();
}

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
