/*
 * Tests for EQResponseOverlay, which turns Settings into per-frequency dB curves for the low and
 * high shelves, the low-pass and the high-pass, plus their sum. Each curve is checked point by
 * point against JUCE IIR magnitudes or the engine's own filter coefficients at the matching sample
 * rate. updateFromSettings reports whether anything was recomputed, so small nudges below its
 * thresholds are shown to change nothing. Further tests cover grid labels and the frequency-to-x
 * mapping, a shadow cached per size, and reading a processor's settings while another thread runs
 * its audio.
 */
#include "editor/overlays/EQResponseOverlay.h"
#include "editor/overlays/EqCurveSettings.h"
#include "engine/ShelvingEq.h"
#include "tests/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<double>;

// Base settings each test adjusts: both shelves bypassed, filters designed at 96 kHz for a 48 kHz
// host.
EQResponseOverlay::Settings flat()
{
    EQResponseOverlay::Settings s;
    s.lowShelfBypassed = s.highShelfBypassed = true;
    s.filterRate = 96000.0f;
    s.hostRate = 48000.0f;
    return s;
}

// The -400 dB floor turns a zero gain into a finite number instead of minus infinity, so
// comparisons stay well defined.
float db (double gain) { return (float) juce::Decibels::gainToDecibels (gain, -400.0); }

// Frequency where a rising or falling curve crosses level, interpolated in log frequency.
float crossing (const EQResponseOverlay& o, const EQResponseOverlay::Curve& curve, float level)
{
    const auto& f = o.getFrequencies();
    for (size_t i = 1; i < curve.size(); ++i)
        if ((curve[i - 1] - level) * (curve[i] - level) <= 0.0f)
        {
            // Here t is the linear fraction of the way from one point to the next at which the
            // curve meets level. For a curve going from 4 dB to 2 dB and a level of 3 dB, t = 0.5.
            const auto t = (level - curve[i - 1]) / (curve[i] - curve[i - 1]);
            // Interpolating in log frequency gives, for t = 0.5, the geometric mean of the two
            // neighbouring frequencies. That matches the overlay's log-spaced axis.
            return std::exp (std::log (f[i - 1]) + t * (std::log (f[i]) - std::log (f[i - 1])));
        }
    // Zero means the curve never reaches the level.
    return 0.0f;
}

void expectMatches (const EQResponseOverlay& o, const EQResponseOverlay::Curve& curve, const Coefficients& c, double rate)
{
    // Every point must lie within 0.01 dB of the reference filter's magnitude at that point's
    // frequency. The rate passed in must be the one the coefficients were designed for.
    for (size_t i = 0; i < curve.size(); ++i)
        ASSERT_NEAR (curve[i], db (c.getMagnitudeForFrequency (o.getFrequencies()[i], rate)), 0.01)
            << "at " << o.getFrequencies()[i] << " Hz";
}
} // namespace

TEST (EQResponseOverlay, FlatInputsDrawZeroDecibelsInTheNeutralColour)
{
    // Shelves are switched in with gains of 0 and plus or minus 0.05 dB. These must still yield an
    // exactly flat total and the neutral colour at every point.
    for (float tinyGain : { 0.0f, 0.05f, -0.05f })
    {
        EQResponseOverlay o;
        auto s = flat();
        s.lowShelfBypassed = s.highShelfBypassed = false;
        s.lowShelfGain = tinyGain;
        s.highShelfGain = -tinyGain;
        ASSERT_TRUE (o.updateFromSettings (s));
        for (int i = 0; i < EQResponseOverlay::numPoints; ++i)
        {
            ASSERT_EQ (o.getTotalDb()[(size_t) i], 0.0f) << tinyGain;
            ASSERT_EQ (o.getPointColour (i), juce::Colour (0x60ffffff));
        }
    }
}

TEST (EQResponseOverlay, BypassedShelvesDrawFlatWhateverTheirKnobs)
{
    EQResponseOverlay o;
    auto s = flat();
    s.lowShelfGain = 6.0f;
    s.highShelfGain = -6.0f;
    // The return value is ignored here. Only the resulting curve matters.
    o.updateFromSettings (s);
    for (auto v : o.getTotalDb())
        ASSERT_EQ (v, 0.0f);
}

TEST (EQResponseOverlay, SixDecibelLowShelfHasItsCornerAt31HzAndTendsToSixDecibels)
{
    EQResponseOverlay o;
    auto s = flat();
    s.lowShelfBypassed = false;
    s.lowShelfGain = 6.0f;
    o.updateFromSettings (s);
    const auto& low = o.getLowDb();
    // The lowest plotted frequency shows the full shelf gain, and the highest shows none.
    EXPECT_NEAR (low.front(), 6.0f, 0.05f);
    EXPECT_NEAR (low.back(), 0.0f, 0.05f);
    // A shelf is halfway (in dB) at its corner.
    EXPECT_NEAR (crossing (o, low, 3.0f), 31.45f, 0.3f);
    // A non-zero response changes the colour of at least the first point away from the neutral
    // one.
    EXPECT_NE (o.getPointColour (0), juce::Colour (0x60ffffff));
}

TEST (EQResponseOverlay, EachResponseMatchesTheEngineFilterDesign)
{
    ChainFilters engineFilters;
    engineFilters.specs.tubeLpf.documentQ = 1.4f;
    engineFilters.specs.xfmrHpf.documentQ = 0.9f;
    const double hostRate = 44100.0, oversampled = 88200.0;
    // The engine's filters are prepared and updated on their own, so the overlay's curves can be
    // compared with coefficients the engine actually designs.
    engineFilters.prepare (hostRate, oversampled, 0);
    engineFilters.update ({ 70.0f, 40.0f, false, 0 }, hostRate, oversampled);

    auto s = flat();
    s.hostRate = (float) hostRate;
    s.filterRate = (float) oversampled;
    s.lowShelfBypassed = s.highShelfBypassed = false;
    s.lowShelfGain = -4.5f;
    s.highShelfGain = 3.2f;
    s.lpfOn = s.hpfOn = true;
    s.lpfFrequency = 18975.78f; // below 0.45 x 44100
    s.lpfQ = ChainFilters::mappedQ (70.0f, 1.4f);
    s.hpfFrequency = engineFilters.specs.xfmrHpf.cutoffHz;
    s.hpfQ = ChainFilters::mappedQ (40.0f, 0.9f);
    EQResponseOverlay o;
    o.updateFromSettings (s);

    // Shelves are compared at the oversampled rate, with corner frequency and Q taken from the
    // same ShelvingEq helpers the engine uses.
    expectMatches (o, o.getLowDb(), *Coefficients::makeLowShelf (oversampled, ShelvingEq::lowShelfCornerHz (-4.5f), ShelvingEq::lowShelfQ,
                                                                 juce::Decibels::decibelsToGain (-4.5)), oversampled);
    expectMatches (o, o.getHighDb(), *Coefficients::makeHighShelf (oversampled, ShelvingEq::highShelfCornerHz (3.2f), ShelvingEq::highShelfQ,
                                                                   juce::Decibels::decibelsToGain (3.2)), oversampled);
    // The engine's low-pass runs at the host rate, and its high-pass runs at the oversampled rate.
    // Each curve is checked against the rate its filter uses.
    expectMatches (o, o.getLpfDb(), *engineFilters.lowPassFilters[0].coefficients, hostRate);
    expectMatches (o, o.getHpfDb(), *engineFilters.highPassFiltersOversampled[0].coefficients, oversampled);
    // The total is required to be the exact float sum of the four component curves at each point.
    for (size_t i = 0; i < o.getTotalDb().size(); ++i)
        ASSERT_FLOAT_EQ (o.getTotalDb()[i], o.getLowDb()[i] + o.getHighDb()[i] + o.getLpfDb()[i] + o.getHpfDb()[i]);
}

// The curve's settings come from the processor without touching what the audio thread writes,
// and name the low-pass the engine runs: at the host rate, its corner capped at 0.45 x that rate.
TEST (EQResponseOverlay, ProcessorSettingsGiveTheFiltersTheEngineRuns)
{
    using namespace ProcessorTestSupport;
    // Two host rates check that both the low-pass cap and the oversampled rate follow the rate the
    // processor was prepared with.
    for (double rate : { 32000.0, 48000.0 })
    {
        VeldmereProcessor p;
        // An oversample value of 2 gives a filter rate of four times the host rate, as asserted
        // below.
        set (p, "oversample", 2.0f);
        set (p, "lpfResonance", 80.0f);
        set (p, "hpfResonance", 20.0f);
        set (p, "hpfTight", 1.0f);
        p.setRateAndBufferSizeDetails (rate, 256); // what a host does before it prepares
        p.prepareToPlay (rate, 256);
        juce::AudioBuffer<float> block (2, 256);
        block.clear();
        juce::MidiBuffer midi;
        for (int i = 0; i < 8; ++i) // past the fade-in that follows preparation
            p.processBlock (block, midi);

        const auto s = currentEqCurveSettings (p);
        EXPECT_EQ (s.hostRate, (float) rate);
        // For example, at 48 kHz the filter rate is 192 kHz.
        EXPECT_EQ (s.filterRate, (float) rate * 4.0f);
        EXPECT_LE (s.lpfFrequency, 0.45f * (float) rate + 0.01f);

        EQResponseOverlay o;
        o.updateFromSettings (s);
        // The curves must match the filters inside this processor's own engine after it has
        // processed blocks.
        expectMatches (o, o.getLpfDb(), *p.engine.filters.lowPassFilters[0].coefficients, rate);
        expectMatches (o, o.getHpfDb(), *p.engine.filters.highPassFiltersOversampled[0].coefficients, rate * 4.0);
        p.releaseResources();
    }
}

TEST (EQResponseOverlay, ChangesWithinTheThresholdsDoNotRecompute)
{
    EQResponseOverlay o;
    auto s = flat();
    s.lowShelfBypassed = false;
    s.lowShelfGain = 2.0f;
    s.lpfOn = true;
    s.lpfFrequency = 18000.0f;
    s.lpfQ = 0.8f;
    ASSERT_TRUE (o.updateFromSettings (s)) << "the first update always counts";
    const auto before = o.getTotalDb();

    struct Case
    {
        const char* name;
        std::function<void (EQResponseOverlay::Settings&)> nudge;
        bool counts;
    };
    // Each pair brackets a threshold. A shelf gain change of 0.04 dB is ignored but 0.06 dB
    // counts. A low-pass move of 0.05 Hz is ignored but 0.2 Hz counts. A resonance change of 0.05
    // is ignored but 0.2 counts. A Q change of 0.0005 and a host-rate change of 0.5 are ignored.
    // Switching a filter or bypass always counts.
    const Case cases[] {
        { "shelf 0.04 dB", [] (auto& x) { x.lowShelfGain += 0.04f; }, false },
        { "shelf 0.06 dB", [] (auto& x) { x.lowShelfGain += 0.06f; }, true },
        { "lpf 0.05 Hz", [] (auto& x) { x.lpfFrequency += 0.05f; }, false },
        { "lpf 0.2 Hz", [] (auto& x) { x.lpfFrequency += 0.2f; }, true },
        { "lpf Q 0.0005", [] (auto& x) { x.lpfQ += 0.0005f; }, false },
        { "resonance 0.05", [] (auto& x) { x.lpfResonance += 0.05f; }, false },
        { "resonance 0.2", [] (auto& x) { x.hpfResonance += 0.2f; }, true },
        { "host rate 0.5", [] (auto& x) { x.hostRate += 0.5f; }, false },
        { "hpf switched", [] (auto& x) { x.hpfOn = true; }, true },
        { "shelf bypassed", [] (auto& x) { x.lowShelfBypassed = true; }, true },
    };
    for (const auto& c : cases)
    {
        // A fresh overlay per case keeps each nudge measured from the same baseline, instead of
        // piling up on earlier ones.
        EQResponseOverlay fresh;
        fresh.updateFromSettings (s);
        auto moved = s;
        c.nudge (moved);
        EXPECT_EQ (fresh.updateFromSettings (moved), c.counts) << c.name;
    }
    // Repeating the unchanged settings on the original overlay recomputes nothing and leaves its
    // curve as it was.
    EXPECT_FALSE (o.updateFromSettings (s));
    EXPECT_EQ (o.getTotalDb(), before);
}

TEST (EQResponseOverlay, GridUsesTheCurveAxisAndLabels40kOnlyWhenItFits)
{
    auto labels = [] (float rate) {
        juce::StringArray l;
        for (const auto& g : EQResponseOverlay::gridLines (rate))
            l.add (g.label);
        return l.joinIntoString (" ");
    };
    EXPECT_EQ (labels (44100.0f), "10 100 1k 10k");
    EXPECT_EQ (labels (48000.0f), "10 100 1k 10k");
    EXPECT_EQ (labels (96000.0f), "10 100 1k 10k 20k");
    // The 20k label appears from 96 kHz upward and the 40k label only at 192 kHz, because the axis
    // top depends on the rate.
    EXPECT_EQ (labels (192000.0f), "10 100 1k 10k 20k 40k");

    EQResponseOverlay o;
    auto s = flat();
    s.hostRate = 96000.0f;
    o.updateFromSettings (s);
    // At a 96 kHz host rate the axis tops out at about 40 kHz.
    const float plotWidth = 300.0f, top = EQResponseOverlay::topFrequency (96000.0f);
    EXPECT_NEAR (top, 40000.0f, 0.5f);
    for (int i = 0; i < EQResponseOverlay::numPoints; ++i)
        ASSERT_NEAR (EQResponseOverlay::frequencyToX (o.getFrequencies()[(size_t) i], top, plotWidth), 6.0f + plotWidth * i / 127.0f, 0.01f);
    EXPECT_EQ (EQResponseOverlay::frequencyToX (1.0f, top, plotWidth), 6.0f);
    // Frequencies below or above the axis clamp to its two ends, here 1 Hz and 90 kHz.
    EXPECT_EQ (EQResponseOverlay::frequencyToX (90000.0f, top, plotWidth), 6.0f + plotWidth);
}

TEST (EQResponseOverlay, ShadowIsRenderedOncePerSize)
{
    EQResponseOverlay o;
    o.updateFromSettings (flat());
    o.setSize (300, 160);
    o.createComponentSnapshot (o.getLocalBounds());
    const auto* first = o.getShadowImage().getPixelData();
    o.createComponentSnapshot (o.getLocalBounds());
    // Unchanged pixel data after a second paint means the cached shadow was reused.
    EXPECT_EQ (o.getShadowImage().getPixelData(), first);
    o.setSize (320, 160);
    o.createComponentSnapshot (o.getLocalBounds());
    // A new width forces a shadow rendered at that width.
    EXPECT_EQ (o.getShadowImage().getWidth(), 320);
}

// The editor reads the curve's settings while the audio thread processes and redesigns its
// filters; run under the thread sanitizer this shows that the two share only atomics.
TEST (EQResponseOverlay, SettingsCanBeReadWhileAudioRuns)
{
    using namespace ProcessorTestSupport;
    VeldmereProcessor p;
    p.setRateAndBufferSizeDetails (48000.0, 128);
    p.prepareToPlay (48000.0, 128);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    // The audio thread processes blocks in a loop until told to stop, counting each block so the
    // main thread can wait for fresh ones.
    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 128);
        juce::MidiBuffer midi;
        while (running.load())
        {
            block.clear();
            p.processBlock (block, midi);
            ++blocks;
        }
    });

    EQResponseOverlay o;
    for (int i = 0; i < 400; ++i)
    {
        // Flipping hpfTight and sweeping lpfResonance on every pass keeps the filters being
        // redesigned while the settings are read.
        set (p, "hpfTight", (float) (i % 2));
        set (p, "lpfResonance", (float) (i % 100));
        o.updateFromSettings (currentEqCurveSettings (p));
    }
    set (p, "hpfTight", 1.0f);
    set (p, "lpfResonance", 30.0f);
    set (p, "hpfResonance", 70.0f);
    // Let the audio thread take them: a block that starts after this point reads them.
    const int target = blocks.load() + 2;
    // The wait gives up after about 10000 one-millisecond sleeps, so a stalled audio thread cannot
    // hang the test.
    for (int waited = 0; blocks.load() < target && waited < 10000; ++waited)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    running = false;
    // Joining before the final read means the settings and coefficients compared below are no
    // longer being changed.
    audio.join();

    o.updateFromSettings (currentEqCurveSettings (p));
    expectMatches (o, o.getLpfDb(), *p.engine.filters.lowPassFilters[0].coefficients, 48000.0);
    // The high-pass is checked at the engine's reported oversampled rate rather than a computed
    // multiple.
    expectMatches (o, o.getHpfDb(), *p.engine.filters.highPassFiltersOversampled[0].coefficients, p.engine.getOversampledRate());
    p.releaseResources();
}
