/*
 * Renders the plug-in's editor to a PNG entirely in this process. runSnapshot restores any saved
 * state, applies scale, row 2 and --set values, prepares the processor, opens the editor and may
 * put it in help mode over one control. It then alternates processing one timer period of demo
 * audio with one direct editor timer callback before cropping and snapshotting, so meters have had
 * signal. The editor is handed back to the processor before deletion, and the image is written
 * only after editor and processor are released.
 */
#include "EditorSnapshot.h"

#include "DemoSignal.h"
#include "StateFiles.h"
#include "editor/VeldmereEditor.h"
#include "editor/overlays/HelpTexts.h"

#include <iostream>

namespace
{
// 45 ticks of 33 ms: about 1.5 s of simulated running.
constexpr int timerTicks = 45;
constexpr double tickSeconds = 0.033;

void applySets (VeldmereProcessor& processor, const HostOptions& options)
{
    // Values are in plain units and applied in order; a bad entry throws after the earlier ones
    // were already set.
    for (const auto& [id, value] : options.sets)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (processor.getValueTreeState().getParameter (id));
        if (parameter == nullptr)
            throw HostError ("unknown parameter: " + id.toStdString());
        const auto& range = parameter->getNormalisableRange();
        if (! std::isfinite (value) || value < range.start || value > range.end)
            throw HostError ("value " + juce::String (value).toStdString() + " is outside the range of " + id.toStdString());
        // For a linear range from -24 to 24, a value of 6 becomes 0.625.
        parameter->setValueNotifyingHost (range.convertTo0to1 (value));
    }
}

// One timer period of the demo signal, taken in turn from a looping position.
void processOneTick (VeldmereProcessor& processor, const juce::AudioBuffer<float>& signal, int& position, int block)
{
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    // Whole blocks are processed until the tick is covered: at 48 kHz a tick is 1584 samples, so
    // with block 512 four blocks (2048 samples) run.
    const int samples = (int) (processor.getSampleRate() * tickSeconds);
    for (int done = 0; done < samples; done += block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, signal.getSample (c % signal.getNumChannels(), (position + i) % signal.getNumSamples()));
        position = (position + block) % signal.getNumSamples();
        processor.processBlock (buffer, midi);
    }
}

juce::String helpTextFor (const juce::String& id)
{
    const auto table = helpTextTable();
    const auto entry = table.find (id);
    // An unknown ID throws before any processor is built.
    if (entry == table.end())
        throw HostError ("no help text with ID " + id.toStdString());
    return entry->second;
}

// --help: help mode on and the mouse resting on the control that shows this text.
void restOnHelpTarget (VeldmereEditor& editor, const juce::String& helpText)
{
    editor.helpMode = true;
    // A knob match takes priority; a component becomes the target only when no knob showed the
    // text, and with no match help mode is on with no target.
    for (const auto& [knob, text] : editor.knobHelpTexts)
        if (text == helpText)
            editor.readoutKnob = knob;
    for (const auto& [component, text] : editor.componentHelpTexts)
        if (text == helpText && editor.readoutKnob == nullptr)
            editor.helpTarget = component;
}

juce::Rectangle<int> snapshotArea (VeldmereEditor& editor, const juce::String& crop)
{
    if (crop == "eqResponse")
        return editor.eqResponseOverlay.getBounds();
    if (crop == "clipCharOverlay")
        return editor.clipCharOverlay.getBounds();
    // A hidden bubble gives an empty area, which later turns into the "nothing to picture" error.
    if (crop == "helpBubble")
        return editor.helpBubbleLabel.isVisible() ? editor.helpBubbleLabel.getBounds() : juce::Rectangle<int>();
    return editor.getLocalBounds();
}

void writePng (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream on an existing file writes after its old content, so the old file goes
    // first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        throw HostError ("cannot write image: " + file.getFullPathName().toStdString());
}
} // namespace

int runSnapshot (const HostOptions& options)
{
    const auto helpText = options.help.isNotEmpty() ? helpTextFor (options.help) : juce::String();
    // No update request from a tool run.
    VeldmereProcessor processor { juce::String() };
    // A default File means --state-in was not given.
    if (options.stateIn != juce::File())
    {
        const auto blob = pluginStateBlob (readStateFile (options.stateIn));
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }
    // Set before the editor exists so it is built at this scale and row 2 state.
    processor.settings.editorScale = options.scale;
    processor.settings.row2Expanded = options.row2;
    applySets (processor, options);
    // The rate must be set before processing, because processOneTick sizes its ticks from
    // getSampleRate().
    processor.setRateAndBufferSizeDetails (options.rate, options.block);
    processor.prepareToPlay (options.rate, options.block);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    // A reference cast throws std::bad_cast if the editor is of another type.
    auto& veldmereEditor = dynamic_cast<VeldmereEditor&> (*editor);
    if (helpText.isNotEmpty())
        restOnHelpTarget (veldmereEditor, helpText);
    const auto signal = makeDemoSignal (options.rate);
    // Start in the busy part of the demo material, so the meters show a signal.
    int position = (int) (options.rate * 0.5);
    for (int tick = 0; tick < timerTicks; ++tick)
    {
        processOneTick (processor, signal, position, options.block);
        // The editor's timer is called directly, once per tick, as no message loop runs here.
        dynamic_cast<juce::Timer&> (*editor).timerCallback();
    }
    const auto area = snapshotArea (veldmereEditor, options.crop);
    const auto image = area.isEmpty() ? juce::Image() : editor->createComponentSnapshot (area, true, 1.0f);
    // The processor is told first so it drops its pointer to the editor before the editor is
    // deleted.
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    processor.releaseResources();

    // Checked only after editor and processor are released, so a failed crop leaves nothing open.
    if (! image.isValid())
        throw HostError ("nothing to picture: " + options.crop.toStdString() + " is not shown");
    writePng (image, options.output);
    std::cout << "size\t" << image.getWidth() << " x " << image.getHeight() << "\n";
    std::cout << "wrote\t" << options.output.getFullPathName() << "\n";
    return 0;
}
