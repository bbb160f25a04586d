#include "engine/models/FilmDocumentLoader.h"
#include "NeuralFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>

namespace
{
// The network computed sample by sample in double precision straight from its document,
// over the whole signal at once (every layer starts from zero history).
class FilmReference
{
public:
    FilmReference (const nlohmann::json& document, int numLayers, int numChannels)
        : doc (document), layers ((size_t) numLayers), width ((size_t) numChannels) {}

    // x: the normalised input; v: the conditioning per sample. Returns the skip sums.
    std::vector<std::vector<double>> skipSums (const std::vector<double>& x, const std::vector<double>& v) const
    {
        const size_t n = x.size();
        std::vector<std::vector<double>> input (n, std::vector<double> (2));
        for (size_t t = 0; t < n; ++t)
            input[t] = { x[t], v[t] };

        std::vector<std::vector<double>> skip (n, std::vector<double> (width, 0.0));
        const auto film = doc.at ("film.weight");
        const auto filmBias = doc.at ("film.bias");
        for (size_t i = 0; i < layers; ++i)
        {
            const auto w = doc.at ("conv" + std::to_string (i) + ".weight");
            const auto b = doc.at ("conv" + std::to_string (i) + ".bias");
            const size_t d = size_t { 1 } << (i % 10);
            const size_t win = input[0].size();
            std::vector<std::vector<double>> out (n, std::vector<double> (width));
            for (size_t t = 0; t < n; ++t)
            {
                for (size_t o = 0; o < width; ++o)
                {
                    double z = b[o].get<double>();
                    for (size_t c = 0; c < win; ++c)
                        for (size_t tap = 0; tap < 3; ++tap)
                        {
                            const size_t back = (2 - tap) * d;
                            const double frame = t >= back ? input[t - back][c] : 0.0;
                            z += w[o][c][tap].get<double>() * frame;
                        }
                    const size_t g = 2 * width * i + o, be = g + width;
                    const double gamma = v[t] * film[g][0].get<double>() + filmBias[g].get<double>();
                    const double beta = v[t] * film[be][0].get<double>() + filmBias[be].get<double>();
                    const double y = std::tanh (z * gamma + beta);
                    skip[t][o] += y;
                    double residual;
                    if (i == 0)
                        residual = doc["res_proj.bias"][o].get<double>() + doc["res_proj.weight"][o][0][0].get<double>() * input[t][0]
                                 + doc["res_proj.weight"][o][1][0].get<double>() * input[t][1];
                    else
                        residual = input[t][o];
                    out[t][o] = y + residual;
                }
            }
            input = std::move (out);
        }
        return skip;
    }

private:
    nlohmann::json doc;
    size_t layers, width;
};

std::vector<double> testSignal (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> noise (-0.3, 0.3);
    std::vector<double> x ((size_t) n);
    for (int t = 0; t < n; ++t)
        x[(size_t) t] = 0.7 * std::sin (0.021 * t) + noise (rng);
    return x;
}

// A document whose layers leave most weight rows (a tap of an input channel, for every output)
// zero, as built networks do: two of every three rows, and in the second layer all but one.
nlohmann::json withZeroRows (nlohmann::json doc, int layers)
{
    for (int i = 0; i < layers; ++i)
    {
        auto& w = doc["conv" + std::to_string (i) + ".weight"];
        for (auto& out : w)
            for (size_t c = 0; c < out.size(); ++c)
                for (size_t k = 0; k < 3; ++k)
                    if (i == 1 ? (c != 3 || k != 1) : (c + 2 * k + (size_t) i) % 3 != 0)
                        out[c][k] = 0.0f;
    }
    return doc;
}

// Runs the network in blocks of the given sizes, with a new conditioning per block, and
// compares the skip sums with the double reference over the whole signal. With
// reprepareAfter > 0 the work areas change size before that block, mid-signal.
template <int L, int W>
double maxErrorAgainstReference (const neural::KernelSet& kernels, bool planes, const std::vector<int>& blocks,
                                 size_t reprepareAfter = 0, bool zeroRows = false)
{
    const auto dense = fixtures::filmDocument (L, W, 21);
    const auto doc = zeroRows ? withZeroRows (dense, L) : dense;
    auto net = std::make_unique<FiLMHybridNet<L, W>> (planes);
    std::vector<float> outWeights;
    float outBias = 0.0f;
    film::readFilmWeights (doc, *net, outWeights, outBias);
    net->prepare (512);

    int total = 0;
    for (int b : blocks)
        total += b;
    const auto x = testSignal (total, 3);
    std::vector<double> v ((size_t) total);

    std::vector<float> skip ((size_t) (total * W));
    int start = 0;
    for (size_t k = 0; k < blocks.size(); ++k)
    {
        const int n = blocks[k];
        const float cond = 0.1f + 0.8f * (float) k / (float) blocks.size();
        std::vector<float> in ((size_t) (2 * n));
        for (int t = 0; t < n; ++t)
        {
            in[(size_t) (2 * t)] = (float) x[(size_t) (start + t)];
            in[(size_t) (2 * t + 1)] = cond;
            v[(size_t) (start + t)] = cond;
        }
        if (reprepareAfter > 0 && k == reprepareAfter)
            net->prepare (2 * n);
        net->setConditioning (cond);
        net->forward (in.data(), skip.data() + start * W, n, kernels);
        start += n;
    }

    const auto expected = FilmReference (doc, L, W).skipSums (x, v);
    double maxError = 0.0;
    for (int t = 0; t < total; ++t)
        for (int c = 0; c < W; ++c)
            maxError = std::max (maxError, std::abs (expected[(size_t) t][(size_t) c] - skip[(size_t) (t * W + c)]));
    return maxError;
}

// Every build of the kernels, with the frames laid out frame by frame and channel by channel.
class FilmKernelTest : public ::testing::TestWithParam<std::tuple<const neural::KernelSet*, bool>>
{
protected:
    const neural::KernelSet& kernels() const { return *std::get<0> (GetParam()); }
    bool planes() const { return std::get<1> (GetParam()); }
};

std::string filmKernelTestName (const testing::TestParamInfo<std::tuple<const neural::KernelSet*, bool>>& info)
{
    const auto* set = std::get<0> (info.param);
    return fixtures::kernelTestName ({ set, info.index }) + (std::get<1> (info.param) ? "_planes" : "_frames");
}
} // namespace

// Blocks of uneven sizes, 1 included, longer than the prepared size, reaching past the
// largest dilation, so the histories of every layer carry over between calls.
TEST_P (FilmKernelTest, MatchesDoublePrecisionReferenceAcrossBlocks)
{
    const std::vector<int> blocks { 1, 37, 512, 3, 700, 256, 1, 90 };
    EXPECT_LT ((maxErrorAgainstReference<10, 8> (kernels(), planes(), blocks)), 2e-4);
    EXPECT_LT ((maxErrorAgainstReference<10, 16> (kernels(), planes(), blocks)), 2e-4);
    EXPECT_LT ((maxErrorAgainstReference<20, 24> (kernels(), planes(), blocks)), 4e-4);

    // Many short calls: every layer's history moves back to the front of its buffer, the
    // largest dilation's more than once.
    std::vector<int> shortBlocks (80, 64);
    shortBlocks.insert (shortBlocks.begin() + 30, { 5, 500, 1 });
    EXPECT_LT ((maxErrorAgainstReference<10, 8> (kernels(), planes(), shortBlocks)), 2e-4);
    EXPECT_LT ((maxErrorAgainstReference<20, 24> (kernels(), planes(), shortBlocks)), 4e-4);
}

// Layers whose weight rows are mostly zero skip those rows: the same sums as the reference,
// with the rows that remain at their places, in every build and layout.
TEST_P (FilmKernelTest, LayersWithZeroRowsMatchTheReference)
{
    const std::vector<int> blocks { 1, 37, 512, 3, 700, 256, 1, 90 };
    EXPECT_LT ((maxErrorAgainstReference<10, 8> (kernels(), planes(), blocks, 0, true)), 2e-4);
    EXPECT_LT ((maxErrorAgainstReference<10, 16> (kernels(), planes(), blocks, 0, true)), 2e-4);
    EXPECT_LT ((maxErrorAgainstReference<20, 24> (kernels(), planes(), blocks, 0, true)), 4e-4);
}

// Preparing for another block size keeps every layer's history where it stood: once
// with the histories far into their buffers, once with the largest moved back recently.
TEST_P (FilmKernelTest, PreparingAgainKeepsTheHistories)
{
    const std::vector<int> blocks (40, 100);
    EXPECT_LT ((maxErrorAgainstReference<20, 24> (kernels(), planes(), blocks, 13)), 4e-4);
    EXPECT_LT ((maxErrorAgainstReference<10, 16> (kernels(), planes(), blocks, 27)), 2e-4);
}

namespace
{
// Two networks with the weights of one fixture document, prepared for the same block size,
// and that document's output layer.
template <int L, int W>
struct TwinNetworks
{
    TwinNetworks (bool planes, unsigned seed, int prepared) : first (planes), second (planes)
    {
        const auto doc = fixtures::filmDocument (L, W, seed);
        film::readFilmWeights (doc, first, outWeights, outBias);
        film::readFilmWeights (doc, second, outWeights, outBias);
        first.prepare (prepared);
        second.prepare (prepared);
    }

    FiLMHybridNet<L, W> first, second;
    std::vector<float> outWeights;
    float outBias = 0.0f;
};

// The skip sums of one signal run as a single call and as calls of the given sizes, which
// split it inside and at the ends of the chunks that the layers run through together and
// walk every layer's history through its buffer. Returns how many floats differ in any bit.
template <int L, int W>
int splitCallMismatches (const neural::KernelSet& kernels, bool planes, const std::vector<int>& calls)
{
    TwinNetworks<L, W> nets (planes, 17, 256);
    auto& whole = nets.first;
    auto& split = nets.second;

    int total = 0;
    for (int n : calls)
        total += n;
    const auto x = testSignal (total, 11);
    std::vector<float> in ((size_t) (2 * total));
    for (int t = 0; t < total; ++t)
    {
        in[(size_t) (2 * t)] = (float) x[(size_t) t];
        in[(size_t) (2 * t + 1)] = 0.4f;
    }
    whole.setConditioning (0.4f);
    split.setConditioning (0.4f);

    std::vector<float> expected ((size_t) (total * W)), got ((size_t) (total * W));
    whole.forward (in.data(), expected.data(), total, kernels);
    int start = 0;
    for (int n : calls)
    {
        split.forward (in.data() + 2 * start, got.data() + start * W, n, kernels);
        start += n;
    }
    int mismatches = 0;
    for (size_t k = 0; k < expected.size(); ++k)
        mismatches += std::memcmp (&expected[k], &got[k], sizeof (float)) == 0 ? 0 : 1;
    return mismatches;
}
} // namespace

// Every frame is computed the same way wherever a call or a chunk begins: splitting a signal
// into calls changes no bit of the result, for calls shorter and longer than a chunk, on and
// off its boundaries, enough of them to move the largest history back in its buffer.
TEST_P (FilmKernelTest, SplittingIntoCallsChangesNothing)
{
    const std::vector<int> calls { 1, 15, 16, 17, 127, 128, 129, 255, 256, 257, 3, 700, 64, 64, 64, 1000, 2, 511, 513, 90 };
    EXPECT_EQ ((splitCallMismatches<10, 8> (kernels(), planes(), calls)), 0);
    EXPECT_EQ ((splitCallMismatches<10, 16> (kernels(), planes(), calls)), 0);
    EXPECT_EQ ((splitCallMismatches<20, 24> (kernels(), planes(), calls)), 0);
}

namespace
{
// The output layer read straight from the network against rowDots over forward's frames,
// across calls of uneven sizes (partial vectors of frames, one longer than the prepared
// size). Returns how many calls differed in any bit or wrote past their n outputs.
template <int L, int W>
int outputLayerMismatches (const neural::KernelSet& kernels, bool planes)
{
    TwinNetworks<L, W> nets (planes, 9, 300);
    auto& viaFrames = nets.first;
    auto& direct = nets.second;
    const auto& outWeights = nets.outWeights;
    const float outBias = nets.outBias;

    const auto x = testSignal (2000, 5);
    int start = 0, mismatches = 0;
    for (int n : { 1, 15, 16, 17, 300, 257, 700, 3 })
    {
        std::vector<float> in ((size_t) (2 * n)), frames ((size_t) (n * W)), expected ((size_t) n);
        for (int t = 0; t < n; ++t)
        {
            in[(size_t) (2 * t)] = (float) x[(size_t) (start + t)];
            in[(size_t) (2 * t + 1)] = 0.6f;
        }
        viaFrames.setConditioning (0.6f);
        direct.setConditioning (0.6f);
        viaFrames.forward (in.data(), frames.data(), n, kernels);
        kernels.rowDots (frames.data(), n, W, outWeights.data(), outBias, expected.data());

        constexpr float untouched = 12345.0f;
        std::vector<float> out ((size_t) n + 1, untouched);
        direct.forward (in.data(), outWeights.data(), outBias, out.data(), frames.data(), n, kernels);
        const bool same = std::equal (expected.begin(), expected.end(), out.begin(),
                                      [] (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; });
        mismatches += same && out[(size_t) n] == untouched ? 0 : 1;
        start += n;
    }
    return mismatches;
}
} // namespace

// Channel by channel the output layer sums the skip planes itself; it must give what the
// frames give, in the same rounding, for every width the networks use.
TEST_P (FilmKernelTest, OutputLayerEqualsRowDotsOverTheFrames)
{
    EXPECT_EQ ((outputLayerMismatches<10, 8> (kernels(), planes())), 0);
    EXPECT_EQ ((outputLayerMismatches<10, 16> (kernels(), planes())), 0);
    EXPECT_EQ ((outputLayerMismatches<20, 24> (kernels(), planes())), 0);
}

INSTANTIATE_TEST_SUITE_P (Kernels, FilmKernelTest,
                          ::testing::Combine (::testing::ValuesIn (neural::supportedKernels()), ::testing::Bool()),
                          filmKernelTestName);

namespace
{
struct FilmRun
{
    std::unique_ptr<FilmModelGroup<10, 16>> group = std::make_unique<FilmModelGroup<10, 16>>();

    explicit FilmRun (int capacity)
    {
        film::loadFilmTube (*group, fixtures::filmDocument (10, 16, 4));
        group->prepareFilmModels (capacity);
    }

    // The tube block call on [from, from + n) of a stereo signal; returns both channels' outputs.
    std::vector<float> run (const std::vector<float>& left, const std::vector<float>& right, int from, int n, float drive)
    {
        const float* channels[2] { left.data() + from, right.data() + from };
        group->processTubeFilm (channels, n, 2, 1.2589254f, drive);
        std::vector<float> result (group->outputs[0].begin(), group->outputs[0].begin() + n);
        result.insert (result.end(), group->outputs[1].begin(), group->outputs[1].begin() + n);
        return result;
    }
};

std::vector<float> floatSignal (int n, unsigned seed)
{
    const auto d = testSignal (n, seed);
    return { d.begin(), d.end() };
}
} // namespace

TEST (FilmModelGroup, BlockSplitInTwoEqualsOneCall)
{
    const auto left = floatSignal (1500, 1), right = floatSignal (1500, 2);
    FilmRun whole (2048), split (2048);
    whole.run (left, right, 0, 200, 0.4f);
    split.run (left, right, 0, 200, 0.4f);

    const auto one = whole.run (left, right, 200, 1300, 0.4f);
    auto first = split.run (left, right, 200, 550, 0.4f);
    const auto second = split.run (left, right, 750, 750, 0.4f);
    for (int t = 0; t < 1300; ++t)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float a = one[(size_t) (ch * 1300 + t)];
            const float b = t < 550 ? first[(size_t) (ch * 550 + t)] : second[(size_t) (ch * 750 + t - 550)];
            ASSERT_NEAR (a, b, 1e-6f) << "sample " << t << " channel " << ch;
        }
}

TEST (FilmModelGroup, ResetStartsFromZeroHistoryInEveryLayer)
{
    const auto left = floatSignal (3000, 5), right = floatSignal (3000, 6);
    FilmRun used (1024), fresh (1024);
    used.run (left, right, 0, 1000, 0.9f);
    used.run (left, right, 1000, 1000, 0.9f);
    used.group->resetFilmModels();

    const auto afterReset = used.run (left, right, 2000, 1000, 0.3f);
    const auto fromNew = fresh.run (left, right, 2000, 1000, 0.3f);
    EXPECT_EQ (afterReset, fromNew);

    // Without the reset the histories would still be heard.
    FilmRun kept (1024);
    kept.run (left, right, 0, 1000, 0.9f);
    kept.run (left, right, 1000, 1000, 0.9f);
    EXPECT_NE (kept.run (left, right, 2000, 1000, 0.3f), fromNew);
}

TEST (FilmModelGroup, ConditioningOfTheLastCallDecidesScaleAndShift)
{
    const auto doc = fixtures::filmDocument (10, 8, 8);
    auto group = std::make_unique<FilmModelGroup<10, 8>>();
    film::loadFilmTube (*group, doc);
    group->prepareFilmModels (64);
    const auto x = floatSignal (64, 9);
    const float* ch[1] { x.data() };

    for (float v : { 0.25f, 0.75f })
    {
        group->processTubeFilm (ch, 64, 1, 1.0f, v);
        for (int i : { 0, 9 })
            for (int c : { 0, 7 })
            {
                const size_t g = (size_t) (16 * i + c);
                EXPECT_FLOAT_EQ (group->nets[0].getGamma (i)[(size_t) c], v * doc["film.weight"][g][0].get<float>() + doc["film.bias"][g].get<float>());
                EXPECT_FLOAT_EQ (group->nets[0].getBeta (i)[(size_t) c], v * doc["film.weight"][g + 8][0].get<float>() + doc["film.bias"][g + 8].get<float>());
            }
    }
}

TEST (FilmModelGroup, OutputLayerAndNormalisationOfTheBlockCall)
{
    // processTubeFilm must equal: forward on x / (scale * norm), then row . weights + bias.
    const auto doc = fixtures::filmDocument (10, 8, 12, 0.7943282f);
    auto group = std::make_unique<FilmModelGroup<10, 8>>();
    film::loadFilmTube (*group, doc);
    group->prepareFilmModels (128);
    auto net = std::make_unique<FiLMHybridNet<10, 8>>();
    std::vector<float> w;
    float bias = 0.0f;
    film::readFilmWeights (doc, *net, w, bias);
    net->prepare (128);

    const auto x = floatSignal (100, 13);
    std::vector<double> xd (x.begin(), x.end());
    const double* ch[1] { xd.data() };
    group->processTubeFilm (ch, 100, 1, 1.2589254f, 0.6f);

    std::vector<float> in (200), hidden (800);
    for (int t = 0; t < 100; ++t)
    {
        in[(size_t) (2 * t)] = x[(size_t) t] / (1.2589254f * 0.7943282f);
        in[(size_t) (2 * t + 1)] = 0.6f;
    }
    net->setConditioning (0.6f);
    net->forward (in.data(), hidden.data(), 100);
    ASSERT_EQ (group->tubeNorm, 0.7943282f);
    for (int t = 0; t < 100; ++t)
    {
        double y = bias;
        for (size_t c = 0; c < 8; ++c)
            y += (double) hidden[8 * (size_t) t + c] * doc["linear.weight"][0][c].get<double>();
        EXPECT_NEAR (group->outputs[0][(size_t) t], y, 2e-5);
    }
}
