// AVX2 + FMA build of the neural kernels. Everything compiled for these instructions
// stays in this file with internal linkage, so no shared inline code picks them up.
#include "NeuralKernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2,fma")

namespace neural
{
namespace
{
struct Vec
{
    using T = __m256;
    static constexpr int N = 8;
    static constexpr int registers = 16;
    // The rational tanh stays within [-1, 1] up to this clamp, here and on every other path.
    static constexpr float tanhClamp = 8.14f;

    static T load (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, T v) { _mm256_storeu_ps (p, v); }
    static T set1 (float v) { return _mm256_set1_ps (v); }
    static T add (T a, T b) { return _mm256_add_ps (a, b); }
    static T mul (T a, T b) { return _mm256_mul_ps (a, b); }
    static T fma (T a, T b, T c) { return _mm256_fmadd_ps (a, b, c); }
    static T div (T a, T b) { return _mm256_div_ps (a, b); }
    static T divAdd (T a, T b, T c) { return add (div (a, b), c); }
    static T clampAbs (T x, float limit) { return min (max (x, set1 (-limit)), set1 (limit)); }
    static T min (T a, T b) { return _mm256_min_ps (a, b); }
    static T max (T a, T b) { return _mm256_max_ps (a, b); }
    static float sum (T v)
    {
        __m128 s = _mm_add_ps (_mm256_castps256_ps128 (v), _mm256_extractf128_ps (v, 1));
        s = _mm_add_ps (s, _mm_movehl_ps (s, s));
        s = _mm_add_ss (s, _mm_shuffle_ps (s, s, 1));
        return _mm_cvtss_f32 (s);
    }
};

#include "NeuralKernelsBody.inl"
} // namespace
} // namespace neural

#pragma GCC pop_options

namespace neural
{
const KernelSet* avx2KernelSet()
{
    static const KernelSet set { "avx2-fma", lstmStep, lstmStepPair, dot, filmLayerOfFrames, filmLayerOfPlanes, false, rowDots, noPlaneDots };
    return &set;
}
} // namespace neural
