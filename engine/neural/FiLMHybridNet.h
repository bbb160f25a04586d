#pragma once

#include "NeuralKernels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

// Causal stack of L dilated convolutions (kernel 3, W channels) whose layers are scaled
// and shifted by a linear map of the conditioning, with tanh activations, a residual
// path and a skip sum that forms the output.
//
// A call runs in chunks of a few frames, each through all layers before the next: a layer
// reads the frames the layer below has just written, and the skip sums and the output layer
// work on one chunk, while all of them are still in the first-level cache. A whole layer
// over a long block would leave every plane it writes to the next level before it is read.
//
// Each layer keeps its input frames in one buffer: the last 2 x dilation frames (the
// history) followed by the chunk's frames. The layer before writes its output straight
// behind that history, so no frame is copied between layers. The next chunk's history is
// simply where this chunk's frames end; only when the buffer runs out does it move back to
// the front. The buffers hold the histories and a few chunks rather than whole blocks: less
// than half the memory that the calls of a block walk through.
//
// The layers whose dilation is a whole number of chunks hold the longest histories, whose
// moves would cost more than all the others' together. Their buffers are rings of whole
// chunks instead, and chunks end on whole multiples of chunkFrames of the signal: then the
// frames of each tap, d and 2d before a chunk's, never wrap around a ring's end either, and
// nothing is moved.
//
// The frames lie frame by frame or channel by channel (see neural::FilmLayerArgs), as the
// kernels of this CPU run faster; the network keeps the layout it was made with.
template <int L, int W>
class FiLMHybridNet
{
public:
    static constexpr int layers = L;
    static constexpr int width = W;
    static constexpr int filmSize = 2 * W * L;
    // Frames per pass through all layers: whole vectors of frames, few enough that the planes
    // a chunk touches (W input, output and skip planes) stay cached between the layers.
    static constexpr int chunkFrames = 128;

    // channelPlanes: the layout of the frames; by default the faster one on this CPU.
    explicit FiLMHybridNet (bool channelPlanes = neural::activeKernels().filmPlanes)
        : params (std::make_shared<Parameters>()), planes (channelPlanes)
    {
        for (int i = 0; i < L; ++i)
        {
            dilation[i] = 1 << (i % 10);
            inChannels[i] = i == 0 ? 2 : W;
            params->convWeight[i].assign ((size_t) (3 * inChannels[i] * W), 0.0f);
            params->convBias[i].assign (W, 0.0f);
            gamma[i].assign (W, 1.0f);
            beta[i].assign (W, 0.0f);
            frameBuffer[i].assign ((size_t) (planeSize (i) * inChannels[i]), 0.0f);
        }
        params->resProjWeight.assign (2 * W, 0.0f);
        params->resProjBias.assign (W, 0.0f);
        params->filmWeight.assign (filmSize, 0.0f);
        params->filmBias.assign (filmSize, 0.0f);
        filmParams.assign (filmSize, 0.0f);
        reset();
    }

    // Makes the network ready for blocks of up to m frames (any length runs; the work areas
    // hold a chunk, whatever m is). The histories are kept.
    void prepare (int m)
    {
        // Planes move apart as they grow: each history is copied to its new place.
        std::vector<float> old[(size_t) L];
        int oldRunStride[(size_t) L] {};
        for (int i = 0; i < L; ++i)
        {
            moveHistoryToFront (i);
            oldRunStride[i] = runStride (i);
            old[i].swap (frameBuffer[i]);
        }

        maxSamples = std::max (m, 0);
        chunkPhase = 0; // every ring's history now starts at its front: write position 2d, a whole chunk
        for (int i = 0; i < L; ++i)
        {
            frameBuffer[i].assign ((size_t) (planeSize (i) * inChannels[i]), 0.0f);
            for (int r = 0; r < runs (i); ++r)
                std::copy_n (old[i].begin() + r * oldRunStride[i], runLength (i), frameBuffer[i].begin() + r * runStride (i));
        }
        skipPlanes.assign (planes && maxSamples > 0 ? (size_t) (W * skipPlaneSize()) : 0, 0.0f);
    }

    void reset()
    {
        chunkPhase = 0;
        for (int i = 0; i < L; ++i)
        {
            historyStart[i] = 0;
            for (int r = 0; r < runs (i); ++r)
                std::fill_n (frameBuffer[i].begin() + r * runStride (i), runLength (i), 0.0f);
        }
    }

    void setConditioning (float v)
    {
        for (int k = 0; k < filmSize; ++k)
            filmParams[(size_t) k] = v * params->filmWeight[(size_t) k] + params->filmBias[(size_t) k];
        for (int i = 0; i < L; ++i)
        {
            const auto* layer = filmParams.data() + 2 * W * i;
            std::copy_n (layer, W, gamma[i].begin());
            std::copy_n (layer + W, W, beta[i].begin());
        }
    }

    // input: n pairs (normalised sample, conditioning); output: n x W floats, frame by frame.
    void forward (const float* input, float* output, int n) { forward (input, output, n, neural::activeKernels()); }

    void forward (const float* input, float* output, int n, const neural::KernelSet& kernels)
    {
        if (maxSamples <= 0)
        {
            std::fill_n (output, std::max (n, 0) * W, 0.0f);
            return;
        }
        for (int done = 0, count = 0; done < n; done += count)
        {
            count = nextChunk (n - done);
            forwardChunk (input + 2 * done, output + W * done, count, kernels);
            if (planes)
                framesFromPlanes (output + W * done, count);
        }
    }

    // The network followed by a linear output layer: out[t] = outWeights . (skip sums of frame t)
    // + outBias, as kernels.rowDots over forward's output gives it. frames: room for n x W
    // floats. Channel by channel the output layer reads the skip planes where the kernels
    // have a loop for that, which saves laying them out frame by frame.
    void forward (const float* input, const float* outWeights, float outBias, float* out, float* frames, int n,
                  const neural::KernelSet& kernels)
    {
        if (maxSamples <= 0)
        {
            forward (input, frames, n, kernels);
            kernels.rowDots (frames, n, W, outWeights, outBias, out);
            return;
        }
        for (int done = 0, count = 0; done < n; done += count)
        {
            count = nextChunk (n - done);
            float* chunk = frames + W * done;
            forwardChunk (input + 2 * done, chunk, count, kernels);
            if (planes && kernels.planeDots (skipPlanes.data(), skipPlaneSize(), count, W, outWeights, outBias, out + done))
                continue;
            if (planes)
                framesFromPlanes (chunk, count);
            kernels.rowDots (chunk, count, W, outWeights, outBias, out + done);
        }
    }

    // layer i: weights [W][Win][3] by output channel, input channel and tap; tap 2 is the newest frame.
    void setConvLayer (int i, const std::vector<std::vector<std::vector<float>>>& w, const std::vector<float>& b)
    {
        if (i < 0 || i >= L)
            throw std::out_of_range ("layer index beyond the network");
        const int win = inChannels[i];
        if (w.size() != (size_t) W || b.size() < (size_t) W)
            throw std::length_error ("convolution layer of another width");

        auto& convWeight = ownParameters().convWeight;
        params->liveRows[i].clear(); // a load that stops half way runs every row
        for (int o = 0; o < W; ++o)
        {
            if (w[(size_t) o].size() != (size_t) win)
                throw std::length_error ("convolution layer of another input width");
            for (int c = 0; c < win; ++c)
            {
                const auto& taps = w[(size_t) o][(size_t) c];
                if (taps.size() != 3)
                    throw std::length_error ("convolution kernel is not three taps");
                for (int block = 0; block < 3; ++block)
                    convWeight[i][(size_t) ((block * win + c) * W + o)] = taps[(size_t) (2 - block)];
            }
        }
        std::copy_n (b.begin(), W, params->convBias[i].begin());
        findLiveRows (i);
    }

    // weights [W][2][1]
    void setResidualProjection (const std::vector<std::vector<std::vector<float>>>& w, const std::vector<float>& b)
    {
        if (w.size() < (size_t) W || b.size() < (size_t) W)
            throw std::length_error ("residual projection of another width");
        auto& p = ownParameters();
        for (int c = 0; c < W; ++c)
        {
            const auto& perInput = w[(size_t) c];
            if (perInput.size() < 2 || perInput[0].empty() || perInput[1].empty())
                throw std::length_error ("residual projection is not two inputs");
            for (int j = 0; j < 2; ++j)
                p.resProjWeight[(size_t) (j * W + c)] = perInput[(size_t) j][0];
        }
        std::copy_n (b.begin(), W, p.resProjBias.begin());
    }

    void setFilmParameters (const std::vector<float>& weights, const std::vector<float>& biases)
    {
        if (weights.size() < (size_t) filmSize || biases.size() < (size_t) filmSize)
            throw std::length_error ("conditioning map of another size");
        auto& p = ownParameters();
        std::copy_n (weights.begin(), filmSize, p.filmWeight.begin());
        std::copy_n (biases.begin(), filmSize, p.filmBias.begin());
    }

    int getMaxSamples() const { return maxSamples; }
    int getDilation (int i) const { return dilation[i]; }
    const std::vector<float>& getGamma (int i) const { return gamma[i]; }
    const std::vector<float>& getBeta (int i) const { return beta[i]; }

private:
    int historyFrames (int i) const { return 2 * dilation[i]; }
    bool isRing (int i) const { return dilation[i] % chunkFrames == 0; }

    // The history, room for the histories of the chunks that follow, and a chunk. The history
    // moves back to the front when the room is used up; with room for twice the history and
    // at least four chunks, the copies come to a small part of what the layers write.
    // A ring holds the history and a chunk. What the layer below writes beyond a chunk's last
    // frame (the rest of its last vector, fewer frames than the chunk lacks to a whole one)
    // lands on frames older than the history. Unprepared, the network never runs, so it holds
    // only the history.
    int roomFrames (int i) const { return isRing (i) ? 0 : std::max (2 * historyFrames (i), 4 * chunkFrames); }
    int capacityFrames (int i) const
    {
        return maxSamples > 0 ? historyFrames (i) + roomFrames (i) + chunkFrames : historyFrames (i);
    }

    // Chunks end on multiples of chunkFrames of the signal (see the rings above).
    int nextChunk (int remaining) const { return std::min (remaining, chunkFrames - chunkPhase); }

    // Channel by channel, the kernels may run into a vector of frames beyond the last one.
    int planeSize (int i) const { return capacityFrames (i) + (planes ? neural::filmFramePadding : 0); }
    int skipPlaneSize() const { return chunkFrames + neural::filmFramePadding; }

    // Floats from one frame to the next, and from one channel to the next.
    int frameStep (int i) const { return planes ? 1 : inChannels[i]; }
    int channelStep (int i) const { return planes ? planeSize (i) : 1; }

    // A history is one run of floats per plane, or a single run frame by frame.
    int runs (int i) const { return planes ? inChannels[i] : 1; }
    int runLength (int i) const { return historyFrames (i) * (planes ? 1 : inChannels[i]); }
    int runStride (int i) const { return planes ? planeSize (i) : 0; }

    // The frame `offset` frames after the oldest of the history, in plane 0 or frame by frame.
    float* frameAt (int i, int offset)
    {
        int position = historyStart[i] + offset;
        if (isRing (i))
            position %= capacityFrames (i);
        return frameBuffer[i].data() + position * frameStep (i);
    }

    // The skip sums frame by frame, a few frames at a time so the frames written stay cached.
    void framesFromPlanes (float* output, int n) const
    {
        constexpr int run = 16;
        for (int t0 = 0; t0 < n; t0 += run)
        {
            const int end = std::min (t0 + run, n);
            for (int c = 0; c < W; ++c)
            {
                const float* plane = skipPlanes.data() + c * skipPlaneSize();
                for (int t = t0; t < end; ++t)
                    output[t * W + c] = plane[t];
            }
        }
    }

    // Built networks leave many weight rows zero (channels that only carry a signal on); the
    // kernels skip those rows. Dense layers keep no list and run every row.
    void findLiveRows (int i)
    {
        auto& p = *params;
        const int rows = 3 * inChannels[i];
        p.liveRows[i].clear();
        for (int r = 0; r < rows; ++r)
        {
            const auto* row = p.convWeight[i].data() + r * W;
            if (std::any_of (row, row + W, [] (float w) { return w != 0.0f; }))
                p.liveRows[i].push_back (r);
        }
        if ((int) p.liveRows[i].size() == rows)
            p.liveRows[i].clear();
    }

    void moveHistoryToFront (int i)
    {
        if (historyStart[i] == 0)
            return;
        for (int r = 0; r < runs (i); ++r)
        {
            float* run = frameBuffer[i].data() + r * runStride (i);
            if (isRing (i))
                std::rotate (run, run + historyStart[i] * frameStep (i), run + capacityFrames (i) * frameStep (i));
            else
                std::memmove (run, run + historyStart[i] * frameStep (i), sizeof (float) * (size_t) runLength (i));
        }
        historyStart[i] = 0;
    }

    // Runs n <= chunkFrames frames through every layer. Leaves the skip sums in `output`
    // frame by frame, or in the skip planes.
    void forwardChunk (const float* input, float* output, int n, const neural::KernelSet& kernels)
    {
        for (int i = 0; i < L; ++i)
            if (! isRing (i) && historyStart[i] + historyFrames (i) + n > capacityFrames (i))
                moveHistoryToFront (i);

        // The first layer starts the skip sums, so they need no clearing.
        float* skip = planes ? skipPlanes.data() : output;

        float* in = frameAt (0, historyFrames (0));
        for (int t = 0; t < n; ++t)
        {
            in[t * frameStep (0)] = input[2 * t];
            in[t * frameStep (0) + channelStep (0)] = input[2 * t + 1];
        }

        for (int i = 0; i < L; ++i)
        {
            neural::FilmLayerArgs a;
            for (int k = 0; k < 3; ++k)
                a.taps[k] = frameAt (i, (2 - k) * dilation[i]);
            a.planeStride = planes ? planeSize (i) : 0;
            a.inChannels = inChannels[i];
            a.width = W;
            a.numFrames = n;
            a.weight = params->convWeight[i].data();
            a.liveRows = params->liveRows[i].empty() ? nullptr : params->liveRows[i].data();
            a.numLiveRows = (int) params->liveRows[i].size();
            a.bias = params->convBias[i].data();
            a.gamma = gamma[i].data();
            a.beta = beta[i].data();
            a.projWeight = i == 0 ? params->resProjWeight.data() : nullptr;
            a.projBias = params->resProjBias.data();
            a.skip = skip;
            a.skipStarts = i == 0;
            a.skipStride = planes ? skipPlaneSize() : 0;
            if (i + 1 < L)
            {
                a.out = frameAt (i + 1, historyFrames (i + 1));
                a.outStride = planes ? planeSize (i + 1) : 0;
            }
            (planes ? kernels.filmLayerOfPlanes : kernels.filmLayerOfFrames) (a);
            historyStart[i] += n;
            if (isRing (i))
                historyStart[i] %= capacityFrames (i);
        }
        chunkPhase = (chunkPhase + n) % chunkFrames;
    }

    // The trained weights never change once loaded: copies of a network (both channels,
    // every instance of the plug-in) share them and keep their own histories.
    struct Parameters
    {
        std::vector<float> convWeight[(size_t) L]; // [3 Win][W]: row block 0 = current frame, 1 = d earlier, 2 = 2d earlier
        std::vector<int> liveRows[(size_t) L];     // the rows not all zero, when some are (else empty)
        std::vector<float> convBias[(size_t) L];
        std::vector<float> resProjWeight; // [2][W]
        std::vector<float> resProjBias;
        std::vector<float> filmWeight, filmBias;
    };

    // Loading writes to a private copy, so a network that shares its weights never changes another's.
    Parameters& ownParameters()
    {
        if (params.use_count() > 1)
            params = std::make_shared<Parameters> (*params);
        return *params;
    }

    int maxSamples = 0;
    int dilation[(size_t) L] {};
    int inChannels[(size_t) L] {};
    int historyStart[(size_t) L] {}; // frame where each layer's history begins in its buffer
    int chunkPhase = 0;              // frames since the last multiple of chunkFrames
    std::shared_ptr<Parameters> params;
    bool planes;
    std::vector<float> filmParams;
    std::vector<float> gamma[(size_t) L], beta[(size_t) L];
    std::vector<float> frameBuffer[(size_t) L]; // inChannels planes of planeSize (i), or frame by frame
    std::vector<float> skipPlanes;               // channel by channel: W planes of skipPlaneSize(), one chunk
};
