// The loops shared by every instruction-set build of the kernels. Included inside an
// anonymous namespace after a traits struct `Vec` (lanes N, register type T and the
// operations load, store, set1, add, mul, fma, div, divAdd (a / b + c), min, max, clampAbs
// (x within +-limit), sum; tanhClamp; `registers`, how many vector registers there are).
// Keep std templates out of here: this body is compiled with different target flags.

// Keeps a loaded value in a register. Without it the compiler folds the load into every
// multiply-add that uses the value, so a weight shared by two channels is read twice.
inline Vec::T inRegister (Vec::T v)
{
    asm ("" : "+v"(v));
    return v;
}

// Weights larger than the first-level cache stream from the second level; in the paired
// step, which does twice the arithmetic per weight, asking for them a few rows ahead keeps
// the multiply-adds fed. Smaller weights stay cached between steps.
constexpr int prefetchRowsAhead = 8;
constexpr int floatsPerLine = 16;
inline bool streamsWeights (int hidden) { return hidden > 32; }

// tanh(x) ~ x p(x^2) / q(x^2) on the clamped input: a [9/8] rational fitted for the least
// largest relative error on [0, 9.125], a multiply-add fewer than a [13/6] one. In float,
// every input included, it stays within 3.8e-7 of tanh on every path (the sigmoid within
// 2.2e-7), and never beyond 1. Lower degrees ([7/6], [9/6]: within 1.5e-6 and 5e-7) moved
// the embedded models' held-out error by more than rounding does.
constexpr float tanhP[] = { 0.999999979f, 0.133664341f, 0.00347840191f, 2.03331516e-05f, 1.29866339e-08f };
constexpr float tanhQ[] = { 1.0f, 0.466997451f, 0.02581121f, 0.000325781425f, 7.62284482e-07f };

// Coefficient k of a polynomial in x^2 taken at x^2 * scale, times outer: exact for powers of two.
constexpr float scaledTerm (const float* coefficients, int k, float scale, float outer)
{
    float v = coefficients[k] * outer;
    for (int j = 0; j < k; ++j)
        v *= scale;
    return v;
}

template <size_t size>
inline Vec::T polynomialOfSquare (Vec::T x2, const float (&coefficients)[size], float scale, float outer)
{
    constexpr int n = (int) size;
    auto sum = Vec::fma (x2, Vec::set1 (scaledTerm (coefficients, n - 1, scale, outer)),
                         Vec::set1 (scaledTerm (coefficients, n - 2, scale, outer)));
#pragma GCC unroll 8
    for (int k = n - 3; k >= 0; --k)
        sum = Vec::fma (x2, sum, Vec::set1 (scaledTerm (coefficients, k, scale, outer)));
    return sum;
}

// Numerator and denominator at x (halved = false), or those of tanh(x/2) / 2 (halved = true):
// then x p(x^2/4) / 4 and q(x^2/4), with the powers of two folded into the coefficients.
// They are exact, so the sigmoid below rounds as 1/2 + tanh(x/2)/2 would.
template <bool halved>
inline void tanhTerms (Vec::T clamped, Vec::T& p, Vec::T& q)
{
    constexpr float scale = halved ? 0.25f : 1.0f;
    const auto x2 = Vec::mul (clamped, clamped);
    p = Vec::mul (clamped, polynomialOfSquare (x2, tanhP, scale, scale));
    q = polynomialOfSquare (x2, tanhQ, scale, 1.0f);
}

inline Vec::T fastTanh (Vec::T x)
{
    Vec::T p, q;
    tanhTerms<false> (Vec::clampAbs (x, Vec::tanhClamp), p, q);
    return Vec::div (p, q);
}

// 1/2 + tanh(x/2)/2, with the halvings folded into the coefficients.
inline Vec::T fastSigmoid (Vec::T x)
{
    Vec::T p, q;
    tanhTerms<true> (Vec::clampAbs (x, 2.0f * Vec::tanhClamp), p, q);
    return Vec::divAdd (p, q, Vec::set1 (0.5f));
}

// One pass over (x, h) for `tile` vectors of gate rows held in registers. The weights
// are stored panel by panel, so each pass streams one contiguous run of memory. With wide
// vectors a panel is only a few registers; `chains` sets of sums then take the hidden rows
// in turn, so the multiply-adds do not wait on each other.
template <int tile, int chains>
inline void lstmTileSums (const float* panel, int panelWidth, const float* bias, const float* x, int inputs,
                          const float* h, int hidden, Vec::T (&sums)[(size_t) tile])
{
    Vec::T acc[(size_t) chains][(size_t) tile];
#pragma GCC unroll 16
    for (int k = 0; k < tile; ++k)
    {
        acc[0][k] = Vec::load (bias + k * Vec::N);
#pragma GCC unroll 4
        for (int c = 1; c < chains; ++c)
            acc[c][k] = Vec::set1 (0.0f);
    }

    const float* row = panel;
    for (int j = 0; j < inputs; ++j, row += panelWidth)
    {
        const auto s = Vec::set1 (x[j]);
#pragma GCC unroll 16
        for (int k = 0; k < tile; ++k)
            acc[0][k] = Vec::fma (Vec::load (row + k * Vec::N), s, acc[0][k]);
    }
    for (int j = 0; j < hidden; j += chains, row += chains * panelWidth)
    {
#pragma GCC unroll 4
        for (int c = 0; c < chains; ++c)
        {
            const auto s = Vec::set1 (h[j + c]);
#pragma GCC unroll 16
            for (int k = 0; k < tile; ++k)
                acc[c][k] = Vec::fma (Vec::load (row + c * panelWidth + k * Vec::N), s, acc[c][k]);
        }
    }
#pragma GCC unroll 16
    for (int k = 0; k < tile; ++k)
    {
#pragma GCC unroll 4
        for (int c = 1; c < chains; ++c)
            acc[0][k] = Vec::add (acc[0][k], acc[c][k]);
        sums[k] = acc[0][k];
    }
}

template <int tile, int chains>
inline void lstmGateTile (const float* panel, int panelWidth, const float* bias, const float* x, int inputs,
                          const float* h, int hidden, float* gates)
{
    Vec::T sums[(size_t) tile];
    lstmTileSums<tile, chains> (panel, panelWidth, bias, x, inputs, h, hidden, sums);
#pragma GCC unroll 16
    for (int k = 0; k < tile; ++k)
        Vec::store (gates + k * Vec::N, sums[k]);
}

// Tile n of a step's tiles, in the order of the weights or (backwards) the reverse of it:
// its first gate row, and where its columns start in the first row of its panel.
struct TilePlace
{
    int first;
    const float* weights;
};

inline TilePlace tilePlace (const float* weights, int inputs, int hidden, int tileWidth, int n, bool backwards)
{
    const int tiles = 4 * hidden / tileWidth;
    const int first = (backwards ? tiles - 1 - n : n) * tileWidth;
    const int panelStart = first - first % neural::lstmPanelWidth (hidden);
    return { first, weights + panelStart * (inputs + hidden) + (first - panelStart) };
}

template <int tile, int chains>
inline void lstmGates (const float* weights, const float* bias, const float* x, int inputs,
                       const float* h, float* gates, int hidden, bool backwards)
{
    const int panelWidth = neural::lstmPanelWidth (hidden);
    constexpr int tileWidth = tile * Vec::N;
    for (int n = 0; n < 4 * hidden / tileWidth; ++n)
    {
        const auto at = tilePlace (weights, inputs, hidden, tileWidth, n, backwards);
        lstmGateTile<tile, chains> (at.weights, panelWidth, bias + at.first, x, inputs, h, hidden, gates + at.first);
    }
}

// The activation of the gate vector that starts at gate row `row`: the cell candidates' rows
// (the third quarter) take tanh, the others the sigmoid. hidden is a multiple of the lanes, so
// a vector never spans two gates.
inline Vec::T activatedGate (Vec::T sum, int row, int hidden)
{
    return row >= 2 * hidden && row < 3 * hidden ? fastTanh (sum) : fastSigmoid (sum);
}

// The gate activations in place. Each is a long chain of dependent steps; done apart from the
// state update, every vector is independent of the others, so many chains are in flight at once.
inline void activateGates (float* gates, int hidden)
{
    for (int k = 0; k < 4 * hidden; k += Vec::N)
        Vec::store (gates + k, activatedGate (Vec::load (gates + k), k, hidden));
}

// The state update of one vector of units from its activated gates: stores the cell, returns h.
inline Vec::T updatedCell (Vec::T i, Vec::T f, Vec::T g, Vec::T o, float* c)
{
    const auto cell = Vec::fma (i, g, Vec::mul (f, Vec::load (c)));
    Vec::store (c, cell);
    // o tanh (cell) as (o p) / q: the product is formed while the quotient's reciprocal is.
    Vec::T p, q;
    tanhTerms<false> (Vec::clampAbs (cell, Vec::tanhClamp), p, q);
    return Vec::div (Vec::mul (o, p), q);
}

inline void updateCells (const float* gates, float* h, float* c, int hidden, int k)
{
    Vec::store (h + k, updatedCell (Vec::load (gates + k), Vec::load (gates + hidden + k), Vec::load (gates + 2 * hidden + k),
                                    Vec::load (gates + 3 * hidden + k), c + k));
}

// A model whose gate rows all fit one tile (32 units with 16 lanes) activates them and
// updates its state straight from the sums, with no round trip through memory between.
// The same operations as activateGates and updateCells, so the same results.
constexpr int wholeTile = 8;
inline bool fitsOneTile (int hidden) { return 4 * hidden == wholeTile * Vec::N; }

// Inlined: a call would pass the sums through memory again.
inline __attribute__ ((always_inline)) void activateAndUpdate (Vec::T (&gates)[(size_t) wholeTile], float* h, float* c)
{
    constexpr int units = wholeTile / 4;
#pragma GCC unroll 8
    for (int k = 0; k < wholeTile; ++k)
        gates[k] = activatedGate (gates[k], k * Vec::N, units * Vec::N);
#pragma GCC unroll 2
    for (int u = 0; u < units; ++u)
        Vec::store (h + u * Vec::N, updatedCell (gates[u], gates[units + u], gates[2 * units + u], gates[3 * units + u], c + u * Vec::N));
}

void lstmStep (const float* weights, const float* bias, const float* x, int inputs,
               float* h, float* c, float* gates, int hidden, bool backwards)
{
    // As many accumulators as the registers allow, in tiles that divide a panel (panels
    // are 64, 96 or 128 gate rows wide; hidden is a multiple of 16, so of every chain count).
    // A whole 128-row panel in one tile reads (x, h) once per step instead of once per half,
    // and its single chain is still long enough to keep both multiply-add units busy.
    const int panelWidth = neural::lstmPanelWidth (hidden);
    if (Vec::registers >= 32 && fitsOneTile (hidden) && panelWidth == 4 * hidden)
    {
        Vec::T sums[(size_t) wholeTile];
        lstmTileSums<wholeTile, 1> (weights, panelWidth, bias, x, inputs, h, hidden, sums);
        activateAndUpdate (sums, h, c);
        return;
    }
    if (Vec::N == 16) // the pair step below sums in the same order
    {
        if (panelWidth % (8 * Vec::N) == 0)
            lstmGates<8, 1> (weights, bias, x, inputs, h, gates, hidden, backwards);
        else if (panelWidth % (6 * Vec::N) == 0)
            lstmGates<6, 2> (weights, bias, x, inputs, h, gates, hidden, backwards);
        else
            lstmGates<4, 2> (weights, bias, x, inputs, h, gates, hidden, backwards);
    }
    else if (panelWidth % (12 * Vec::N) == 0)
        lstmGates<12, 1> (weights, bias, x, inputs, h, gates, hidden, backwards);
    else
        lstmGates<8, 1> (weights, bias, x, inputs, h, gates, hidden, backwards);

    activateGates (gates, hidden);
    for (int k = 0; k < hidden; k += Vec::N)
        updateCells (gates, h, c, hidden, k);
}

// The same step for two instances that hold the same weights (the two channels of one
// model): every weight read from memory serves both, which halves the memory traffic that
// bounds the larger models. The sums run in the same order as the single step's, so a pair
// gives exactly what two single steps give.
//
// With the tile as wide as the panel (wholePanel), the panel's width is a constant: every
// prefetch then addresses from the row's pointer, instead of from an offset of its own that
// the compiler keeps in a register (or, short of registers, on the stack).
template <int tile, int chains, bool prefetch, bool wholePanel>
inline void lstmTileSumsPair (const float* panel, int runtimePanelWidth, const float* bias, const float* x0, const float* x1,
                              int inputs, const float* h0, const float* h1, int hidden, Vec::T (&sums0)[(size_t) tile],
                              Vec::T (&sums1)[(size_t) tile])
{
    const int panelWidth = wholePanel ? tile * Vec::N : runtimePanelWidth;
    Vec::T acc0[(size_t) chains][(size_t) tile], acc1[(size_t) chains][(size_t) tile];
#pragma GCC unroll 16
    for (int k = 0; k < tile; ++k)
    {
        acc0[0][k] = acc1[0][k] = Vec::load (bias + k * Vec::N);
#pragma GCC unroll 4
        for (int c = 1; c < chains; ++c)
            acc0[c][k] = acc1[c][k] = Vec::set1 (0.0f);
    }

    const auto accumulate = [&acc0, &acc1, panelWidth] (int c, const float* row, float v0, float v1) {
        const auto s0 = Vec::set1 (v0);
        const auto s1 = Vec::set1 (v1);
#pragma GCC unroll 16
        for (int k = 0; k < tile; ++k)
        {
            const auto w = inRegister (Vec::load (row + k * Vec::N));
            if (prefetch && (k * Vec::N) % floatsPerLine == 0)
                __builtin_prefetch (row + k * Vec::N + prefetchRowsAhead * panelWidth);
            acc0[c][k] = Vec::fma (w, s0, acc0[c][k]);
            acc1[c][k] = Vec::fma (w, s1, acc1[c][k]);
        }
    };
    const float* row = panel;
    for (int j = 0; j < inputs; ++j, row += panelWidth)
        accumulate (0, row, x0[j], x1[j]);
    for (int j = 0; j < hidden; j += chains, row += chains * panelWidth)
#pragma GCC unroll 4
        for (int c = 0; c < chains; ++c)
            accumulate (c, row + c * panelWidth, h0[j + c], h1[j + c]);
#pragma GCC unroll 16
    for (int k = 0; k < tile; ++k)
    {
#pragma GCC unroll 4
        for (int c = 1; c < chains; ++c)
        {
            acc0[0][k] = Vec::add (acc0[0][k], acc0[c][k]);
            acc1[0][k] = Vec::add (acc1[0][k], acc1[c][k]);
        }
        sums0[k] = acc0[0][k];
        sums1[k] = acc1[0][k];
    }
}

// Activated as soon as they are summed: the activations' long chains then run beside the
// next tile's multiply-adds, which leave the arithmetic units time to spare while they wait
// for the weights. Same operations as activateGates, so the same results. (The single step
// keeps its separate pass: there the activations inside the tiles measured no faster.)
template <int tile, int chains, bool prefetch, bool wholePanel>
inline void lstmGateTilePair (const float* panel, int panelWidth, const float* bias, const float* x0, const float* x1,
                              int inputs, const float* h0, const float* h1, int hidden, int firstRow, float* gates0, float* gates1)
{
    Vec::T sums0[(size_t) tile], sums1[(size_t) tile];
    lstmTileSumsPair<tile, chains, prefetch, wholePanel> (panel, panelWidth, bias, x0, x1, inputs, h0, h1, hidden, sums0, sums1);
#pragma GCC unroll 16
    for (int k = 0; k < tile; ++k)
    {
        Vec::store (gates0 + k * Vec::N, activatedGate (sums0[k], firstRow + k * Vec::N, hidden));
        Vec::store (gates1 + k * Vec::N, activatedGate (sums1[k], firstRow + k * Vec::N, hidden));
    }
}

template <int tile, int chains>
inline void lstmGatesPair (const float* weights, const float* bias, const float* x0, const float* x1, int inputs,
                           const float* h0, const float* h1, float* gates0, float* gates1, int hidden, bool backwards)
{
    const int gateCount = 4 * hidden;
    const int panelWidth = neural::lstmPanelWidth (hidden);
    constexpr int tileWidth = tile * Vec::N;
    const bool wholePanel = panelWidth == tileWidth;
    const auto cached = wholePanel ? lstmGateTilePair<tile, chains, false, true> : lstmGateTilePair<tile, chains, false, false>;
    const auto streamed = wholePanel ? lstmGateTilePair<tile, chains, true, true> : lstmGateTilePair<tile, chains, true, false>;
    for (int n = 0; n < gateCount / tileWidth; ++n)
    {
        // The step's first tile is the one the previous step read last, still in the
        // first-level cache: asking for its rows again would only take the load ports' time.
        const auto tileOf = streamsWeights (hidden) && n > 0 ? streamed : cached;
        const auto at = tilePlace (weights, inputs, hidden, tileWidth, n, backwards);
        tileOf (at.weights, panelWidth, bias + at.first, x0, x1, inputs, h0, h1, hidden, at.first, gates0 + at.first, gates1 + at.first);
    }
}

void lstmStepPair (const float* weights, const float* bias, const float* x0, const float* x1, int inputs,
                   float* h0, float* c0, float* h1, float* c1, float* gates0, float* gates1, int hidden, bool backwards)
{
    // The single step's tiles and chain counts, so both sum in the same order.
    constexpr int chains = Vec::N == 16 ? 2 : 1;
    if (Vec::registers >= 32 && fitsOneTile (hidden) && neural::lstmPanelWidth (hidden) == 4 * hidden)
    {
        Vec::T sums0[(size_t) wholeTile], sums1[(size_t) wholeTile];
        lstmTileSumsPair<wholeTile, 1, false, true> (weights, 4 * hidden, bias, x0, x1, inputs, h0, h1, hidden, sums0, sums1);
        activateAndUpdate (sums0, h0, c0);
        activateAndUpdate (sums1, h1, c1);
        return;
    }
    if (Vec::N == 16 && neural::lstmPanelWidth (hidden) % (8 * Vec::N) == 0)
        lstmGatesPair<8, 1> (weights, bias, x0, x1, inputs, h0, h1, gates0, gates1, hidden, backwards);
    else if (neural::lstmPanelWidth (hidden) % (6 * Vec::N) == 0)
        lstmGatesPair<6, chains> (weights, bias, x0, x1, inputs, h0, h1, gates0, gates1, hidden, backwards);
    else
        lstmGatesPair<4, chains> (weights, bias, x0, x1, inputs, h0, h1, gates0, gates1, hidden, backwards);
    // The two channels' updates side by side, each filling the other's waits.
    for (int k = 0; k < hidden; k += Vec::N)
    {
        updateCells (gates0, h0, c0, hidden, k);
        updateCells (gates1, h1, c1, hidden, k);
    }
}
float dot (const float* a, const float* b, int n)
{
    auto acc0 = Vec::set1 (0.0f);
    auto acc1 = Vec::set1 (0.0f);
    int i = 0;
    for (; i + 2 * Vec::N <= n; i += 2 * Vec::N)
    {
        acc0 = Vec::fma (Vec::load (a + i), Vec::load (b + i), acc0);
        acc1 = Vec::fma (Vec::load (a + i + Vec::N), Vec::load (b + i + Vec::N), acc1);
    }
    for (; i + Vec::N <= n; i += Vec::N)
        acc0 = Vec::fma (Vec::load (a + i), Vec::load (b + i), acc0);
    float result = Vec::sum (Vec::add (acc0, acc1));
    for (; i < n; ++i)
        result += a[i] * b[i];
    return result;
}

// The skip sums before a layer adds to them. The first layer adds its activations to zero
// rather than to a cleared buffer: the same bits (-0 becomes +0 either way), no clearing.
inline Vec::T skipSoFar (const FilmLayerArgs& a, const float* skip)
{
    return a.skipStarts ? Vec::set1 (0.0f) : Vec::load (skip);
}

// Frame-by-frame layout: frames t0 .. t0 + frames - 1 of one layer; weights are loaded
// once for all of them.
template <int vectorsPerRow, int frames>
inline void filmTileOfFrames (const FilmLayerArgs& a, int t0)
{
    constexpr int width = vectorsPerRow * Vec::N;
    const int win = a.inChannels;

    Vec::T acc[(size_t) frames][(size_t) vectorsPerRow];
#pragma GCC unroll 8
    for (int t = 0; t < frames; ++t)
#pragma GCC unroll 8
        for (int v = 0; v < vectorsPerRow; ++v)
            acc[t][v] = Vec::load (a.bias + v * Vec::N);

    const auto addRow = [&] (int block, int ch)
    {
        const float* frame = a.taps[block] + t0 * win;
        const float* w = a.weight + (block * win + ch) * width;
        Vec::T wv[(size_t) vectorsPerRow];
#pragma GCC unroll 8
        for (int v = 0; v < vectorsPerRow; ++v)
            wv[v] = Vec::load (w + v * Vec::N);
#pragma GCC unroll 8
        for (int t = 0; t < frames; ++t)
        {
            const auto s = Vec::set1 (frame[t * win + ch]);
#pragma GCC unroll 8
            for (int v = 0; v < vectorsPerRow; ++v)
                acc[t][v] = Vec::fma (wv[v], s, acc[t][v]);
        }
    };
    if (a.liveRows != nullptr)
        for (int k = 0; k < a.numLiveRows; ++k)
            addRow (a.liveRows[k] / win, a.liveRows[k] % win);
    else
        for (int block = 0; block < 3; ++block)
            for (int ch = 0; ch < win; ++ch)
                addRow (block, ch);

#pragma GCC unroll 8
    for (int t = 0; t < frames; ++t)
    {
        const float* current = a.taps[0] + (t0 + t) * win;
        float* skip = a.skip + (t0 + t) * width;
#pragma GCC unroll 8
        for (int v = 0; v < vectorsPerRow; ++v)
        {
            const int offset = v * Vec::N;
            const auto y = fastTanh (Vec::fma (acc[t][v], Vec::load (a.gamma + offset), Vec::load (a.beta + offset)));
            Vec::store (skip + offset, Vec::add (skipSoFar (a, skip + offset), y));
            if (a.out == nullptr)
                continue;

            Vec::T residual;
            if (a.projWeight != nullptr)
                residual = Vec::fma (Vec::set1 (current[1]), Vec::load (a.projWeight + width + offset),
                                     Vec::fma (Vec::set1 (current[0]), Vec::load (a.projWeight + offset),
                                               Vec::load (a.projBias + offset)));
            else
                residual = Vec::load (current + offset);
            Vec::store (a.out + (t0 + t) * width + offset, Vec::add (y, residual));
        }
    }
}

template <int vectorsPerRow, int frames>
void filmLayerOfWidth (const FilmLayerArgs& a)
{
    int t = 0;
    for (; t + frames <= a.numFrames; t += frames)
        filmTileOfFrames<vectorsPerRow, frames> (a, t);
    for (; t < a.numFrames; ++t)
        filmTileOfFrames<vectorsPerRow, 1> (a, t);
}

void filmLayerOfFrames (const FilmLayerArgs& a)
{
    // Enough frames per tile to keep the multiply-add units busy without spilling registers.
    constexpr int regs = Vec::N == 8 ? 12 : 8;
    switch (a.width / Vec::N)
    {
        case 1: filmLayerOfWidth<1, (regs < 8 ? regs : 8)> (a); break;
        case 2: filmLayerOfWidth<2, regs / 2> (a); break;
        case 3: filmLayerOfWidth<3, regs / 3> (a); break;
        case 4: filmLayerOfWidth<4, regs / 4> (a); break;
        case 6: filmLayerOfWidth<6, 1> (a); break;
        default: break;
    }
}

// A layer reads three taps of every input plane: more streams of frames than the hardware
// prefetchers follow, so each tile asks for the frames 32 ahead of those it reads.
// Prefetches never fault, so reading past a plane's end is harmless.
constexpr int filmPrefetchFrames = 32;

// Channel-by-channel layout: output channels o0 .. o0 + channels - 1 of one layer for
// `vectors` vectors of frames from t0. Each weight is broadcast once for all those frames;
// each input vector serves all those channels.
template <int channels, int vectors>
inline void filmTileOfPlanes (const FilmLayerArgs& args, int o0, int t0)
{
    // A local copy, which the stores below cannot alias: its pointers and strides stay in
    // registers instead of being read again after every store.
    const FilmLayerArgs a = args;
    const int width = a.width;

    Vec::T acc[(size_t) vectors][(size_t) channels];
#pragma GCC unroll 24
    for (int g = 0; g < channels; ++g)
    {
        const auto b = Vec::set1 (a.bias[o0 + g]);
#pragma GCC unroll 4
        for (int v = 0; v < vectors; ++v)
            acc[v][g] = b;
    }

    const auto addRow = [&] (int block, int ch)
    {
        const float* plane = a.taps[block] + t0 + ch * a.planeStride;
        const float* w = a.weight + (block * a.inChannels + ch) * width + o0;
        Vec::T x[(size_t) vectors];
#pragma GCC unroll 4
        for (int v = 0; v < vectors; ++v)
            x[v] = Vec::load (plane + v * Vec::N);
        __builtin_prefetch (plane + filmPrefetchFrames);
#pragma GCC unroll 24
        for (int g = 0; g < channels; ++g)
        {
            const auto weight = Vec::set1 (w[g]);
#pragma GCC unroll 4
            for (int v = 0; v < vectors; ++v)
                acc[v][g] = Vec::fma (weight, x[v], acc[v][g]);
        }
    };
    if (a.liveRows != nullptr)
        for (int k = 0; k < a.numLiveRows; ++k)
            addRow (a.liveRows[k] / a.inChannels, a.liveRows[k] % a.inChannels);
    else
        for (int block = 0; block < 3; ++block)
            for (int ch = 0; ch < a.inChannels; ++ch)
                addRow (block, ch);

    const float* current = a.taps[0] + t0;
#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v)
    {
        const int t = t0 + v * Vec::N;
#pragma GCC unroll 24
        for (int g = 0; g < channels; ++g)
        {
            const int o = o0 + g;
            const auto y = fastTanh (Vec::fma (acc[v][g], Vec::set1 (a.gamma[o]), Vec::set1 (a.beta[o])));
            float* skip = a.skip + o * a.skipStride + t;
            Vec::store (skip, Vec::add (skipSoFar (a, skip), y));
            if (a.out == nullptr)
                continue;

            Vec::T residual;
            if (a.projWeight != nullptr)
                residual = Vec::fma (Vec::load (current + a.planeStride + v * Vec::N), Vec::set1 (a.projWeight[width + o]),
                                     Vec::fma (Vec::load (current + v * Vec::N), Vec::set1 (a.projWeight[o]),
                                               Vec::set1 (a.projBias[o])));
            else
                residual = Vec::load (current + o * a.planeStride + v * Vec::N);
            Vec::store (a.out + o * a.outStride + t, Vec::add (y, residual));
        }
    }
}

// The frames run in whole vectors, the last one reaching into the planes' padding. All
// channel groups of a run of frames are done while its inputs are in the first-level cache.
template <int channels, int vectors>
void filmLayerPlaneTiles (const FilmLayerArgs& a)
{
    const int frameVectors = (a.numFrames + Vec::N - 1) / Vec::N;
    int v = 0;
    for (; v + vectors <= frameVectors; v += vectors)
        for (int o0 = 0; o0 < a.width; o0 += channels)
            filmTileOfPlanes<channels, vectors> (a, o0, v * Vec::N);
    for (; v < frameVectors; ++v)
        for (int o0 = 0; o0 < a.width; o0 += channels)
            filmTileOfPlanes<channels, 1> (a, o0, v * Vec::N);
}

// All output channels of a layer at once, for `vectors` vectors of frames from t0: each
// weight is broadcast once for all those frames, each input vector serves every channel.
// With inChannels known (not 0) the rows of a tap unroll into one run of multiply-adds.
// A layer between the first and the last (middle: it writes an output, last: it does not)
// has no projection and adds to the skip sums; the first layer of a network reads the input
// pair, projects it onto the residual path and starts the skip sums. Their activations run
// without branches.
enum class FilmLayerKind { any, first, middle, last };

template <int width, int vectors, int inChannels, FilmLayerKind kind>
inline void filmAllChannelsStep (const FilmLayerArgs& a, int t0)
{
    const bool skipStarts = kind == FilmLayerKind::any ? a.skipStarts : kind == FilmLayerKind::first;
    const bool hasOut = kind == FilmLayerKind::any ? a.out != nullptr : kind != FilmLayerKind::last;
    const bool projects = kind == FilmLayerKind::any ? a.projWeight != nullptr : kind == FilmLayerKind::first;
    const int rows = inChannels > 0 ? inChannels : a.inChannels;
    Vec::T acc[(size_t) vectors][(size_t) width];
#pragma GCC unroll 24
    for (int o = 0; o < width; ++o)
#pragma GCC unroll 4
        for (int v = 0; v < vectors; ++v)
            acc[v][o] = Vec::set1 (a.bias[o]);
    const auto addRow = [&] (const float* plane, const float* w)
    {
        Vec::T x[(size_t) vectors];
#pragma GCC unroll 4
        for (int v = 0; v < vectors; ++v)
            x[v] = Vec::load (plane + v * Vec::N);
#pragma GCC unroll 24
        for (int o = 0; o < width; ++o)
        {
            const auto wb = Vec::set1 (w[o]);
#pragma GCC unroll 4
            for (int v = 0; v < vectors; ++v)
                acc[v][o] = Vec::fma (wb, x[v], acc[v][o]);
        }
    };
    if (a.liveRows != nullptr)
        for (int k = 0; k < a.numLiveRows; ++k)
        {
            const int row = a.liveRows[k], block = row / rows, ch = row - block * rows;
            addRow (a.taps[block] + t0 + ch * a.planeStride, a.weight + row * width);
        }
    else
        for (int block = 0; block < 3; ++block)
        {
            const float* plane = a.taps[block] + t0;
            const float* w = a.weight + block * rows * width;
#pragma GCC unroll 16
            for (int ch = 0; ch < rows; ++ch)
                addRow (plane + ch * a.planeStride, w + ch * width);
        }

#pragma GCC unroll 4
    for (int v = 0; v < vectors; ++v)
    {
        const int t = t0 + v * Vec::N;
        const float* current = a.taps[0] + t;
#pragma GCC unroll 24
        for (int o = 0; o < width; ++o)
        {
            const auto y = fastTanh (Vec::fma (acc[v][o], Vec::set1 (a.gamma[o]), Vec::set1 (a.beta[o])));
            float* skip = a.skip + o * a.skipStride + t;
            Vec::store (skip, Vec::add (skipStarts ? Vec::set1 (0.0f) : Vec::load (skip), y));
            if (! hasOut)
                continue;
            Vec::T residual;
            if (projects)
                residual = Vec::fma (Vec::load (current + a.planeStride), Vec::set1 (a.projWeight[width + o]),
                                     Vec::fma (Vec::load (current), Vec::set1 (a.projWeight[o]), Vec::set1 (a.projBias[o])));
            else
                residual = Vec::load (current + o * a.planeStride);
            Vec::store (a.out + o * a.outStride + t, Vec::add (y, residual));
        }
    }
}

// The layer loops over the frames itself, on a local copy of the arguments that the stores
// cannot alias: its pointers and strides stay in registers, and the weights' offsets are
// constants. The last vector of frames reaches into the planes' padding.
template <int width, int vectors, int inChannels, FilmLayerKind kind>
void filmLayerAllChannels (const FilmLayerArgs& args)
{
    const FilmLayerArgs a = args;
    const int frameVectors = (a.numFrames + Vec::N - 1) / Vec::N;
    int v = 0;
    for (; v + vectors <= frameVectors; v += vectors)
        filmAllChannelsStep<width, vectors, inChannels, kind> (a, v * Vec::N);
    for (; v < frameVectors; ++v)
        filmAllChannelsStep<width, 1, inChannels, kind> (a, v * Vec::N);
}

// Layers after the first read as many channels as they write.
template <int width, int vectors>
void filmLayerAllChannels (const FilmLayerArgs& a)
{
    if (a.inChannels == 2 && a.projWeight != nullptr && a.skipStarts && a.out != nullptr)
        filmLayerAllChannels<width, vectors, 2, FilmLayerKind::first> (a);
    else if (a.inChannels != width || a.projWeight != nullptr || a.skipStarts)
        filmLayerAllChannels<width, vectors, 0, FilmLayerKind::any> (a);
    else if (a.out != nullptr)
        filmLayerAllChannels<width, vectors, width, FilmLayerKind::middle> (a);
    else
        filmLayerAllChannels<width, vectors, width, FilmLayerKind::last> (a);
}

void filmLayerOfPlanes (const FilmLayerArgs& a)
{
    // As many sums as the registers hold besides an input vector and a weight: with 32
    // registers a whole layer of up to 24 channels at once.
    if (Vec::registers >= 32)
    {
        if (a.width == 24)
            filmLayerAllChannels<24, 1> (a);
        else if (a.width == 16)
            filmLayerAllChannels<16, 1> (a);
        else if (a.width == 8)
            filmLayerAllChannels<8, 3> (a);
        else if (a.width % 24 == 0)
            filmLayerPlaneTiles<24, 1> (a);
        else if (a.width % 16 == 0)
            filmLayerPlaneTiles<16, 1> (a);
        else if (a.width % 8 == 0)
            filmLayerPlaneTiles<8, 2> (a);
        else
            filmLayerPlaneTiles<4, 4> (a);
    }
    else if (a.width % 12 == 0)
        filmLayerPlaneTiles<12, 1> (a);
    else if (a.width % 8 == 0)
        filmLayerPlaneTiles<8, 1> (a);
    else
        filmLayerPlaneTiles<4, 2> (a);
}

void rowDots (const float* rows, int n, int width, const float* weights, float bias, float* out)
{
    for (int t = 0; t < n; ++t)
        out[t] = dot (rows + t * width, weights, width) + bias;
}

// Only the AVX-512 build has a loop over planes (for 16 channels); see planeDotsAnyWidth there.
[[maybe_unused]] bool noPlaneDots (const float*, int, int, int, const float*, float, float*)
{
    return false;
}
