/*
 * Builds an eight-second stereo test buffer from four two-second sections, then adds a very quiet
 * noise bed over all of it. Each add function adds into its own range beginning at start rather
 * than overwriting, so it needs the buffer cleared first and long enough for start + length. Every
 * Random is seeded, so each call with the same rate yields the same samples.
 */
#include "DemoSignal.h"

#include <cmath>

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

void addChord (juce::AudioBuffer<float>& out, double fs, int start, int length)
{
    const double notes[] = { 110.0, 164.81, 220.0, 277.18, 329.63 };
    for (int i = 0; i < length; ++i)
    {
        const double t = i / fs;
        // Linear attack reaching 1 after 50 ms (t * 20 = 1 at t = 0.05), then exponential decay:
        // at t = 2 s the level is exp(-1.2), about 0.30.
        const double envelope = std::min (1.0, t * 20.0) * std::exp (-t * 0.6);
        double l = 0.0, r = 0.0;
        for (int n = 0; n < 5; ++n)
        {
            // Each partial is weighted by 1 / (n + 1.5), from about 0.67 for the first to 0.18 for
            // the fifth.
            l += std::sin (twoPi * notes[n] * t) / (n + 1.5);
            // The right channel is detuned by 0.1% and each partial offset by n radians, so the
            // two channels differ.
            r += std::sin (twoPi * notes[n] * 1.001 * t + n) / (n + 1.5);
        }
        out.addSample (0, start + i, (float) (0.35 * envelope * l));
        out.addSample (1, start + i, (float) (0.35 * envelope * r));
    }
}

void addSteppedTone (juce::AudioBuffer<float>& out, double fs, int start, int length)
{
    for (int i = 0; i < length; ++i)
    {
        // Splits the section into four equal quarters: with length 96000, i = 24000 gives step 1.
        const int step = (i * 4) / length; // -24, -12, -6, -1 dBFS
        const double levels[] = { 0.063, 0.251, 0.501, 0.891 };
        const float v = (float) (levels[step] * std::sin (twoPi * 1000.0 * i / fs));
        out.addSample (0, start + i, v);
        out.addSample (1, start + i, v);
    }
}

void addSweep (juce::AudioBuffer<float>& out, double fs, int start, int length)
{
    // The top is capped at 0.45 fs to stay below Nyquist: at 32 kHz it becomes 14.4 kHz instead of
    // 20 kHz.
    const double f0 = 20.0, f1 = std::min (20000.0, fs * 0.45), seconds = length / fs;
    const double k = std::log (f1 / f0);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / fs;
        // Phase is the integral of an exponentially rising frequency, so the instantaneous
        // frequency runs from f0 at t = 0 to f1 at t = seconds.
        const double phase = twoPi * f0 * seconds / k * (std::exp (t / seconds * k) - 1.0);
        const float v = (float) (0.5 * std::sin (phase));
        out.addSample (0, start + i, v);
        out.addSample (1, start + i, v);
    }
}

void addTransients (juce::AudioBuffer<float>& out, double fs, int start, int length)
{
    juce::Random random (1234);
    // A hit every 0.25 s lasting up to 0.2 s, cut short at the section's end; a two-second section
    // holds eight hits.
    const int spacing = (int) (fs * 0.25);
    for (int hit = 0; hit * spacing < length; ++hit)
    {
        const int hitLength = std::min ((int) (fs * 0.2), length - hit * spacing);
        const bool kick = hit % 2 == 0;
        for (int i = 0; i < hitLength; ++i)
        {
            const double t = i / fs;
            // Even hits are a sine whose pitch falls from 145 Hz towards 55 Hz; odd hits are
            // decaying noise, 0.7 as loud on the right.
            const double body = kick ? std::sin (twoPi * (55.0 + 90.0 * std::exp (-t * 30.0)) * t) * std::exp (-t * 12.0)
                                     : (random.nextDouble() * 2.0 - 1.0) * std::exp (-t * 35.0);
            const float v = (float) (0.8 * body);
            out.addSample (0, start + hit * spacing + i, v);
            out.addSample (1, start + hit * spacing + i, v * (kick ? 1.0f : 0.7f));
        }
    }
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal (double sampleRate)
{
    const int second = (int) sampleRate;
    juce::AudioBuffer<float> out (2, 8 * second);
    out.clear();
    addChord (out, sampleRate, 0, 2 * second);
    addSteppedTone (out, sampleRate, 2 * second, 2 * second);
    addSweep (out, sampleRate, 4 * second, 2 * second);
    addTransients (out, sampleRate, 6 * second, 2 * second);

    // Noise of at most 0.001 in amplitude, drawn separately for every sample of each channel.
    juce::Random noise (42);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            out.addSample (c, i, (noise.nextFloat() * 2.0f - 1.0f) * 0.001f);
    return out;
}
