// The analog path in the "Standard" (static-curve) mode at each oversampling factor: up-sampling,
// the stage with every section on, down-sampling, for one 512-sample stereo host block at 48 kHz.
#include "engine/chain/OversamplerFactory.h"
#include "tests/AnalogStageRig.h"

#include <benchmark/benchmark.h>

namespace
{
    template <typename SampleType>
    void standardAnalogPath (benchmark::State& state)
    {
        // DenseRange (0, 2) gives powers 0, 1 and 2, and the same power goes to the stage rig and
        // to makeOversampler.
        const auto power = (int) state.range (0);
        const int block = 512;
        rig::Stage s (power, 48000.0, block);
        // The tube curves and the first transformer curve set become tanh shapes of different
        // steepness (3x and 1.5x), so the curve sections have shapes to evaluate.
        s.curves.tubeCurves = rig::curveSet ([] (double x) { return std::tanh (3.0 * x); });
        s.curves.transformerCurvesA = rig::curveSet ([] (double x) { return std::tanh (1.5 * x); });
        // A bypass value of 0 turns a section on.
        s.p.clipBypass = 0.0f;
        s.p.hpfBypass = 0.0f;
        s.p.lowShelfBypass = s.p.highShelfBypass = 0.0f;
        s.p.lowShelfGain = 2.0f;
        s.p.highShelfGain = -2.0f;
        s.p.hysteresisBypass = 0.0f;
        s.p.hysteresis = 4.0f;
        s.p.hysteresisBloom = 4.0f;
        s.p.analogExpansion = 30.0f;

        juce::AudioBuffer<SampleType> buffer (2, block);
        // The buffer is filled only once. Down-sampling writes back into the same buffer, so each
        // later pass processes what the previous pass left there.
        for (int ch = 0; ch < 2; ++ch)
            for (int n = 0; n < block; ++n)
                buffer.setSample (ch, n, (SampleType) (0.5 * std::sin (0.05 * n + ch)));

        auto oversampler = makeOversampler<SampleType> (power, block);

        for (auto _ : state)
        {
            juce::dsp::AudioBlock<SampleType> hostBlock (buffer);
            auto up = oversampler->processSamplesUp (hostBlock);
            s.stage->process (up, (SampleType) 1, 1.0f, 1.0f, false, s.highPass);
            oversampler->processSamplesDown (hostBlock);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }

        // One item is one host-rate sample per channel, so items per second compare directly with
        // 48000.
        state.SetItemsProcessed (state.iterations() * block);
    }
}

BENCHMARK_TEMPLATE (standardAnalogPath, float)->DenseRange (0, 2)->ArgName ("power");
BENCHMARK_TEMPLATE (standardAnalogPath, double)->DenseRange (0, 2)->ArgName ("power");
