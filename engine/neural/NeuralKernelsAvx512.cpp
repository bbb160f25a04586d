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
    // The rational tanh stays within [-1, 1] up to this clamp, here and on every other path.
    static constexpr float tanhClamp = 8.14f;

    static T load (const float* p) { return _mm512_loadu_ps (p); }
    static void store (float* p, T v) { _mm512_storeu_ps (p, v); }
    static T set1 (float v) { return _mm512_set1_ps (v); }
    static T add (T a, T b) { return _mm512_add_ps (a, b); }
    static T mul (T a, T b) { return _mm512_mul_ps (a, b); }
    static T fma (T a, T b, T c) { return _mm512_fmadd_ps (a, b, c); }
    // A full-width division takes as long as the cell update's other work together; the
    // 14-bit reciprocal with one Newton step is within a unit or two of the last place.
    static T reciprocal (T b)
    {
        const auto r = _mm512_rcp14_ps (b);
        return _mm512_mul_ps (r, _mm512_fnmadd_ps (b, r, _mm512_set1_ps (2.0f)));
    }
    // a r + a r (1 - b r): the two products wait on the reciprocal side by side.
    static T div (T a, T b)
    {
        const auto r = _mm512_rcp14_ps (b);
        const auto estimate = _mm512_mul_ps (a, r);
        return _mm512_fmadd_ps (estimate, _mm512_fnmadd_ps (b, r, _mm512_set1_ps (1.0f)), estimate);
    }
    static T divAdd (T a, T b, T c) { return _mm512_fmadd_ps (a, reciprocal (b), c); }
    // sign (x) min (|x|, limit) in one instruction (minimum of magnitudes, sign of x).
    static T clampAbs (T x, float limit) { return _mm512_range_ps (x, _mm512_set1_ps (limit), 0x2); }
    static T min (T a, T b) { return _mm512_min_ps (a, b); }
    static T max (T a, T b) { return _mm512_max_ps (a, b); }
    static float sum (T v) { return _mm512_reduce_add_ps (v); }
};

#include "NeuralKernelsBody.inl"

// The output layer over channel planes, 16 frames per vector with a frame in each lane. For
// one frame dot() keeps two chains of 16 products (even and odd chunks of 16 channels) and
// reduces their sum in the pairs of _mm512_reduce_add_ps: halves of 8, of 4, lanes 2 apart,
// then the last two. Lane e of a chunk is vector e here, so the same pairs summed in the same
// order give rowDots' results bit for bit, without laying the frames out one by one.
template <int width>
inline Vec::T planeDotVector (const float* planes, int planeStride, const float* weights, float bias, int t)
{
    constexpr int N = Vec::N;
    Vec::T sums[(size_t) N];
#pragma GCC unroll 16
    for (int e = 0; e < N; ++e)
    {
        const auto term = [=] (int c, Vec::T acc) { return Vec::fma (Vec::load (planes + c * planeStride + t), Vec::set1 (weights[c]), acc); };
        auto even = Vec::set1 (0.0f), odd = Vec::set1 (0.0f);
        int i = 0;
        for (; i + 2 * N <= width; i += 2 * N)
        {
            even = term (i + e, even);
            odd = term (i + N + e, odd);
        }
        for (; i + N <= width; i += N)
            even = term (i + e, even);
        sums[e] = Vec::add (even, odd);
    }
#pragma GCC unroll 4
    for (int half = N / 2; half >= 2; half /= 2)
#pragma GCC unroll 8
        for (int e = 0; e < half; ++e)
            sums[e] = Vec::add (sums[e], sums[e + half]);
    return Vec::add (Vec::add (sums[0], sums[1]), Vec::set1 (bias));
}

template <int width>
void planeDotsOfWidth (const float* planes, int planeStride, int n, const float* weights, float bias, float* out)
{
    int t = 0;
    for (; t + Vec::N <= n; t += Vec::N)
        Vec::store (out + t, planeDotVector<width> (planes, planeStride, weights, bias, t));
    // The planes' padding completes the last vector; out has room for n values only.
    if (t < n)
        _mm512_mask_storeu_ps (out + t, (__mmask16) ((1u << (n - t)) - 1u), planeDotVector<width> (planes, planeStride, weights, bias, t));
}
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

// The networks of 16 channels read their planes directly; for the others laying out the
// frames for rowDots measured as fast.
bool planeDotsAnyWidth (const float* planes, int planeStride, int n, int width, const float* weights, float bias, float* out)
{
    if (width != 16)
        return false;
    planeDotsOfWidth<16> (planes, planeStride, n, weights, bias, out);
    return true;
}
} // namespace

const KernelSet* avx512KernelSet()
{
    static const KernelSet set { "avx512", lstmStep, lstmStepPair, dot, filmLayerOfFramesAnyWidth, filmLayerOfPlanes, true, rowDotsAnyWidth, planeDotsAnyWidth };
    return &set;
}
} // namespace neural
