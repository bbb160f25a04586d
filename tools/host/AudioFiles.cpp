/*
 * Reads mono or stereo audio files into float buffers, writes float buffers out as WAV and
 * measures peak and RMS level in decibels. Every failure becomes a HostError with a one-line
 * reason. The functions share no state; LoadedAudio carries the source's rate and bit depth, which
 * writeWavFile takes as plain arguments.
 */
#include "AudioFiles.h"

LoadedAudio readAudioFile (const juce::File& file)
{
    if (! file.existsAsFile())
        throw HostError ("input file not found: " + file.getFullPathName().toStdString());

    // A fresh manager per call, so nothing is kept between reads; the reader it returns is owned
    // by the unique_ptr and freed on every throw below.
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        throw HostError ("not a readable audio file: " + file.getFullPathName().toStdString());
    if (reader->numChannels < 1 || reader->numChannels > 2)
        throw HostError ("only mono or stereo files are supported, this one has " + std::to_string (reader->numChannels) + " channels");
    // Bounds the length well inside int range, so the (int) casts in setSize and read below cannot
    // wrap.
    if (reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max() / 2)
        throw HostError ("input file is too long");

    LoadedAudio audio;
    audio.sampleRate = reader->sampleRate;
    audio.bitsPerSample = (int) reader->bitsPerSample;
    audio.samples.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // The buffer has exactly the file's channel count; both channel flags are on so a stereo file
    // fills both channels.
    if (! reader->read (&audio.samples, 0, (int) reader->lengthInSamples, 0, true, true))
        throw HostError ("could not read the samples of " + file.getFullPathName().toStdString());
    return audio;
}

void writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bitsPerSample)
{
    // A FileOutputStream opened on an existing file writes after its old content, so the old file
    // goes first.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream (file.createOutputStream());
    if (stream == nullptr)
        throw HostError ("cannot write " + file.getFullPathName().toStdString());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) samples.getNumChannels(), bitsPerSample, {}, 0));
    if (writer == nullptr)
        throw HostError ("cannot write a WAV file with these properties");
    stream.release(); // the writer owns the stream now
    if (! writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples()))
        throw HostError ("writing " + file.getFullPathName().toStdString() + " failed");
}

Levels measureLevels (const juce::AudioBuffer<float>& samples)
{
    float peak = 0.0f;
    double sumSquares = 0.0;
    for (int c = 0; c < samples.getNumChannels(); ++c)
    {
        // Peak is the largest absolute sample over all channels.
        peak = std::max (peak, samples.getMagnitude (c, 0, samples.getNumSamples()));
        for (int i = 0; i < samples.getNumSamples(); ++i)
            sumSquares += (double) samples.getSample (c, i) * samples.getSample (c, i);
    }
    // RMS is taken over every sample of every channel together; the max with 1 keeps an empty
    // buffer from dividing by zero, giving RMS 0.
    const double count = std::max (1, samples.getNumChannels() * samples.getNumSamples());
    // Silence reports the -200 dB floor rather than minus infinity; a peak of 0.5 gives about
    // -6.02 dB.
    return { juce::Decibels::gainToDecibels (peak, -200.0f),
             juce::Decibels::gainToDecibels ((float) std::sqrt (sumSquares / count), -200.0f) };
}
