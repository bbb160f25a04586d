// Baseline build of the neural kernels: 128-bit SSE2 instructions only, so it runs on
// every x86-64 CPU. Internal linkage keeps it apart from the AVX2 build.
#include "NeuralKernels.h"

#include <emmintrin.h>

namespace neural
{
namespace
{
struct Vec
{
    using T = __m128;
    static constexpr int N = 4;
    static constexpr int registers = 16;
    // The rational tanh stays within [-1, 1] up to this clamp, here and on every other path.
    static constexpr float tanhClamp = 8.14f;

    static T load (const float* p) { return _mm_loadu_ps (p); }
    static void store (float* p, T v) { _mm_storeu_ps (p, v); }
    static T set1 (float v) { return _mm_set1_ps (v); }
    static T add (T a, T b) { return _mm_add_ps (a, b); }
    static T mul (T a, T b) { return _mm_mul_ps (a, b); }
    static T fma (T a, T b, T c) { return _mm_add_ps (_mm_mul_ps (a, b), c); }
    static T div (T a, T b) { return _mm_div_ps (a, b); }
    static T divAdd (T a, T b, T c) { return add (div (a, b), c); }
    static T clampAbs (T x, float limit) { return min (max (x, set1 (-limit)), set1 (limit)); }
    static T min (T a, T b) { return _mm_min_ps (a, b); }
    static T max (T a, T b) { return _mm_max_ps (a, b); }
    static float sum (T v)
    {
        T s = _mm_add_ps (v, _mm_movehl_ps (v, v));
        s = _mm_add_ss (s, _mm_shuffle_ps (s, s, 1));
        return _mm_cvtss_f32 (s);
    }
};

#include "NeuralKernelsBody.inl"
} // namespace

const KernelSet& baselineKernelSet()
{
    static const KernelSet set { "baseline-sse", lstmStep, lstmStepPair, dot, filmLayerOfFrames, filmLayerOfPlanes, false, rowDots, noPlaneDots };
    return set;
}
} // namespace neural
