// veldmere-host: a headless stand-in for a DAW that loads the built VST3 bundle.
#include "AudioFiles.h"
#include "DemoSignal.h"
#include "HostOptions.h"
#include "PluginSession.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <iostream>

namespace
{
// The bundle built beside the tool: <bundle>/Contents/<arch>/<binary>.
juce::File defaultBundle()
{
    return juce::File (VELDMERE_BUNDLE_BINARY_DIR).getParentDirectory().getParentDirectory();
}

void applySets (PluginSession& session, const HostOptions& options)
{
    for (const auto& [id, value] : options.sets)
        session.setParameter (id, value);
}

int runInfo (const HostOptions& options)
{
    PluginSession session (options.bundle, options.rate, options.block);
    auto& plugin = session.plugin();
    applySets (session, options);
    // A hosted VST3 can only be asked about layouts while it is inactive.
    const auto layouts = session.acceptedLayouts();
    session.prepare (false, false);

    std::cout << "name\t" << plugin.getName() << "\n";
    std::cout << "layouts\t" << layouts.joinIntoString (", ") << "\n";
    std::cout << "latency\t" << plugin.getLatencySamples() << "\n";
    std::cout << "tail\t" << plugin.getTailLengthSeconds() << "\n";
    std::cout << "parameters\t" << plugin.getParameters().size() << "\n";
    int index = 0;
    for (auto* p : plugin.getParameters())
        std::cout << index++ << "\t" << session.stringIdOf (*p) << "\t" << p->getName (256) << "\t"
                  << p->getCurrentValueAsText() << "\n";
    plugin.releaseResources();
    return 0;
}

template <typename SampleType>
void processAll (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<SampleType> block (channels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, (SampleType) audio.getSample (c, start + i));
        plugin.processBlock (block, midi);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                audio.setSample (c, start + i, (float) block.getSample (c, i));
    }
}

void printLevels (const char* label, const Levels& levels)
{
    std::cout << label << "\tpeak " << juce::String (levels.peakDb, 2) << " dBFS\trms " << juce::String (levels.rmsDb, 2) << " dBFS\n";
}

int runRender (const HostOptions& options)
{
    LoadedAudio audio;
    if (options.demo)
        audio = { makeDemoSignal (options.rate), options.rate, 32 };
    else
        audio = readAudioFile (options.input);

    PluginSession session (options.bundle, audio.sampleRate, options.block);
    auto& plugin = session.plugin();
    const int channels = audio.samples.getNumChannels();
    if (! session.setChannelLayout (channels, channels))
        throw HostError ("the plug-in refused a " + std::to_string (channels) + "-channel layout");
    applySets (session, options);
    session.prepare (options.doublePrecision, options.offline);

    const auto input = audio.samples;
    const auto start = std::chrono::steady_clock::now();
    if (options.doublePrecision)
        processAll<double> (plugin, audio.samples, options.block);
    else
        processAll<float> (plugin, audio.samples, options.block);
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    plugin.releaseResources();

    writeWavFile (options.output, audio.samples, audio.sampleRate, audio.bitsPerSample);

    const double seconds = input.getNumSamples() / audio.sampleRate;
    std::cout << "latency\t" << plugin.getLatencySamples() << " samples\n";
    printLevels ("input", measureLevels (input));
    printLevels ("output", measureLevels (audio.samples));
    std::cout << "realtime\t" << juce::String (seconds > 0.0 ? elapsed / seconds : 0.0, 4) << "\n";
    std::cout << "wrote\t" << options.output.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        auto options = parseHostOptions (args);
        if (options.bundle == juce::File())
            options.bundle = defaultBundle();
        return options.command == "info" ? runInfo (options) : runRender (options);
    }
    catch (const HostError& e)
    {
        std::cerr << "veldmere-host: " << e.what() << "\n";
        if (args.isEmpty() || args[0] == "--help")
            std::cerr << hostUsage() << "\n";
        return 2;
    }
    catch (const std::exception& e)
    {
        std::cerr << "veldmere-host: " << e.what() << "\n";
        return 1;
    }
}
