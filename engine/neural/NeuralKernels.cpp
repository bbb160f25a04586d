#include "NeuralKernels.h"

namespace neural
{
const KernelSet* avx2KernelSet();
const KernelSet& baselineKernelSet();

const KernelSet& baselineKernels() { return baselineKernelSet(); }

const KernelSet* avx2Kernels()
{
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    }();
    return supported ? avx2KernelSet() : nullptr;
}

const KernelSet& activeKernels()
{
    static const KernelSet& chosen = avx2Kernels() != nullptr ? *avx2Kernels() : baselineKernels();
    return chosen;
}
} // namespace neural
