/*
 * Checks the processor's host-facing contract: which bus layouts it accepts, how the reported tail
 * changes once it is prepared, the fixed identity and program answers a host reads, and the
 * alignment of instances made by the plugin factory. Each test builds its own processor, so no
 * state passes between tests.
 */
#include "processor/VeldmereProcessor.h"

#include <gtest/gtest.h>

namespace
{
using Set = juce::AudioChannelSet;

// An empty list adds no bus on that side, which is how the "missing input" and "missing output"
// cases are built.
juce::AudioProcessor::BusesLayout layout (std::vector<Set> ins, std::vector<Set> outs)
{
    juce::AudioProcessor::BusesLayout l;
    for (auto& s : ins)
        l.inputBuses.add (s);
    for (auto& s : outs)
        l.outputBuses.add (s);
    return l;
}
} // namespace

TEST (Processor, AcceptsOnlyMonoOrStereoAndNeverStereoIntoMono)
{
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    const Case cases[] = {
        { "mono -> mono", layout ({ Set::mono() }, { Set::mono() }), true },
        { "mono -> stereo", layout ({ Set::mono() }, { Set::stereo() }), true },
        { "stereo -> stereo", layout ({ Set::stereo() }, { Set::stereo() }), true },
        { "stereo -> mono", layout ({ Set::stereo() }, { Set::mono() }), false },
        { "disabled input", layout ({ Set::disabled() }, { Set::stereo() }), false },
        { "missing input", layout ({}, { Set::stereo() }), false },
        { "missing output", layout ({ Set::stereo() }, {}), false },
        { "surround output", layout ({ Set::stereo() }, { Set::create5point1() }), false },
        { "LCR input", layout ({ Set::createLCR() }, { Set::stereo() }), false },
    };
    VeldmereProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (Processor, TailBeforeAndAfterPreparation)
{
    VeldmereProcessor processor;
    // Unprepared, the tail is expected to be exactly 10 ms; once prepared at 48 kHz it must lie
    // between 5 and 15 ms.
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.01);

    processor.setRateAndBufferSizeDetails (48000.0, 512);
    processor.prepareToPlay (48000.0, 512);
    const double tail = processor.getTailLengthSeconds();
    EXPECT_GE (tail, 0.005);
    // Whatever the oversampler adds is its latency at the host rate: well under 10 ms.
    EXPECT_LT (tail, 0.015);
    processor.releaseResources();
}

TEST (Processor, HostFacingIdentity)
{
    VeldmereProcessor processor;
    EXPECT_EQ (processor.getName(), "QLX-404 Veldmere");
    EXPECT_EQ (processor.getBypassParameter(), processor.getValueTreeState().getParameter ("bypass"));
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // Program changes and renames must be ignored: index 0 stays current whatever was asked, and
    // every index, including -1 and 5, is named after the processor.
    processor.setCurrentProgram (3);
    processor.changeProgramName (0, "renamed");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    for (int i : { -1, 0, 5 })
        EXPECT_EQ (processor.getProgramName (i), processor.getName());
    EXPECT_TRUE (processor.supportsDoublePrecisionProcessing());
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.isMidiEffect());
    EXPECT_EQ (processor.getParameters().size(), 54);
}

TEST (Processor, IsAllocatedWithThirtyTwoByteAlignment)
{
    for (int i = 0; i < 3; ++i)
    {
        std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
        // The address modulo 32 must be zero for each of three allocations, so one lucky address
        // cannot pass alone.
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p.get()) % 32, 0u);
    }
}
