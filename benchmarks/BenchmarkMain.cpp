#include "engine/neural/NeuralKernels.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// VELDMERE_BENCH_KERNELS=baseline-sse|avx2-fma|avx512 runs every benchmark on that build of
// the neural kernels, so whole-chain figures of the builds can be compared on one machine.
int main (int argc, char** argv)
{
    if (const char* wanted = std::getenv ("VELDMERE_BENCH_KERNELS"))
    {
        bool found = false;
        for (const auto* set : neural::supportedKernels())
            if (std::string (set->name) == wanted)
            {
                neural::useKernels (*set);
                found = true;
            }
        if (! found)
        {
            std::fprintf (stderr, "VELDMERE_BENCH_KERNELS=%s: this CPU has no such build of the kernels\n", wanted);
            return 2;
        }
    }
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
