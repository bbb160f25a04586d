/*
 * Tests how the processor handles blocks. A host block longer than the prepared maximum must give
 * output sample-identical to the same samples sent in maximum-sized blocks, for both float and
 * double buffers. An empty block must scale the reported CPU load by 0.9. Offline rendering must
 * leave that figure untouched. A processor prepared with block size 0, or never prepared, must
 * still return finite output or a zero load. Each test builds its processor through Prepared,
 * which sets the offline flag, rate and maximum block before prepareToPlay and releases resources
 * on destruction.
 */
#include "processor/VeldmereProcessor.h"

#include <gtest/gtest.h>

namespace
{
constexpr double rate = 48000.0;
// The largest block announced to prepareToPlay; the split test delivers host blocks above it.
constexpr int maxBlock = 64;

template <typename T>
juce::AudioBuffer<T> testSignal (int length)
{
    juce::AudioBuffer<T> b (2, length);
    // A fixed seed keeps the signal the same on every run. Channel 0 is a sine at 0.01 rad/sample
    // and channel 1 one at 0.02, each with noise of at most ±0.05 added.
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, (T) (0.5 * std::sin (0.01 * i * (c + 1)) + 0.1 * (random.nextDouble() - 0.5)));
    return b;
}

struct Prepared
{
    // The default is realtime, so only callers passing true get offline processing.
    explicit Prepared (bool offline = false)
    {
        // The offline flag, rate and maximum block are all in place before prepareToPlay runs.
        processor.setNonRealtime (offline);
        processor.setRateAndBufferSizeDetails (rate, maxBlock);
        processor.prepareToPlay (rate, maxBlock);
    }
    ~Prepared() { processor.releaseResources(); }

    template <typename T>
    void process (juce::AudioBuffer<T>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    VeldmereProcessor processor;
};

// A block longer than the prepared maximum must sound exactly like the host having delivered the
// same samples in blocks of the maximum: that is what the split promises.
template <typename T>
void expectSplitMatchesSmallBlocks (int hostBlock)
{
    // Activation starts with a silent block and a block that fades in over its own length; both
    // processors go through those in identical blocks, so only the split itself differs after.
    const int warmUp = 4 * maxBlock;
    // The extra 5 samples leave a short final chunk. For example, host block 65 gives total 256 +
    // 195 + 5 = 456, delivered after warm-up as 65, 65, 65 and 5.
    const int total = warmUp + hostBlock * 3 + 5;
    auto reference = testSignal<T> (total);
    // A copy, so both processors start from the same input; each buffer is then processed in
    // place.
    auto split = reference;

    Prepared small, large;
    const auto run = [] (Prepared& p, juce::AudioBuffer<T>& b, int from, int to, int block)
    {
        for (int start = from; start < to; start += block)
        {
            // This view wraps b's own channel pointers from start, so processing writes straight
            // into b. Its length is cut to what remains before to.
            juce::AudioBuffer<T> view (b.getArrayOfWritePointers(), 2, start, std::min (block, to - start));
            p.process (view);
        }
    };
    // Both processors warm up in identical maxBlock chunks; from warmUp on, only the chunk size
    // differs between them.
    run (small, reference, 0, warmUp, maxBlock);
    run (large, split, 0, warmUp, maxBlock);
    run (small, reference, warmUp, total, maxBlock);
    run (large, split, warmUp, total, hostBlock);

    // Exact equality: splitting must not change a single bit. ASSERT stops at the first
    // mismatching sample.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (split.getSample (c, i), reference.getSample (c, i)) << "host block " << hostBlock << " sample " << i;
}
} // namespace

TEST (BlockDriver, SplittingLongBlocksEqualsSmallHostBlocks)
{
    // The cases are a block exactly at the maximum (no split), one sample over, one short of
    // twice, an exact multiple, and a multiple with a remainder of 3.
    for (int hostBlock : { maxBlock, maxBlock + 1, 2 * maxBlock - 1, 10 * maxBlock, 37 * maxBlock + 3 })
    {
        expectSplitMatchesSmallBlocks<float> (hostBlock);
        expectSplitMatchesSmallBlocks<double> (hostBlock);
    }
}

TEST (BlockDriver, EmptyBlockIsHarmlessAndFeedsZeroLoad)
{
    Prepared p;
    auto signal = testSignal<float> (maxBlock * 8);
    for (int i = 0; i < 20; ++i)
    {
        auto copy = signal;
        p.process (copy);
    }
    // Twenty realtime blocks of 512 samples give a load reading that must be above 0 before the
    // decay is checked.
    const float before = p.processor.engine.levels.cpuLoad.load();
    ASSERT_GT (before, 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    p.process (empty);
    // One empty block multiplies the load by exactly 0.9, so 0.2 becomes 0.18, and the
    // double-precision empty block below brings it to 0.162.
    EXPECT_FLOAT_EQ (p.processor.engine.levels.cpuLoad.load(), before * 0.9f);

    juce::AudioBuffer<double> emptyDouble (2, 0);
    p.process (emptyDouble);
    EXPECT_FLOAT_EQ (p.processor.engine.levels.cpuLoad.load(), before * 0.9f * 0.9f);
}

TEST (BlockDriver, OfflineRenderingFreezesTheLoadFigure)
{
    Prepared p;
    auto signal = testSignal<float> (maxBlock * 4);
    for (int i = 0; i < 10; ++i)
    {
        auto copy = signal;
        p.process (copy);
    }
    const float realtimeLoad = p.processor.engine.levels.cpuLoad.load();
    ASSERT_GT (realtimeLoad, 0.0f);

    // From here on, both full and empty blocks must leave the load bit-identical to its last
    // realtime value.
    p.processor.setNonRealtime (true);
    for (int i = 0; i < 10; ++i)
    {
        auto copy = signal;
        p.process (copy);
        juce::AudioBuffer<float> empty (2, 0);
        p.process (empty);
    }
    EXPECT_EQ (p.processor.engine.levels.cpuLoad.load(), realtimeLoad);
}

TEST (BlockDriver, UnpreparedOrZeroSizedPreparationStillTerminates)
{
    VeldmereProcessor processor;
    processor.prepareToPlay (rate, 0); // a host announcing no block size
    auto signal = testSignal<float> (300);
    juce::MidiBuffer midi;
    // A 300-sample block against a maximum of 0 must return; only channel 0 is checked for finite
    // samples.
    processor.processBlock (signal, midi);
    for (int i = 0; i < signal.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (signal.getSample (0, i)));
}

TEST (BlockDriver, ZeroSampleRateGivesNoDivisionByZero)
{
    VeldmereProcessor processor; // never prepared: sample rate 0
    juce::AudioBuffer<float> block (2, 16);
    block.clear();
    juce::MidiBuffer midi;
    processor.processBlock (block, midi);
    // At sample rate 0 the load must stay exactly 0 after a block of 16 zeros.
    EXPECT_EQ (processor.engine.levels.cpuLoad.load(), 0.0f);
}
