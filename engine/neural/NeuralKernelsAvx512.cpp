// AVX-512 build of the neural kernels. Frame-by-frame network layers and output layers of
// widths that are not whole 16-lane vectors keep the 8-lane AVX2 loops. Everything compiled
// for these instructions stays in this file with internal linkage.
#include "NeuralKernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512dq,avx2,fma")
// GCC 12's AVX-512 intrinsics start from an undefined register and then warn that it is
// used uninitialised; the result never depends on it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

namespace neural
{
namespace
{
struct Vec
{
    using T = __m512;
    static constexpr int N = 16;
    static constexpr int registers = 32;
    // With fused multiply-adds the rational tanh stays within [-1, 1] up to this clamp.
    static constexpr float tanhClamp = 7.99881172180175781f;

    static T load (const float* p) { return _mm512_loadu_ps (p); }
    static void store (float* p, T v) { _mm512_storeu_ps (p, v); }
    static T set1 (float v) { return _mm512_set1_ps (v); }
    static T add (T a, T b) { return _mm512_add_ps (a, b); }
    static T mul (T a, T b) { return _mm512_mul_ps (a, b); }
    static T fma (T a, T b, T c) { return _mm512_fmadd_ps (a, b, c); }
    // A full-width division takes as long as the cell update's other work together; the
    // 14-bit reciprocal with one Newton step is within a unit or two of the last place.
    static T div (T a, T b)
    {
        const auto r = _mm512_rcp14_ps (b);
        const auto refined = _mm512_mul_ps (r, _mm512_fnmadd_ps (b, r, _mm512_set1_ps (2.0f)));
        return _mm512_mul_ps (a, refined);
    }
    static T min (T a, T b) { return _mm512_min_ps (a, b); }
    static T max (T a, T b) { return _mm512_max_ps (a, b); }
    static float sum (T v) { return _mm512_reduce_add_ps (v); }
};

#include "NeuralKernelsBody.inl"
} // namespace
} // namespace neural

#pragma GCC diagnostic pop
#pragma GCC pop_options

namespace neural
{
const KernelSet* avx2KernelSet();

namespace
{
// Frame-by-frame layers and output layers whose width is whole 16-lane vectors run here;
// the others on the 8-lane loops.
void filmLayerOfFramesAnyWidth (const FilmLayerArgs& a)
{
    if (a.width % Vec::N == 0)
        filmLayerOfFrames (a);
    else
        avx2KernelSet()->filmLayerOfFrames (a);
}

void rowDotsAnyWidth (const float* rows, int n, int width, const float* weights, float bias, float* out)
{
    if (width % Vec::N == 0)
        rowDots (rows, n, width, weights, bias, out);
    else
        avx2KernelSet()->rowDots (rows, n, width, weights, bias, out);
}
} // namespace

const KernelSet* avx512KernelSet()
{
    static const KernelSet set { "avx512", lstmStep, lstmStepPair, dot, filmLayerOfFramesAnyWidth, filmLayerOfPlanes, true, rowDotsAnyWidth };
    return &set;
}
} // namespace neural
