/*
 * Helpers for running the built host tool as a child process and exchanging audio with it through
 * files. runHost starts the binary with the given arguments and collects its stdout and stderr
 * together with the exit code. scratchFile places files in a host-tests folder under the test
 * environment's home directory. writeWav and readWav move AudioBuffers to and from WAV files, and
 * sineBuffer builds signals for them. A typical test writes an input, calls runHost with the file
 * paths, then reads the output back.
 */
#pragma once

#include "../TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

// Runs the built veldmere-host the way a user would, and reads what it writes.
struct HostResult
{
    // Stays -1 when the process fails to start or does not finish within the timeout, so a crash
    // or hang can be told apart from a reported error.
    int exitCode = -1;
    juce::String output; // stdout and stderr together
};

inline HostResult runHost (const juce::StringArray& arguments, int timeoutMs = 120000)
{
    juce::StringArray command { VELDMERE_HOST_BINARY };
    command.addArray (arguments);
    juce::ChildProcess process;
    HostResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    // The output is read before waiting, which drains the pipe while the child is still running.
    result.output = process.readAllProcessOutput();
    if (process.waitForProcessToFinish (timeoutMs))
    {
        // JUCE's Windows pipe reader stops when it finds the pipe empty and the child ended in
        // between, leaving the child's last output unread: read what is left.
        result.output += process.readAllProcessOutput();
        result.exitCode = (int) process.getExitCode();
    }
    return result;
}

inline juce::File scratchFile (const juce::String& name)
{
    auto dir = TestEnvironment::home().getChildFile ("host-tests");
    dir.createDirectory();
    return dir.getChildFile (name);
}

// The existing file is deleted first because a JUCE file output stream appends to a file that is
// already there.
inline void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits = 32)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    // Once created, the writer owns the stream, so the unique_ptr gives it up here to avoid
    // deleting it twice.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

struct WavContents
{
    juce::AudioBuffer<float> audio;
    double rate = 0.0;
    int bits = 0;
};

// A file that cannot be read as WAV gives an empty buffer with rate 0 and bits 0, and callers
// detect this through the sample count.
inline WavContents readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    WavContents contents;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return contents;
    contents.rate = reader->sampleRate;
    contents.bits = (int) reader->bitsPerSample;
    contents.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Reads every frame from the start into the buffer. The two trues fill both the left and right
    // slots if the file has fewer channels.
    reader->read (&contents.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return contents;
}

// Every channel gets the same phase: sample i is amplitude * sin(2π·frequency·i / rate). For
// example, 440 Hz at 44100 Hz repeats about every 100.2 samples.
inline juce::AudioBuffer<float> sineBuffer (int channels, int length, double rate, double frequency, float amplitude)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}
