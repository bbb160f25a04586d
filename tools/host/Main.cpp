// veldmere-host: a headless stand-in for a DAW that loads the built VST3 bundle.
#include "AudioFiles.h"
#include "BundleWindow.h"
#include "DemoSignal.h"
#include "EditorSnapshot.h"
#include "HostOptions.h"
#include "PluginSession.h"
#include "Soak.h"
#include "StateFiles.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cmath>
#include <iostream>

namespace juce
{
// JUCE's own message pump step (Linux): lets the plug-in's latency notification reach the host side.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The bundle built beside the tool: <bundle>/Contents/<arch>/<binary>.
juce::File defaultBundle()
{
    // The macro is fixed at build time; two parent steps climb from it to the bundle folder that
    // the PluginSession constructor takes, which also checks that it exists.
    return juce::File (VELDMERE_BUNDLE_BINARY_DIR).getParentDirectory().getParentDirectory();
}

// Handles what the plug-in posted to the message thread (a latency change, for one).
void pumpMessages()
{
    // The pump runs for a fixed 100 ms rather than until the queue is empty, so a message posted a
    // little later is still handled. When nothing is pending it sleeps 1 ms instead of spinning.
    const auto end = juce::Time::getMillisecondCounter() + 100;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// Every section that shapes the signal, switched out for --compare-dry.
const char* const processingBypasses[] { "tubeBypass", "transBypass", "clipBypass", "hysteresisBypass", "expansionBypass",
                                         "lowShelfBypass", "highShelfBypass", "lpfBypass", "hpfBypass" };

// How deep output minus the latency-aligned input lies below the input, in dB; blocks at the
// start (the first activation's mute and fade) are skipped.
// With follow = false it is the output's own level against the input (a residual, for delta).
double nullDepthDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int latency, int skip,
                    bool follow = true)
{
    // Output sample i + latency is paired with input sample i, summed over every channel, from
    // skip up to the last input sample whose aligned output exists. For example, with 1000 samples
    // and latency 64, i stops at 935.
    double difference = 0.0, reference = 0.0;
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (int i = skip; i + latency < input.getNumSamples(); ++i)
        {
            const double in = input.getSample (c, i);
            const double d = output.getSample (c, i + latency) - (follow ? in : 0.0);
            difference += d * d;
            reference += in * in;
        }
    // Zero reference energy means silent input in the compared range, or input no longer than skip
    // plus latency, so no ratio exists.
    if (reference <= 0.0)
        throw HostError ("--compare-dry needs input beyond the first five blocks and the latency");
    // The ratio is floored at 1e-20, so an exact null reads -200 dB instead of the log of zero. A
    // difference energy one hundredth of the reference gives 10·log10(0.01) = -20 dB.
    return 10.0 * std::log10 (std::max (difference / reference, 1.0e-20));
}

void applySets (PluginSession& session, const HostOptions& options)
{
    // The bypasses come first, so an explicit --set of one of these IDs still overrides it.
    if (options.compareDry)
        for (const auto* id : processingBypasses)
            session.setParameter (id, 1.0f);
    // Plain values go before normalised ones, so an ID given both ways ends with its normalised
    // value.
    for (const auto& [id, value] : options.sets)
        session.setParameter (id, value);
    for (const auto& [id, value] : options.normalisedSets)
        session.setNormalisedParameter (id, value);
}

void restoreState (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    const auto state = readStateFile (file);
    plugin.setStateInformation (state.getData(), (int) state.getSize());
}

// What a host shows after its own reads: each parameter's normalised value and the program list.
void printHostView (PluginSession& session)
{
    auto& plugin = session.plugin();
    // Each value is the 0..1 figure the host reads back, printed with nine decimals so small
    // rounding differences show.
    for (auto* p : plugin.getParameters())
        std::cout << "normalised\t" << session.stringIdOf (*p) << "\t" << juce::String ((double) p->getValue(), 9) << "\n";
    const auto programs = session.programListNames();
    std::cout << "programs\t" << programs.size() << "\n";
    for (int i = 0; i < programs.size(); ++i)
        std::cout << "program\t" << i << "\t" << programs[i] << "\n";
}

int runInfo (const HostOptions& options)
{
    PluginSession session (options.bundle, options.rate, options.block);
    auto& plugin = session.plugin();
    applySets (session, options);
    // The state is restored after applySets here, so a state file overrides --set values;
    // runRender uses the opposite order.
    if (options.stateIn != juce::File())
        restoreState (plugin, options.stateIn);
    // A hosted VST3 can only be asked about layouts while it is inactive.
    const auto layouts = session.acceptedLayouts();
    // The plug-in is prepared at single precision in realtime mode, and messages are pumped, so
    // the latency read below is the value after preparation.
    session.prepare (false, false);
    pumpMessages();

    std::cout << "name\t" << plugin.getName() << "\n";
    std::cout << "layouts\t" << layouts.joinIntoString (", ") << "\n";
    std::cout << "latency\t" << plugin.getLatencySamples() << "\n";
    std::cout << "tail\t" << plugin.getTailLengthSeconds() << "\n";
    std::cout << "parameters\t" << plugin.getParameters().size() << "\n";
    int index = 0;
    for (auto* p : plugin.getParameters())
        std::cout << index++ << "\t" << session.stringIdOf (*p) << "\t" << p->getName (256) << "\t"
                  << p->getCurrentValueAsText() << "\n";
    printHostView (session);
    plugin.releaseResources();
    return 0;
}

template <typename SampleType>
void processAll (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, int blockSize)
{
    // The block is as wide as the plug-in's wider side. The file's channels fill the first ones,
    // and any extra channels stay cleared for each block.
    const int channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<SampleType> block (channels, blockSize);
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        // With avoidReallocating set, only the last, shorter block shrinks the buffer without
        // reallocating. For example, 1000 samples at block 512 run as 512 and then 488.
        block.setSize (channels, n, false, false, true);
        block.clear();
        for (int c = 0; c < audio.getNumChannels(); ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, (SampleType) audio.getSample (c, start + i));
        // Processing is in place. The result is copied back over audio, converted to float when
        // processing ran in double.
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

// The saved state first, then the preset on top of it, so a preset keeps the state's other settings.
void applyStateAndPreset (juce::AudioPluginInstance& plugin, const HostOptions& options)
{
    if (options.stateIn != juce::File())
        restoreState (plugin, options.stateIn);
    if (options.preset != juce::File())
    {
        // The current state is read back after any restore, merged with the preset, and set again
        // as one chunk.
        const auto preset = readPresetFile (options.preset);
        juce::MemoryBlock current;
        plugin.getStateInformation (current);
        const auto state = stateWithPreset (current, *preset);
        plugin.setStateInformation (state.getData(), (int) state.getSize());
    }
}

void saveState (juce::AudioPluginInstance& plugin, const HostOptions& options)
{
    if (options.stateOut == juce::File())
        return;
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    writeStateFile (options.stateOut, state);
}

int runRender (const HostOptions& options)
{
    // Unreadable state or preset files are reported before anything is loaded or rendered.
    if (options.stateIn != juce::File())
        readStateFile (options.stateIn);
    if (options.preset != juce::File())
        readPresetFile (options.preset);

    LoadedAudio audio;
    // The third field becomes the bits per sample of the written WAV, so a demo render is written
    // at 32 bits.
    if (options.demo)
        audio = { makeDemoSignal (options.rate), options.rate, 32 };
    else
        audio = readAudioFile (options.input);

    // The session runs at the file's own rate, not --rate, so a loaded file is processed at its
    // native rate.
    PluginSession session (options.bundle, audio.sampleRate, options.block);
    auto& plugin = session.plugin();
    const int channels = audio.samples.getNumChannels();
    // The same count is used for input and output; channelSet maps 1 to mono and any other count
    // to stereo.
    if (! session.setChannelLayout (channels, channels))
        throw HostError ("the plug-in refused a " + std::to_string (channels) + "-channel layout");
    applyStateAndPreset (plugin, options);
    // The --set values come after the state and the preset here, so they win over both.
    applySets (session, options);
    session.prepare (options.doublePrecision, options.offline);
    pumpMessages();
    // Latency is read now and again after processing, because it can change while the plug-in
    // runs. Both figures are printed when they differ.
    const int preparedLatency = plugin.getLatencySamples();

    // The dry input is copied now, because processAll overwrites audio.samples.
    const auto input = audio.samples;
    const auto start = std::chrono::steady_clock::now();
    if (options.doublePrecision)
        processAll<double> (plugin, audio.samples, options.block);
    else
        processAll<float> (plugin, audio.samples, options.block);
    // Wall time for processing alone: the realtime figure is elapsed over audio length, so 0.5 s
    // for 10 s of audio prints 0.05.
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    pumpMessages();
    const int latency = plugin.getLatencySamples();
    plugin.releaseResources();
    saveState (plugin, options);

    writeWavFile (options.output, audio.samples, audio.sampleRate, audio.bitsPerSample);

    const double seconds = input.getNumSamples() / audio.sampleRate;
    std::cout << "latency\t" << latency << " samples\n";
    if (latency != preparedLatency)
        std::cout << "latency at start\t" << preparedLatency << " samples\n";
    if (options.compareDry)
    {
        // Five blocks are skipped, e.g. 2560 samples at block 512. The second call, with follow
        // false, gives the output's level against the input.
        std::cout << "null\t" << juce::String (nullDepthDb (input, audio.samples, latency, 5 * options.block), 1) << " dB\n";
        std::cout << "residual\t" << juce::String (nullDepthDb (input, audio.samples, latency, 5 * options.block, false), 1) << " dB\n";
    }
    printLevels ("input", measureLevels (input));
    printLevels ("output", measureLevels (audio.samples));
    std::cout << "realtime\t" << juce::String (seconds > 0.0 ? elapsed / seconds : 0.0, 4) << "\n";
    std::cout << "wrote\t" << options.output.getFullPathName() << "\n";
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    // This sets up JUCE's message manager for the whole run, which the plug-in hosting and
    // pumpMessages use.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        auto options = parseHostOptions (args);
        if (options.bundle == juce::File())
            options.bundle = defaultBundle();
        if (options.command == "snapshot")
            return runSnapshot (options);
        if (options.command == "window")
            return runWindow (options);
        if (options.command == "soak")
        {
            // A soak session runs at --rate because its material is generated, not read from a
            // file. runSoak prepares it after the sets are applied.
            PluginSession session (options.bundle, options.rate, options.block);
            applySets (session, options);
            return runSoak (session, options);
        }
        // Any command not matched above runs as render here.
        return options.command == "info" ? runInfo (options) : runRender (options);
    }
    catch (const HostError& e)
    {
        std::cerr << "veldmere-host: " << e.what() << "\n";
        // HostError exits with 2, and the usage text is added only when there were no arguments or
        // the first was --help.
        if (args.isEmpty() || args[0] == "--help")
            std::cerr << hostUsage() << "\n";
        return 2;
    }
    catch (const std::exception& e)
    {
        // Any other exception exits with 1 and shows no usage.
        std::cerr << "veldmere-host: " << e.what() << "\n";
        return 1;
    }
}
