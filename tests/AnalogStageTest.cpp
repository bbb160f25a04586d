/*
 * Checks the analog stage in the rig against exact or hand-derived expectations. The checks cover
 * the delay every path keeps at 1x, 2x and 4x, including across switches, and how aliasing falls
 * with oversampling and antiderivative tables. They also cover where each clipper slot sits,
 * bias-mode asymmetry, shelf response and position, which channel receives the expansion term, and
 * when hysteresis runs. Further checks cover allocation on the sample path, agreement between
 * float and double, splitting of long blocks, untouched extra channels, and what the neural path
 * sees and how its output is normalised. Most tests build a fresh rig::Stage, set atomics in p or
 * settings, run a signal through Stage::process, and compare the result.
 */
#include "AllocationCounter.h"
#include "AnalogStageRig.h"
#include "SignalMeasurement.h"

#include <gtest/gtest.h>
#include <complex>
#include <cstdio>

namespace
{
    using Channels = std::vector<std::vector<double>>;

    // Band-limited test signal below the host Nyquist frequency, at the oversampled rate.
    Channels program (double osRate, int length, double level = 0.1)
    {
        // Five tones, each at level / 5, so the peak never exceeds level. The highest tone, 15.3
        // kHz, stays below the 24 kHz host Nyquist. The right channel uses cosines at frequencies
        // scaled by 1.01, so it differs from the left.
        Channels c (2, std::vector<double> ((size_t) length, 0.0));
        const double freqs[] { 97.0, 1130.0, 4410.0, 9870.0, 15300.0 };
        for (int n = 0; n < length; ++n)
            for (size_t i = 0; i < std::size (freqs); ++i)
            {
                const auto t = (double) n / osRate;
                c[0][(size_t) n] += level / 5.0 * std::sin (2.0 * measure::pi * freqs[i] * t + (double) i);
                c[1][(size_t) n] += level / 5.0 * std::cos (2.0 * measure::pi * freqs[i] * t * 1.01 + (double) i);
            }
        return c;
    }

    // Level of out minus input delayed by `delay`, relative to the input, in dB.
    double nullDepthDb (const Channels& in, const Channels& out, int delay, size_t from)
    {
        // Sums the residual between out[n] and in[n - delay] from index `from` onward, so `from`
        // must be at least delay. The 1e-300 floor turns an exact copy into a very large negative
        // number instead of minus infinity.
        double residual = 0.0, reference = 0.0;
        for (size_t ch = 0; ch < in.size(); ++ch)
            for (size_t n = from; n < in[ch].size(); ++n)
            {
                const auto d = out[ch][n] - in[ch][n - (size_t) delay];
                residual += d * d;
                reference += in[ch][n] * in[ch][n];
            }
        return 10.0 * std::log10 (std::max (residual, 1e-300) / reference);
    }

    struct AlignmentCase
    {
        const char* name;
        float tubeAmount, transAmount;
        float standardMode, clipBypass, clipPostOutput, clipperPos;
        double requiredNullDb; // exact copies null completely; shaped paths to the correction filter's accuracy
    };

    // The section-off case is an exact copy, so it must null to -280 dB. Shaped paths only need to
    // reach the correction filter's accuracy, mostly -40 dB.
    const AlignmentCase alignmentCases[] {
        { "every section off", 0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, -280.0 },
        { "static tube", 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, -40.0 },
        { "static transformer", 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, -40.0 },
        { "static tube and transformer, half blend", 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, -40.0 },
        { "clipper before the high-pass", 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -40.0 },
        { "clipper after the high-pass", 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, -40.0 },
        { "clipper after the output gain", 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, -40.0 },
        { "neural tube and transformer", 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, -120.0 },
        { "everything static", 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, -38.0 },
    };

    // Curve sets a failed load leaves behind: no antiderivatives, or no curves at all.
    void degradeCurves (rig::Stage& s, int variant)
    {
        // Variant 0 leaves the identity curves, 1 drops the antiderivatives, and 2 clears the
        // sets. Only the tube and transformer A sets change, while transformer B keeps its
        // identity curves.
        if (variant == 1)
            s.curves.tubeCurves = s.curves.transformerCurvesA = rig::curveSet ([] (double x) { return x; }, false);
        if (variant == 2)
            s.curves.tubeCurves = s.curves.transformerCurvesA = StaticCurveSet();
    }
}

TEST (AnalogStage, EveryPathKeepsTheSameDelayAt2xAnd4x)
{
    for (int power : { 1, 2 })
        for (const auto& c : alignmentCases)
            for (int curves : { 0, 1, 2 })
        {
            rig::Stage s (power);
            degradeCurves (s, curves);
            s.p.standardMode = c.standardMode;
            s.p.clipBypass = c.clipBypass;
            s.p.clipPostOutput = c.clipPostOutput;
            s.p.clipperPos = c.clipperPos;

            // A quarter second of signal. The null is measured only after the first twentieth of a
            // second, once smoothing and filters have settled.
            const auto length = (int) s.oversampledRate() / 4;
            const auto in = program (s.oversampledRate(), length);
            auto out = in;
            s.process (out, 256 << power, c.tubeAmount, c.transAmount);

            const auto settled = (size_t) s.oversampledRate() / 20;
            EXPECT_LT (nullDepthDb (in, out, s.stageDelay(), settled), c.requiredNullDb) << c.name << " at power " << power << ", curves " << curves;
            // A null one sample later must fail. This shows the measured delay is exact and that
            // the signal is not trivially nulling.
            EXPECT_GT (nullDepthDb (in, out, s.stageDelay() + 1, settled), -30.0) << c.name << ": one sample off must not null";
        }
}

TEST (AnalogStage, SwitchingModesSectionsAndAmountsKeepsTheDelay)
{
    for (int power : { 1, 2 })
    {
        rig::Stage s (power);
        // Blocks of the prepared size, so every process call is a single block.
        const auto block = 256 << power;
        const auto in = program (s.oversampledRate(), block * 60);
        auto out = in;

        // Every few blocks something changes; the output must stay a delayed copy of the input.
        struct Step { float standardMode, clipBypass, tube, trans; };
        // steps[b / 10] changes the configuration every ten blocks, giving six configurations over
        // 60 blocks.
        const Step steps[] { { 1, 1, 1, 1 }, { 0, 1, 1, 1 }, { 1, 0, 1, 1 }, { 1, 0, 0, 1 }, { 0, 0, 0, 0 }, { 1, 1, 1, 0 } };

        // process works in place, so each block is copied out, processed and written back into
        // out.
        std::vector<std::vector<double>> chunk (2);
        for (int b = 0; b < 60; ++b)
        {
            const auto& st = steps[(size_t) (b / 10)];
            s.p.standardMode = st.standardMode;
            s.p.clipBypass = st.clipBypass;
            for (int ch = 0; ch < 2; ++ch)
                chunk[(size_t) ch].assign (out[(size_t) ch].begin() + b * block, out[(size_t) ch].begin() + (b + 1) * block);
            s.process (chunk, block, st.tube, st.trans);
            for (int ch = 0; ch < 2; ++ch)
                std::copy (chunk[(size_t) ch].begin(), chunk[(size_t) ch].end(), out[(size_t) ch].begin() + b * block);
        }

        // A switch may leave a transient of a few correction-filter lengths (the chain mutes it);
        // after that every configuration must null against the same delayed input.
        for (int b = 0; b < 60; ++b)
        {
            // The first block after each switch is skipped as the allowed transient. Otherwise the
            // window covers blocks b-1 and b, and measurement starts at block b, so block b-1
            // supplies the delayed input. For example, b = 11 measures samples 11·block up to
            // 12·block.
            if (b % 10 == 0)
                continue;
            Channels inPart (2), outPart (2);
            const auto from = (size_t) (b - 1) * (size_t) block, to = (size_t) (b + 1) * (size_t) block;
            for (int ch = 0; ch < 2; ++ch)
            {
                inPart[(size_t) ch].assign (in[(size_t) ch].begin() + (long) from, in[(size_t) ch].begin() + (long) to);
                outPart[(size_t) ch].assign (out[(size_t) ch].begin() + (long) from, out[(size_t) ch].begin() + (long) to);
            }
            EXPECT_LT (nullDepthDb (inPart, outPart, s.stageDelay(), (size_t) block), -35.0) << "power " << power << " block " << b;
        }
    }
}

TEST (AnalogStage, At1xNothingIsDelayed)
{
    for (const auto& c : alignmentCases)
    {
        rig::Stage s (0);
        s.p.standardMode = c.standardMode;
        s.p.clipBypass = c.clipBypass;
        s.p.clipPostOutput = c.clipPostOutput;
        s.p.clipperPos = c.clipperPos;
        const auto in = program (48000.0, 4800);
        auto out = in;
        s.process (out, 256, c.tubeAmount, c.transAmount);
        // At power 0 the correction design adds no delay.
        EXPECT_EQ (s.stageDelay(), 0);
        EXPECT_LT (nullDepthDb (in, out, 0, 0), -100.0) << c.name << ": identity curves and a linear clipper at 1x are exact";
    }
}

namespace
{
    struct AliasFigures
    {
        double worstDb = 0.0; // strongest aliased component, dB relative to the fundamental
        double totalDb = 0.0; // all aliased components together
    };

    // A 15 kHz sine at 48 kHz through up-sampling, the stage and down-sampling, as the chain runs it.
    // Every harmonic of 15 kHz lies above the host Nyquist frequency, so whatever appears at the
    // multiples of 3 kHz below it is aliasing.
    AliasFigures aliasing (rig::Stage& s, double amplitude, float tubeAmount)
    {
        // 1.2 seconds at 48 kHz. The first 9600 samples (0.2 s) are left for settling and only the
        // next second is analysed.
        const double host = 48000.0;
        const int block = 256, length = 48000 + 9600;
        auto signal = measure::sine (15000.0, host, length, amplitude);
        Channels io { signal, signal };

        // Two channels, factor 2^power, equiripple half-band filters, maximum quality and
        // non-integer latency, mirroring the chain's resampler.
        std::unique_ptr<juce::dsp::Oversampling<double>> os;
        if (s.power > 0)
        {
            os = std::make_unique<juce::dsp::Oversampling<double>> (2, (size_t) s.power,
                     juce::dsp::Oversampling<double>::filterHalfBandFIREquiripple, true, false);
            os->initProcessing (block);
        }

        for (int start = 0; start < length; start += block)
        {
            double* ptrs[] { io[0].data() + start, io[1].data() + start };
            juce::dsp::AudioBlock<double> hostBlock (ptrs, 2, (size_t) block);
            // At 1x there is no resampler, and the stage runs directly on the host block.
            if (os == nullptr)
            {
                s.stage->process (hostBlock, 1.0, tubeAmount, 0.0f, false, s.highPass);
                continue;
            }
            // The up-sampled block lives inside os, and processSamplesDown writes the result back
            // into hostBlock, which points into io.
            auto up = os->processSamplesUp (hostBlock);
            s.stage->process (up, 1.0, tubeAmount, 0.0f, false, s.highPass);
            os->processSamplesDown (hostBlock);
        }

        const size_t from = 9600, count = 48000;
        const auto fundamental = measure::amplitudeAt (io[0], 15000.0, host, from, count);
        AliasFigures f;
        double total = 0.0, worst = 0.0;
        // Harmonics of 15 kHz fold to these points at 48 kHz. For example, 2×15 = 30 folds to 18,
        // 3×15 = 45 to 3, 4×15 = 60 to 12, 5×15 = 75 to 21, 6×15 = 90 to 6 and 7×15 = 105 to 9
        // kHz.
        for (double a : { 3000.0, 6000.0, 9000.0, 12000.0, 18000.0, 21000.0 })
        {
            const auto level = measure::amplitudeAt (io[0], a, host, from, count);
            worst = std::max (worst, level);
            total += level * level;
        }
        f.worstDb = measure::toDb (worst / fundamental);
        // The power sum of the six alias levels, taken relative to the fundamental.
        f.totalDb = measure::toDb (std::sqrt (total) / fundamental);
        return f;
    }

    void report (const char* what, int power, const AliasFigures& f)
    {
        // Prints the negated figures, so larger numbers mean less aliasing.
        std::printf ("[aliasing] %-34s %dx: worst alias %7.1f dB, all aliases %7.1f dB below the fundamental\n",
                     what, 1 << power, -f.worstDb, -f.totalDb);
    }
}

TEST (AnalogStage, AliasingFallsWithOversamplingAndAntiderivatives)
{
    // tanh(4x) scaled so that x = 1 maps to exactly 1.
    const auto hardCurve = [] (double x) { return std::tanh (4.0 * x) / std::tanh (4.0); };
    AliasFigures curveAdaa[3], curvePlain[3], clipper[3];

    for (int power : { 0, 1, 2 })
    {
        // Three stages per power: the curve with antiderivatives, the same curve without them, and
        // a driven clipper with the tube path off.
        rig::Stage withAdaa (power), plain (power), clip (power);
        withAdaa.curves.tubeCurves = rig::curveSet (hardCurve, true);
        plain.curves.tubeCurves = rig::curveSet (hardCurve, false);
        curveAdaa[power] = aliasing (withAdaa, 0.9, 1.0f);
        curvePlain[power] = aliasing (plain, 0.9, 1.0f);

        clip.p.clipBypass = 0.0f;
        clip.p.analogClipTone = 24.0f;
        clipper[power] = aliasing (clip, 0.5, 0.0f);

        report ("static curve with antiderivatives", power, curveAdaa[power]);
        report ("static curve, midpoint lookups", power, curvePlain[power]);
        report ("clipper, +24 dB drive", power, clipper[power]);
    }

    for (int power : { 1, 2 })
    {
        // Each doubling must cut total aliasing by more than 6 dB for the antiderivative curve and
        // for the clipper. At 2x and 4x, antiderivatives must also beat plain lookups by more than
        // 3 dB.
        EXPECT_LT (curveAdaa[power].totalDb, curveAdaa[power - 1].totalDb - 6.0) << power;
        EXPECT_LT (clipper[power].totalDb, clipper[power - 1].totalDb - 6.0) << power;
        EXPECT_LT (curveAdaa[power].totalDb, curvePlain[power].totalDb - 3.0) << "antiderivatives at power " << power;
    }
    EXPECT_LT (curvePlain[2].totalDb, curvePlain[0].totalDb) << "oversampling alone helps too";
}

TEST (AnalogStage, ClipperSlotsSitWhereTheSwitchesPutThem)
{
    // At 1x with a hard knee, a 1.6 step and output gain 0.5 tell the three slots apart.
    struct SlotCase { const char* name; float postOutput, postHpf; };
    const SlotCase cases[] { { "pre-HPF", 0, 0 }, { "post-HPF", 0, 1 }, { "post-output", 1, 0 } };

    for (const auto& c : cases)
    {
        rig::Stage s (0);
        s.p.clipBypass = 0.0f;
        s.p.analogClipChar = 10.0f; // knee 1: plain hard clip
        s.p.hpfBypass = 0.0f;
        s.p.clipPostOutput = c.postOutput;
        s.p.clipperPos = c.postHpf;

        // A single channel, so only the left clip meter may move.
        Channels silence { std::vector<double> (4800, 0.0) }; // lets the clipper shape settle
        // Processed with output gain 0.5, which is what separates the post-output slot from the
        // other two.
        s.process (silence, 256, 0.0f, 0.0f, 0.5);
        Channels io { std::vector<double> (4800, 1.6) };
        s.process (io, 256, 0.0f, 0.0f, 0.5);

        // The same chain of operations written out: hard clip, high-pass, gain in the slot's order.
        juce::dsp::IIR::Filter<double> hpf;
        // Shares the rig's coefficients, so the reference high-pass matches the stage's exactly.
        hpf.coefficients = s.highPassDesign;
        const auto hard = [] (double x) { return juce::jlimit (-1.0, 1.0, x); };
        double reduction = 0.0;
        for (size_t n = 0; n < io[0].size(); ++n)
        {
            double expected, u;
            // The post-output slot runs high-pass, gain, then clip, and 1.6 × 0.5 = 0.8 is never
            // clipped. The post-HPF slot runs high-pass, clip, then gain. The pre-HPF slot runs
            // clip, high-pass, then gain, so the filter sees a step of 1.
            if (c.postOutput > 0.5f)
                expected = hard (u = hpf.processSample (1.6) * 0.5);
            else if (c.postHpf > 0.5f)
                expected = hard (u = hpf.processSample (1.6)) * 0.5;
            else
                expected = hpf.processSample (hard (u = 1.6)) * 0.5;
            // u is the clipper's input. For u = 1.6, reduction is (1.6 - 1) / 1.6 = 0.375, and the
            // meter must report the block's largest such fraction.
            reduction = std::max (reduction, (std::abs (u) - std::abs (hard (u))) / std::abs (u));
            ASSERT_NEAR (io[0][n], expected, 1e-9) << c.name << " sample " << n;
        }
        EXPECT_NEAR (s.levels.clipReduction[0].load(), reduction, 1e-6) << c.name;
        EXPECT_EQ (s.levels.clipReduction[1].load(), 0.0f) << "a mono block leaves the right meter alone";
    }
}

TEST (AnalogStage, BiasModeScalesTheNegativeHalfInsteadOfClippingItEarlier)
{
    for (bool bias : { false, true })
    {
        rig::Stage s (0);
        s.p.clipBypass = 0.0f;
        s.p.analogClipChar = 10.0f;
        s.p.clipSymmetry = 100.0f;
        // The comment's -6 dB ceiling, computed below as 10^(-6/20).
        s.p.analogClipCeil = 50.0f; // -6 dBFS
        s.settings.clipBiasMode = bias;
        s.settle();

        // Four samples straight after settling: a small and a large negative, then a small and a
        // large positive.
        Channels io { { -0.1, -3.0, 0.3, 3.0 } };
        s.process (io, 256, 0.0f, 0.0f);
        const auto ceiling = std::pow (10.0, -6.0 / 20.0);
        // At full symmetry, negatives are scaled by 1 / 1.1. With bias, -0.1 becomes about
        // -0.0909, while without bias it passes unchanged. The negative limit is ceiling / 1.1 in
        // both modes, and positives are never scaled.
        const auto asym = 1.0 + 0.1;
        EXPECT_NEAR (io[0][0], bias ? -0.1 / asym : -0.1, 1e-6) << "small negative, bias " << bias;
        EXPECT_NEAR (io[0][1], -ceiling / asym, 1e-6) << "negative limit, bias " << bias;
        EXPECT_NEAR (io[0][2], 0.3, 1e-6);
        EXPECT_NEAR (io[0][3], ceiling, 1e-6);
    }
}

TEST (AnalogStage, ShelvesWorkInBothPositionsAndThePositionMatters)
{
    // Returns the 40 Hz gain relative to the input level and the absolute 120 Hz (third harmonic)
    // level, both measured over the second half-second.
    const auto lowShelfThrough = [] (float preTrans, float transAmount, double level)
    {
        rig::Stage s (1);
        // A saturating transformer curve, so the shelf's position changes how hard it is driven.
        s.curves.transformerCurvesA = rig::curveSet ([] (double x) { return std::tanh (3.0 * x); });
        s.p.lowShelfBypass = 0.0f;
        s.p.lowShelfGain = 6.0f;
        s.p.lowShelfPreTrans = preTrans;
        const auto rate = s.oversampledRate();
        const auto sine = measure::sine (40.0, rate, (int) rate, level);
        Channels io { sine, sine };
        s.process (io, 512, 0.0f, transAmount);
        return std::pair { measure::amplitudeAt (io[0], 40.0, rate, (size_t) rate / 2, (size_t) rate / 2) / level,
                           measure::amplitudeAt (io[0], 120.0, rate, (size_t) rate / 2, (size_t) rate / 2) };
    };

    // Reference shelf gain at 40 Hz. An analog shelf prototype is evaluated at the prewarped
    // frequency ratio w for 96 kHz, the 2x rate, with A = 10^(6/40) for +6 dB.
    const auto corner = 125.8 * std::pow (2.0, -2.0);
    const auto A = std::pow (10.0, 6.0 / 40.0);
    const auto w = std::tan (measure::pi * 40.0 / 96000.0) / std::tan (measure::pi * corner / 96000.0);
    const std::complex<double> sw (0.0, w);
    const auto k = std::sqrt (A) / 0.603;
    const auto design = measure::toDb (std::abs (A * (sw * sw + k * sw + A) / (A * sw * sw + k * sw + 1.0)));

    // With the transformer off, the linear shelf response must match the design within 0.05 dB in
    // both positions.
    for (float pre : { 0.0f, 1.0f })
        EXPECT_NEAR (measure::toDb (lowShelfThrough (pre, 0.0f, 0.5).first), design, 0.05) << "position " << pre;

    // Before a saturating transformer the boost drives it harder: more third harmonic.
    const auto pre = lowShelfThrough (1.0f, 1.0f, 0.2).second;
    const auto post = lowShelfThrough (0.0f, 1.0f, 0.2).second;
    // Before the transformer, the shelf must produce at least 20 % more third harmonic than after
    // it.
    EXPECT_GT (pre, post * 1.2);
}

TEST (AnalogStage, ExpansionTermGoesToTheLeftOrToTheSide)
{
    struct ExpansionCase { const char* name; float midSide; bool stereo; double left, right; bool leftExpanded, rightExpanded; };
    const ExpansionCase cases[] {
        { "left/right: left only", 0.0f, true, 0.4, 0.4, true, false },
        { "mid/side, no side signal: nothing", 1.0f, true, 0.4, 0.4, false, false },
        { "mono with mid/side: nothing", 1.0f, false, 0.4, 0.0, false, false },
    };

    for (const auto& c : cases)
    {
        rig::Stage s (0);
        // The expected v below divides by this same normFactorR value.
        s.curves.expansionDiffCurve.normFactorR = 0.7251815795898438f;
        s.p.analogExpansion = 100.0f;
        s.p.analogExpansionMS = c.midSide;
        Channels io { std::vector<double> (1000, c.left) };
        if (c.stereo)
            io.push_back (std::vector<double> (1000, c.right));
        // Tube amount 1 engages the expansion. Blocks of 250 over 1000 samples leave the final
        // sample settled.
        s.process (io, 250, 1.0f, 0.0f);

        // Settled expansion 1: y = x + 0.047 v - 0.014 v^2 with v = x / (normFactorR x refScale).
        const auto v = 0.4 / (0.7251815795898438 * 1.2589254);
        const auto expanded = 0.4 + 0.047 * v - 0.014 * v * v;
        // Only the last sample is compared, after the expansion has reached its target.
        EXPECT_NEAR (io[0].back(), c.leftExpanded ? expanded : 0.4, 1e-6) << c.name;
        if (c.stereo)
        {
            EXPECT_NEAR (io[1].back(), c.rightExpanded ? expanded : 0.4, 1e-6) << c.name;
        }
    }

    // With a side signal the term lands on the side channel only: L + R keeps the mid.
    rig::Stage s (0);
    s.p.analogExpansion = 100.0f;
    s.p.analogExpansionMS = 1.0f;
    Channels io { std::vector<double> (1000, 0.5), std::vector<double> (1000, 0.1) };
    s.process (io, 250, 1.0f, 0.0f);
    // Mid = (0.5 + 0.1) / 2 = 0.3 and side = (0.5 - 0.1) / 2 = 0.2. The outputs are rebuilt as mid
    // ± the expanded side.
    const auto side = 0.2, v = side / 1.2589254;
    const auto sideOut = side + 0.047 * v - 0.014 * v * v;
    EXPECT_NEAR (io[0].back(), 0.3 + sideOut, 1e-6);
    EXPECT_NEAR (io[1].back(), 0.3 - sideOut, 1e-6);
}

TEST (AnalogStage, HysteresisRunsOnlyWithTheTransformerAndAWetOnlyOutput)
{
    // Measures the 20 Hz component, half the 40 Hz input frequency, over the second half-second.
    const auto subHarmonic = [] (float dryWet, bool mute, float transAmount)
    {
        rig::Stage s (1);
        s.p.hysteresisBypass = 0.0f;
        s.p.hysteresis = 10.0f;
        s.p.dryWet = dryWet;
        s.settings.muteHyst = mute;
        const auto rate = s.oversampledRate();
        const auto sine = measure::sine (40.0, rate, (int) rate, 0.5);
        Channels io { sine, sine };
        s.process (io, 512, 0.0f, transAmount);
        return measure::amplitudeAt (io[0], 20.0, rate, (size_t) rate / 2, (size_t) rate / 2);
    };

    // A subharmonic appears only at fully wet, unmuted, with the transformer engaged. Each case
    // below drops one of those conditions and must stay below 1e-5.
    EXPECT_GT (subHarmonic (100.0f, false, 1.0f), 0.01);
    EXPECT_LT (subHarmonic (99.0f, false, 1.0f), 1e-5) << "not wet-only";
    EXPECT_LT (subHarmonic (100.0f, true, 1.0f), 1e-5) << "muted";
    EXPECT_LT (subHarmonic (100.0f, false, 0.0f), 1e-5) << "transformer not engaged";
}

TEST (AnalogStage, SamplePathAllocatesOnlyWhenCoefficientsChange)
{
    rig::Stage s (2);
    s.p.clipBypass = 0.0f;
    s.p.hpfBypass = 0.0f;
    s.p.lowShelfBypass = s.p.highShelfBypass = 0.0f;
    s.p.lowShelfGain = 3.0f;
    s.p.hysteresisBypass = 0.0f;
    s.p.hysteresis = 5.0f;
    s.p.hysteresisBloom = 5.0f;
    s.p.analogExpansion = 50.0f;
    s.p.analogExpansionMS = 1.0f;
    const auto block = 256 << 2;
    auto io = program (s.oversampledRate(), block, 0.5);

    // The first block designs the shelves and the band filter, so it is left out of the counts.
    s.process (io, block, 1.0f, 1.0f); // first block designs shelves and the band filter

    // Returns the allocations made over the given number of blocks, all of the same signal and
    // settings.
    const auto allocationsOver = [&] (int blocks)
    {
        AllocationCounter::ScopedCount count;
        for (int b = 0; b < blocks; ++b)
            s.process (io, block, 1.0f, 1.0f);
        return count.allocations();
    };

    EXPECT_EQ (allocationsOver (20), 0);
    // A 0.04 dB change stays under the redesign threshold, while the jump to 4 dB exceeds it and
    // must allocate exactly once.
    s.p.lowShelfGain = 3.04f;
    EXPECT_EQ (allocationsOver (5), 0) << "below the redesign threshold";
    s.p.lowShelfGain = 4.0f;
    EXPECT_GT (allocationsOver (1), 0) << "a shelf redesign allocates its coefficients";
    EXPECT_EQ (allocationsOver (5), 0);
    // With the rig's identity models, the neural path must allocate nothing either.
    s.p.standardMode = 0.0f;
    EXPECT_EQ (allocationsOver (5), 0) << "neural paths";
}

namespace
{
    // A shaping tube curve, the clipper driven, a shelf and the hysteresis on.
    void shapeInEverySection (rig::Stage& s)
    {
        // Makes every section shape the signal, so precision and history checks are not trivially
        // exact.
        s.curves.tubeCurves = rig::curveSet ([] (double x) { return std::tanh (2.0 * x); });
        s.p.clipBypass = 0.0f;
        s.p.analogClipTone = 6.0f;
        s.p.lowShelfBypass = 0.0f;
        s.p.lowShelfGain = -4.0f;
        s.p.hysteresisBypass = 0.0f;
        s.p.hysteresis = 3.0f;
    }
}

TEST (AnalogStage, SingleAndDoublePrecisionTakeTheSameSteps)
{
    rig::Stage single (1), twin (1);
    for (auto* s : { &single, &twin })
        shapeInEverySection (*s);

    const auto in = program (single.oversampledRate(), 20000, 0.8);
    std::vector<std::vector<float>> f;
    for (const auto& c : in)
        f.emplace_back (c.begin(), c.end());
    auto d = in;
    // The same 0.7 output gain in each sample type.
    single.process (f, 512, 1.0f, 1.0f, 0.7f);
    twin.process (d, 512, 1.0f, 1.0f, 0.7);

    double worst = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t n = 0; n < d[ch].size(); ++n)
            worst = std::max (worst, std::abs ((double) f[ch][n] - d[ch][n]));
    // The largest sample difference must stay within float rounding, and the RMS check shows the
    // output is not silent.
    EXPECT_LT (worst, 5e-3) << "float rounding only";
    EXPECT_GT (measure::rms (d[0], 10000, 10000), 0.05);
}

// A chain that changes precision without a new preparation carries the correction histories
// over: the samples after the switch differ from an all-double run by float rounding only,
// where histories starting empty would drop the last 64 samples' shaped signal.
TEST (AnalogStage, SwitchingPrecisionMidStreamCarriesTheHistoriesOver)
{
    rig::Stage switched (1), twin (1);
    for (auto* s : { &switched, &twin })
        shapeInEverySection (*s);

    constexpr size_t first = 4096;
    const auto in = program (switched.oversampledRate(), 8192, 0.8);
    std::vector<std::vector<float>> head;
    Channels tail;
    for (const auto& c : in)
    {
        head.emplace_back (c.begin(), c.begin() + (long) first);
        tail.emplace_back (c.begin() + (long) first, c.end());
    }
    auto all = in;
    // The head is float and the tail double on the same stage, with no new prepare in between.
    switched.process (head, 512, 1.0f, 1.0f);
    switched.process (tail, 512, 1.0f, 1.0);
    twin.process (all, 512, 1.0f, 1.0f);

    double worst = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t n = 0; n < 256; ++n) // the first samples after the switch
            worst = std::max (worst, std::abs (tail[ch][n] - all[ch][first + n]));
    EXPECT_LT (worst, 5e-3) << "float rounding only";
    EXPECT_GT (measure::rms (all[0], first, 256), 0.05);
}

// A block longer than the prepared size runs in pieces inside the stage; the result must be
// what blocks of the prepared size give.
TEST (AnalogStage, ABlockLongerThanPreparedRunsInPiecesUnchanged)
{
    rig::Stage whole (1), pieces (1);
    for (auto* s : { &whole, &pieces })
        shapeInEverySection (*s);

    auto a = program (whole.oversampledRate(), 6000, 0.8);
    auto b = a;
    // A 2048 block exceeds the prepared 512, so the stage must split it internally.
    whole.process (a, 2048, 1.0f, 1.0f); // four times the prepared 512
    pieces.process (b, 512, 1.0f, 1.0f);

    // Bit-exact equality with the stage fed 512-sample blocks.
    EXPECT_EQ (a, b);
    EXPECT_GT (measure::rms (a[0], 3000, 3000), 0.05);
}

TEST (AnalogStage, ChannelsBeyondTheSecondStayUntouched)
{
    rig::Stage s (1);
    s.p.clipBypass = 0.0f;
    s.p.analogClipTone = 24.0f;
    auto io = program (s.oversampledRate(), 4096, 0.5);
    // A third channel copies the left. The rig passes it to the stage, which is prepared for two
    // channels.
    io.push_back (io[0]);
    const auto third = io[2];
    s.process (io, 512, 1.0f, 1.0f);
    EXPECT_EQ (io[2], third);
    // The right meter shows more than 50 % reduction, proving the first two channels were clipped
    // while the third stayed untouched.
    EXPECT_GT (s.levels.clipReduction[1].load(), 0.5f);
}

namespace
{
    // Network models that pass the sample through and keep what the tube network was given.
    struct RecordingNetworks : rig::IdentityModels
    {
        // Only the latest block per channel is kept, since each call overwrites it.
        std::vector<float> seen[2];

        Choice chooseModels (int mode, bool, bool, int, bool tubeEngaged, bool transEngaged) noexcept override
        {
            // staticMode is always false, so the neural path runs. The engagement flags pass
            // through in the last two fields.
            return { mode, false, tubeEngaged, transEngaged };
        }

        void runTubeNetwork (const float* const* channels, int numChannels, int numSamples, float, float) noexcept override
        {
            for (int ch = 0; ch < numChannels; ++ch)
                seen[ch].assign (channels[ch], channels[ch] + numSamples);
        }
    };
}

TEST (AnalogStage, ATubeNetworkSeesTheWholeBlockInMidSide)
{
    // Prepared for 1000-sample blocks, so each 1000-sample process call reaches the network as one
    // block.
    rig::Stage s (0, 48000.0, 1000);
    RecordingNetworks networks;
    s.stage->setNeuralModels (&networks);
    s.p.standardMode = 0.0f;
    s.p.analogExpansion = 100.0f;
    s.p.analogExpansionMS = 1.0f;

    Channels io { std::vector<double> (2000, 0.5), std::vector<double> (2000, 0.1) };
    // seen holds the second block, which is fully mid/side. Its mid is (0.5 + 0.1) / 2 = 0.3 and
    // its side is 0.2.
    s.process (io, 1000, 1.0f, 0.0f); // the first block starts with the expansion at rest: left/right

    EXPECT_NEAR (networks.seen[0].front(), 0.3f, 1e-6f) << "mid";
    EXPECT_NEAR (networks.seen[1].back(), 0.2f, 1e-6f) << "side";
    const auto side = 0.2, v = side; // the identity model's normalised input is the sample itself
    const auto sideOut = side + 0.047 * v - 0.014 * v * v;
    EXPECT_NEAR (io[0].back(), 0.3 + sideOut, 1e-6);
    EXPECT_NEAR (io[1].back(), 0.3 - sideOut, 1e-6);
}

TEST (AnalogStage, NeuralTransformerOutputIsNormalisedByTheCurvesSmallSignalGain)
{
    for (float standardMode : { 0.0f, 1.0f })
    {
        rig::Stage s (0);
        // A curve of 2x, whose small-signal gain is 2.
        s.curves.transformerCurvesA = rig::curveSet ([] (double x) { return 2.0 * x; });
        // The gain table must be rebuilt after the curve is replaced. The neural path's
        // normalisation reads it.
        buildCurveGainTable (s.curves.transformerCurvesA, s.curves.transformerGainTableA);
        s.p.standardMode = standardMode;
        s.settle();

        Channels io { std::vector<double> (1000, 0.1) };
        s.process (io, 100, 0.0f, 1.0f); // the amount ramps in over 5 ms
        // Standard mode applies the curve, giving 0.1 → 0.2. The neural path's identity model
        // passes 0.1, which is then divided by the gain of 2 to give 0.05.
        EXPECT_NEAR (io[0].back(), standardMode > 0.5f ? 0.2 : 0.05, 1e-6) << "standard mode " << standardMode;
    }
}
