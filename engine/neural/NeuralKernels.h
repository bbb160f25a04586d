#pragma once

// Vectorised inner loops of the recurrent models and the convolution networks.
// Three builds of the same loops exist: a baseline one (128-bit, runs on any x86-64),
// an AVX2+FMA one and an AVX-512 one. The set is picked once per process from the CPU's
// features, so the plug-in still loads on older machines.

#include <vector>

namespace neural
{
// One dilated convolution layer of a conditioned network over n frames. Signals are laid
// out frame by frame (a frame's channels side by side), or channel by channel in planes,
// where a vector holds consecutive frames of one channel. Planes have room for a vector of
// frames beyond the n they hold: the layer may read and write there up to n rounded up to
// whole vectors (16 frames at most).
struct FilmLayerArgs
{
    // The input frames of the three taps for the first frame computed (plane 0 of them): tap 0
    // the frame itself, taps 1 and 2 the frames one and two dilations earlier. Each tap's run of
    // numFrames frames is contiguous; the runs need not lie at fixed distances.
    const float* taps[3] {};
    int planeStride = 0;                // channel by channel: floats from one input plane to the next
    int inChannels = 0;
    int width = 0;                      // output channels: 8, 16 or 24
    int numFrames = 0;
    const float* weight = nullptr;      // [3 * inChannels][width]; tap block 0 = current frame, 1 = d earlier, 2 = 2d earlier
    const float* bias = nullptr;        // [width]
    const float* gamma = nullptr;       // [width]
    const float* beta = nullptr;        // [width]
    const float* projWeight = nullptr;  // [2][width]: first layer only, projects the input pair onto the residual path
    const float* projBias = nullptr;    // [width]
    float* skip = nullptr;              // [numFrames][width] or width planes; activations are added to it
    bool skipStarts = false;            // the first layer: skip holds nothing yet and is not read (the sums start from zero)
    int skipStride = 0;                 // between planes
    float* out = nullptr;               // like skip: activation + residual; null when nobody reads it
    int outStride = 0;                  // between planes
    // The weight rows (tap block x inChannels + input channel) that are not all zero, in
    // increasing order, when some rows are: the layer skips the others, whose products add
    // nothing, and sums the rest in the same order. Null: every row.
    const int* liveRows = nullptr;
    int numLiveRows = 0;
};

// Frames a layer may touch beyond the ones it computes (see FilmLayerArgs).
constexpr int filmFramePadding = 16;

// The recurrent weights are stored in panels of this many gate rows: for each panel,
// (inputs + hidden) rows of panel-width floats, one after the other.
// The 32-unit models keep all their gates in one panel: a single pass over (x, h) for them.
// The 64-unit ones take two such panels: the paired step then reads each pair of (x, h)
// values once per 128 gate rows rather than once per 64, which measured faster.
constexpr int lstmPanelWidth (int hidden) { return (4 * hidden) % 96 == 0 ? 96 : (4 * hidden) % 128 == 0 ? 128 : 64; }

struct KernelSet
{
    const char* name;

    // One recurrent step: gates = bias + weights^T (x, h), then the cell update.
    // weights are in panels (see lstmPanelWidth), gate blocks i, f, g, o. hidden must be a multiple of 16.
    // backwards takes the gate rows' tiles in reverse order, with the same result: weights larger
    // than the first-level cache, read in alternating directions on alternate steps, start each
    // step with the part the previous one read last, still in that cache.
    void (*lstmStep) (const float* weights, const float* bias, const float* x, int inputs,
                      float* h, float* c, float* gates, int hidden, bool backwards);

    // Two instances with the same weights, stepped together: each weight is read once for both.
    void (*lstmStepPair) (const float* weights, const float* bias, const float* x0, const float* x1, int inputs,
                          float* h0, float* c0, float* h1, float* c1, float* gates0, float* gates1, int hidden,
                          bool backwards);

    float (*dot) (const float* a, const float* b, int n);

    // One layer in each layout; filmPlanes tells which of the two runs faster with this set.
    void (*filmLayerOfFrames) (const FilmLayerArgs&);
    void (*filmLayerOfPlanes) (const FilmLayerArgs&);
    bool filmPlanes;

    // out[t] = rows[t] . weights + bias for t < n; rows are width floats apart.
    void (*rowDots) (const float* rows, int n, int width, const float* weights, float bias, float* out);

    // The same for frames held in width planes, planeStride floats apart (padded as in
    // FilmLayerArgs): equal to rowDots over the frames laid out frame by frame, bit for bit.
    // False, with nothing written, where this set has no such loop for the width: laying the
    // frames out for rowDots is then as fast.
    bool (*planeDots) (const float* planes, int planeStride, int n, int width, const float* weights, float bias, float* out);
};

const KernelSet& baselineKernels();

// Null when this CPU (or its OS) lacks AVX2 and FMA.
const KernelSet* avx2Kernels();

// Null when this CPU (or its OS) lacks AVX-512 (foundation and DQ) or AVX2 and FMA.
const KernelSet* avx512Kernels();

// Every set this CPU runs, the baseline first.
std::vector<const KernelSet*> supportedKernels();

// The fastest set this CPU runs, unless useKernels chose another.
const KernelSet& activeKernels();

// Makes every model run on `set` from now on (tests and benchmarks compare the builds);
// call it while no audio runs.
void useKernels (const KernelSet& set);
} // namespace neural
