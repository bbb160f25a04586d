/*
 * Runs two three-second level measurements on the audio thread and posts their results to the
 * message thread. Compensate Gain measures the raw input and sets an input trim toward a
 * sine-equivalent reference level. The loudness match compares weighted input and output power and
 * adjusts the output trim. The sample count comes from measureInput and the countdown from
 * measureOutput, so both must see every block. States are 0 idle, 1 measuring and 2 finished; the
 * loudness state lives in the published levels, where other threads can read it.
 */
#include "LevelMatchMeasurements.h"

namespace
{
// Takes a plain-range value, converts it to 0..1 and sends it through the host-notifying setter,
// so the host records the change. An unknown id does nothing.
void setPlainValue (juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    if (auto* p = tree.getParameter (id))
        p->setValueNotifyingHost (p->convertTo0to1 (value));
}

float plainValue (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}
} // namespace

LevelMatchMeasurements::LevelMatchMeasurements (juce::AudioProcessorValueTreeState& t,
                                                const EngineSettings& s,
                                                std::shared_ptr<std::atomic<bool>> alive,
                                                PublishedLevels& l)
    : tree (t), settings (s), aliveFlag (std::move (alive)), levels (l)
{
}

void LevelMatchMeasurements::Weighting::reset()
{
    for (auto& f : shelf)
        f.reset();
    for (auto& f : highPass)
        f.reset();
}

void LevelMatchMeasurements::prepare (double rate)
{
    sampleRate = rate;
    // The weighting is a 1500 Hz high shelf (Q 0.707107, gain 10^0.2, which is +4 dB) followed by
    // a 60 Hz high-pass (Q 0.5).
    const auto shelfCoefficients = juce::dsp::IIR::Coefficients<double>::makeHighShelf (rate, 1500.0, 0.707107, std::pow (10.0, 0.2));
    const auto highPassCoefficients = juce::dsp::IIR::Coefficients<double>::makeHighPass (rate, 60.0, 0.5);
    // All four filters of both weightings share these coefficient objects. The reset clears any
    // filter memory left from the previous rate.
    for (auto* w : { &inputWeighting, &outputWeighting })
    {
        for (auto& f : w->shelf)
            f.coefficients = shelfCoefficients;
        for (auto& f : w->highPass)
            f.coefficients = highPassCoefficients;
        w->reset();
    }

    // Preparation returns both measurements to idle, abandoning any that were running or finished.
    compensateState = 0;
    compensateSamplesLeft = 0;
    compensateSum = 0.0;
    compensateBlocks = 0;
    levels.loudnessState.store (0, std::memory_order_relaxed);
    loudnessSamplesLeft = 0;
    loudnessInputSum = loudnessOutputSum = 0.0;
    loudnessSampleCount = 0;
}

void LevelMatchMeasurements::updateStates (bool loudnessMatchOn, bool compensateGainOn)
{
    const int loudnessState = levels.loudnessState.load (std::memory_order_relaxed);
    // A new loudness window holds three seconds of samples (144000 at 48 kHz) and starts with
    // empty sums and cleared filters, so no earlier audio leaks in.
    if (loudnessMatchOn && loudnessState == 0)
    {
        loudnessSamplesLeft = (int) (3.0 * sampleRate);
        loudnessInputSum = loudnessOutputSum = 0.0;
        loudnessSampleCount = 0;
        inputWeighting.reset();
        outputWeighting.reset();
        levels.loudnessState.store (1, std::memory_order_relaxed);
    }
    else if (! loudnessMatchOn && loudnessState == 2)
    {
        levels.loudnessState.store (0, std::memory_order_relaxed);
    }

    if (compensateGainOn && compensateState == 0)
    {
        compensateSamplesLeft = (int) (3.0 * sampleRate);
        compensateSum = 0.0;
        compensateBlocks = 0;
        compensateState = 1;
    }
    else if (! compensateGainOn && compensateState == 2)
    {
        compensateState = 0;
    }
}

template <typename SampleType>
double LevelMatchMeasurements::Weighting::sumOfSquares (const juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    double sum = 0.0;
    // Only the first two channels are weighted. Each has its own shelf and high-pass, so their
    // memories stay apart. The filters run in double, and the value passes through SampleType
    // between the stages.
    for (int c = 0; c < juce::jmin (numChannels, 2); ++c)
    {
        const auto* data = buffer.getReadPointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto y = (SampleType) shelf[(size_t) c].processSample ((double) data[i]);
            const auto z = (SampleType) highPass[(size_t) c].processSample ((double) y);
            sum += (double) z * (double) z;
        }
    }
    return sum;
}

template <typename SampleType>
void LevelMatchMeasurements::measureCompensate (const juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    const int n = buffer.getNumSamples();
    double blockValue = 0.0;
    // Each block contributes the mean square of its loudest channel, and every block weighs
    // equally in the average.
    for (int c = 0; c < numChannels; ++c)
    {
        double sum = 0.0;
        const auto* data = buffer.getReadPointer (c);
        for (int i = 0; i < n; ++i)
            sum += (double) data[i] * (double) data[i];
        blockValue = juce::jmax (blockValue, sum / n);
    }

    compensateSum += blockValue;
    compensateBlocks += 1;
    compensateSamplesLeft -= n;
    if (compensateSamplesLeft > 0)
        return;

    // The level of a sine whose RMS equals the measured one.
    const double rms = std::sqrt (compensateSum / juce::jmax (compensateBlocks, 1));
    // Multiplying by sqrt 2 turns the RMS into the peak of a sine, floored at -100 dB. Example: an
    // RMS of 0.0707 gives a peak of 0.1, which is -20 dB; with the -18 target the posted
    // correction is +2 dB.
    const double level = juce::Decibels::gainToDecibels<double> (rms * juce::MathConstants<double>::sqrt2, -100.0);
    const float target = settings.refLevel.load() == 1 ? -18.0f : -20.0f;
    post (&applyCompensateGainResult, target - (float) level);
    compensateState = 2;
}

template <typename SampleType>
void LevelMatchMeasurements::measureInput (const juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    if (compensateState == 1)
        measureCompensate (buffer, numChannels);

    if (levels.loudnessState.load (std::memory_order_relaxed) == 1)
    {
        loudnessInputSum += inputWeighting.sumOfSquares (buffer, numChannels);
        loudnessSampleCount += buffer.getNumSamples() * numChannels;
    }
}

template <typename SampleType>
void LevelMatchMeasurements::measureOutput (const juce::AudioBuffer<SampleType>& buffer, int numChannels)
{
    // Only the output side counts the window down, so the result comes on the output call of the
    // block that uses up the three seconds.
    if (levels.loudnessState.load (std::memory_order_relaxed) != 1)
        return;

    loudnessOutputSum += outputWeighting.sumOfSquares (buffer, numChannels);
    loudnessSamplesLeft -= buffer.getNumSamples();
    if (loudnessSamplesLeft > 0)
        return;

    if (loudnessSampleCount > 0)
    {
        const double in = loudnessInputSum / loudnessSampleCount;
        const double out = loudnessOutputSum / loudnessSampleCount;
        // Sums that overflowed give no result rather than a broken trim.
        if (in > 1.0e-20 && out > 1.0e-20 && std::isfinite (in) && std::isfinite (out))
        {
            // Ten times log10 of the power ratio is the decibel gap. Example: an input mean square
            // of 0.01 and an output of 0.001 give +10 dB, which raises the output trim by 10. The
            // step is kept within ±24 dB.
            const float delta = juce::jlimit (-24.0f, 24.0f, (float) (10.0 * std::log10 (in / out)));
            levels.loudnessDelta.store (delta, std::memory_order_relaxed);
            post (&applyLoudnessMatchResult, delta);
        }
    }
    // The state becomes finished even when nothing was posted, so a silent window ends without
    // touching the trims.
    levels.loudnessState.store (2, std::memory_order_relaxed);
}

void LevelMatchMeasurements::post (void (*apply) (juce::AudioProcessorValueTreeState&, const std::atomic<bool>&, float),
                                   float value)
{
    // The closure may run after the processor is gone: it holds the flag, not the processor.
    juce::MessageManager::callAsync ([treePtr = &tree, alive = aliveFlag, apply, value]
                                     {
                                         // The flag is read on the message thread just before use.
                                         // The closure's copy of the shared pointer keeps the flag
                                         // itself alive.
                                         if (alive->load())
                                             apply (*treePtr, *alive, value);
                                     });
}

void LevelMatchMeasurements::applyCompensateGainResult (juce::AudioProcessorValueTreeState& tree,
                                                        const std::atomic<bool>& alive, float correction)
{
    if (! alive.load())
        return;
    // The correction replaces the input trim. Switching compensateGain off lets updateStates move
    // the finished measurement back to idle. The loudness match then starts unless clipPostOutput
    // is on.
    setPlainValue (tree, "inputTrim", juce::jlimit (-24.0f, 24.0f, correction));
    setPlainValue (tree, "compensateGain", 0.0f);
    if (! (plainValue (tree, "clipPostOutput") > 0.5f))
        setPlainValue (tree, "loudnessMatch", 1.0f);
}

void LevelMatchMeasurements::applyLoudnessMatchResult (juce::AudioProcessorValueTreeState& tree,
                                                       const std::atomic<bool>& alive, float delta)
{
    if (! alive.load())
        return;
    // The delta is added to the present output trim, so repeated matches accumulate, and the sum
    // is held within ±24 dB.
    setPlainValue (tree, "outputTrim", juce::jlimit (-24.0f, 24.0f, plainValue (tree, "outputTrim") + delta));
    setPlainValue (tree, "loudnessMatch", 0.0f);
}

// The templates are defined in this file, so their float and double forms are instantiated here.
template void LevelMatchMeasurements::measureInput<float> (const juce::AudioBuffer<float>&, int);
template void LevelMatchMeasurements::measureInput<double> (const juce::AudioBuffer<double>&, int);
template void LevelMatchMeasurements::measureOutput<float> (const juce::AudioBuffer<float>&, int);
template void LevelMatchMeasurements::measureOutput<double> (const juce::AudioBuffer<double>&, int);
