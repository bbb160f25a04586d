// Cost of the recurrent step per size and code path, and of the conditioned networks
// per sample at several block sizes.

#include "engine/models/FilmDocumentLoader.h"
#include "engine/models/LstmModelSets.h"
#include "engine/models/ModelBank.h"
#include "../tests/NeuralFixtures.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
// 0: baseline, 1: AVX2, 2: AVX-512
const neural::KernelSet* kernelsFor (int path)
{
    // Only the baseline path always returns a set; the AVX2 and AVX-512 lookups can return
    // nullptr, which the callers check.
    return path == 0 ? &neural::baselineKernels() : path == 1 ? neural::avx2Kernels() : neural::avx512Kernels();
}

template <int H>
void lstmStep (benchmark::State& state)
{
    const auto* kernels = kernelsFor ((int) state.range (0));
    if (kernels == nullptr)
    {
        state.SkipWithError ("this CPU lacks the instructions of this build");
        return;
    }
    auto set = std::make_unique<LstmTubeSet<H>>();
    // The fixture document uses seed 1, and the options are an empty JSON object.
    loadLstm32Tube (*set, fixtures::lstmDocument (H, 1), nlohmann::json::object());
    auto& model = set->models[0];

    float in[2] { 0.1f, 0.5f };
    int n = 0;
    for (auto _ : state)
    {
        // The first input changes each step, so no two calls see the same input; the second input
        // stays 0.5.
        in[0] = 0.5f * std::sin (0.01f * (float) (n++));
        benchmark::DoNotOptimize (model.forward (in, *kernels));
    }
    // The flops counter is per iteration and becomes a rate. For H = 32: 2 × (4 × 32 × 34 + 32) =
    // 8768 flops per step.
    state.SetLabel (kernels->name);
    // multiply-adds of the gate products and the output layer
    state.counters["flops"] = benchmark::Counter (2.0 * (4.0 * H * (H + 2) + H), benchmark::Counter::kIsIterationInvariantRate);
}

// The two channels of one model stepped together; time per pair, so per channel it is half.
template <int H>
void lstmStepPair (benchmark::State& state)
{
    const auto* kernels = kernelsFor ((int) state.range (0));
    if (kernels == nullptr)
    {
        state.SkipWithError ("this CPU lacks the instructions of this build");
        return;
    }
    auto set = std::make_unique<LstmTubeSet<H>>();
    loadLstm32Tube (*set, fixtures::lstmDocument (H, 1), nlohmann::json::object());

    // The two channels get different amplitudes and frequencies, so the paired step works on
    // unlike data.
    float left[2] { 0.1f, 0.5f }, right[2] { 0.2f, 0.5f };
    int n = 0;
    for (auto _ : state)
    {
        left[0] = 0.5f * std::sin (0.01f * (float) n);
        right[0] = 0.4f * std::sin (0.013f * (float) (n++));
        // Models 0 and 1 of one set are stepped in a single call, and the result is read from the
        // second.
        LstmModel<H>::forwardPair (set->models[0], set->models[1], left, right, *kernels);
        benchmark::DoNotOptimize (set->models[1].getOutput());
    }
    state.SetLabel (kernels->name);
    // Twice the single-step count, because two models step. For H = 32 that is 17536 flops per
    // pair.
    state.counters["flops"] = benchmark::Counter (4.0 * (4.0 * H * (H + 2) + H), benchmark::Counter::kIsIterationInvariantRate);
}

template <int L, int W>
void filmBlock (benchmark::State& state)
{
    // The block size comes from the Arg list: 64, 512 or 2048.
    const int block = (int) state.range (0);
    auto group = std::make_unique<FilmModelGroup<L, W>>();
    film::loadFilmTube (*group, fixtures::filmDocument (L, W, 3));
    // The models are prepared for this block size before any processing, and processTubeFilm is
    // then called with the same size.
    group->prepareFilmModels (block);

    std::vector<float> left ((size_t) block), right ((size_t) block);
    for (int i = 0; i < block; ++i)
    {
        left[(size_t) i] = 0.5f * std::sin (0.01f * (float) i);
        right[(size_t) i] = 0.4f * std::sin (0.013f * (float) i);
    }
    const float* channels[2] { left.data(), right.data() };
    for (auto _ : state)
    {
        // Each pass processes the same two input channels, so every iteration sees identical data.
        group->processTubeFilm (channels, block, 1, 1.0f, 0.5f);
        benchmark::DoNotOptimize (group->outputs[0].data());
    }
    // Items are samples per channel, so the rate is comparable across the three block sizes.
    state.SetItemsProcessed (state.iterations() * block);
    // This benchmark does not choose a kernel path, so the label records the active one, which
    // BenchmarkMain may have set from VELDMERE_BENCH_KERNELS.
    state.SetLabel (neural::activeKernels().name);
}
// What a change of the model mode costs the block in which it happens: every loaded recurrent
// model of the three sizes pre-rolled.
void modeChangeWarmUp (benchmark::State& state)
{
    // Loading happens outside the timed loop, so only warmUpRecurrentModels is measured.
    auto bank = std::make_unique<ModelBank>();
    const auto doc = [] (int h, unsigned seed) { return fixtures::lstmDocument (h, seed); };
    loadLstm32Tube (bank->lstmTube32, doc (32, 1), nlohmann::json::object());
    loadLstm32Transformer (bank->lstmTrans32, doc (32, 2), doc (32, 3), nlohmann::json::object());
    // The loader ignores the name it is given and returns the same seeded document for every
    // member of the family.
    loadLstmFamily<64> ([&] (const char*) { return doc (64, 4); }, bank->lstmTube64, bank->lstmTrans64, "t", "a", "b");
    loadLstmFamily<96> ([&] (const char*) { return doc (96, 5); }, bank->lstmTube96, bank->lstmTrans96, "t", "a", "b");
    for (auto _ : state)
        bank->warmUpRecurrentModels();
    state.SetLabel (neural::activeKernels().name);
}
} // namespace

BENCHMARK (modeChangeWarmUp)->Unit (benchmark::kMillisecond);
// Each size runs once per kernel path 0..2, and paths the CPU lacks are skipped with an error.
BENCHMARK (lstmStep<32>)->DenseRange (0, 2)->ArgName ("path");
BENCHMARK (lstmStep<64>)->DenseRange (0, 2)->ArgName ("path");
BENCHMARK (lstmStep<96>)->DenseRange (0, 2)->ArgName ("path");
BENCHMARK (lstmStepPair<32>)->DenseRange (0, 2)->ArgName ("path");
BENCHMARK (lstmStepPair<64>)->DenseRange (0, 2)->ArgName ("path");
BENCHMARK (lstmStepPair<96>)->DenseRange (0, 2)->ArgName ("path");

BENCHMARK (filmBlock<10, 8>)->Arg (64)->Arg (512)->Arg (2048)->ArgName ("block");
BENCHMARK (filmBlock<10, 16>)->Arg (64)->Arg (512)->Arg (2048)->ArgName ("block");
BENCHMARK (filmBlock<20, 24>)->Arg (64)->Arg (512)->Arg (2048)->ArgName ("block");
