/*
 * Detects the CPU's vector features once per process and returns the matching kernel sets.
 * supportedKernels lists them baseline first. The first call to activeKernels or useKernels sets
 * the default to the last, fastest one, which useKernels can later replace atomically.
 */
#include "NeuralKernels.h"

#include <atomic>

namespace neural
{
const KernelSet* avx2KernelSet();
const KernelSet* avx512KernelSet();
const KernelSet& baselineKernelSet();

const KernelSet& baselineKernels() { return baselineKernelSet(); }

const KernelSet* avx2Kernels()
{
    // Checked once per process; __builtin_cpu_init has to run before __builtin_cpu_supports can
    // answer.
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return supported ? avx2KernelSet() : nullptr;
}

const KernelSet* avx512Kernels()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f") && __builtin_cpu_supports ("avx512dq");
    }();
    // AVX-512 also requires the AVX2 set, because its layers of other widths hand over to the AVX2
    // loops.
    return supported && avx2Kernels() != nullptr ? avx512KernelSet() : nullptr;
}

std::vector<const KernelSet*> supportedKernels()
{
    std::vector<const KernelSet*> sets { &baselineKernels() };
    for (const auto* set : { avx2Kernels(), avx512Kernels() })
        if (set != nullptr)
            sets.push_back (set);
    return sets;
}

namespace
{
std::atomic<const KernelSet*>& chosenKernels()
{
    static std::atomic<const KernelSet*> chosen { supportedKernels().back() };
    return chosen;
}
} // namespace

const KernelSet& activeKernels() { return *chosenKernels().load (std::memory_order_relaxed); }

void useKernels (const KernelSet& set) { chosenKernels().store (&set); }
} // namespace neural
