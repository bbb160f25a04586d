// Preset files (".tspd"): the parameter tree with five settings and the mute flags, as XML in
// the user's application-data folder.
#include "StateXml.h"
#include "SettingsKeys.h"
#include "VeldmereProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Keys = SettingsKeys;

namespace
{
// A function-local static, created on first use; an empty File means no redirection.
juce::File& applicationDataFolderForTests()
{
    static juce::File folder;
    return folder;
}
} // namespace

void VeldmereProcessor::setApplicationDataFolderForTests (const juce::File& folder)
{
    applicationDataFolderForTests() = folder;
}

// Three fixed folders below the application-data folder, or below the test redirection when one is
// set; nothing is created here.
juce::File VeldmereProcessor::getPresetFolder()
{
    const auto& redirected = applicationDataFolderForTests();
    const auto applicationData = redirected != juce::File()
                                     ? redirected
                                     : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return applicationData
        .getChildFile ("Tamsel Works")
        .getChildFile ("QLX-404")
        .getChildFile ("Presets");
}

// Works on a copy of the parameter tree, so adding the five settings and the mute flags leaves the
// live state untouched.
std::unique_ptr<juce::XmlElement> VeldmereProcessor::createPresetXml()
{
    auto state = valueTreeState.copyState();
    writePresetSettings (state);
    writeMuteFlags (state);
    return state.createXml();
}

void VeldmereProcessor::showSavePresetDialog()
{
    // Shared so the async callback can still hold the XML after this function returns.
    std::shared_ptr<juce::XmlElement> xml = createPresetXml();
    if (xml == nullptr)
        return;
    // Created first so the chooser can open inside it; the result of the call is not checked.
    getPresetFolder().createDirectory();

    auto chooser = std::make_shared<juce::FileChooser> ("Save Preset", getPresetFolder(), "*.tspd", true);
    // The lambda holds the chooser itself, which keeps it alive until the dialog finishes, and the
    // alive flag, which tells the callback whether the processor still exists.
    chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, alive = aliveFlag, xml, chooser] (const juce::FileChooser& fc)
                          { onSavePresetChosen (this, alive, *xml, fc.getResult()); });
}

// The processor pointer is dereferenced only after the alive flag reports true.
void VeldmereProcessor::onSavePresetChosen (VeldmereProcessor* processor, const std::shared_ptr<std::atomic<bool>>& alive,
                                            const juce::XmlElement& xml, juce::File chosen)
{
    // An empty File means the dialog was cancelled, and nothing is written.
    if (chosen == juce::File())
        return;
    // "MyPreset" and "MyPreset.xml" both become "MyPreset.tspd".
    if (! chosen.hasFileExtension ("tspd"))
        chosen = chosen.withFileExtension (".tspd");

    // The file is written even when the processor is gone; only the notices need it alive.
    const auto result = StateXml::writeStateFile (xml, chosen);
    // Stays empty on success, so a successful save publishes an empty error and clears any earlier
    // one.
    juce::String error;
    if (result.failed())
    {
        error = "The preset could not be saved as \"" + chosen.getFullPathName() + "\": " + result.getErrorMessage()
              + ". Any file already there is unchanged.";
        showSaveFailure (error);
    }
    if (alive->load())
    {
        // Swapping a shared pointer atomically lets other threads read the error without a lock;
        // the list flag is raised after every attempt, failed ones included.
        std::atomic_exchange (&processor->presetSaveError, std::make_shared<const juce::String> (error));
        processor->presetListChanged = true;
    }
}

// A dialog only where there is a screen to show it on; a headless run keeps the message alone.
void VeldmereProcessor::showSaveFailure (const juce::String& message)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Save Preset", message);
}

void VeldmereProcessor::showLoadPresetDialog()
{
    const auto folder = getPresetFolder();
    // Falls back to the documents folder until a save has created the preset folder.
    const auto start = folder.isDirectory() ? folder : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    auto chooser = std::make_shared<juce::FileChooser> ("Load Preset", start, "*.tspd", true);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [this, alive = aliveFlag, chooser] (const juce::FileChooser& fc)
                          { onLoadPresetChosen (this, alive, fc.getResult()); });
}

void VeldmereProcessor::onLoadPresetChosen (VeldmereProcessor* processor, const std::shared_ptr<std::atomic<bool>>& alive,
                                            const juce::File& chosen)
{
    // Unlike saving, nothing happens once the processor is gone or the dialog was cancelled.
    if (! alive->load() || chosen == juce::File())
        return;
    processor->loadPresetFile (chosen);
}

// If the file is missing, oversized or not a state, this returns before anything changes.
void VeldmereProcessor::loadPresetFile (const juce::File& file)
{
    auto xml = StateXml::readStateFile (file);
    if (xml == nullptr)
        return;

    auto state = juce::ValueTree::fromXml (*xml);
    // The tree is cleaned first, so the settings, the mute flags and the parameters below are all
    // read from the cleaned tree, with the parameters replaced last.
    cleanLoadedState (state);
    readPresetSettings (state);
    readMuteFlags (state);
    replaceParameterState (state);
    // The loaded tree also becomes the state stored in the active slot.
    activeSlot() = state;
}

// A preset that lacks one of the five keeps the current value of that setting.
void VeldmereProcessor::readPresetSettings (const juce::ValueTree& tree)
{
    // Only these five settings travel with a preset; editWhileBypassed, showValues and useOpenGL
    // keep their current values on load.
    auto& s = settings;
    s.row2Expanded.exchange ((bool) tree.getProperty (Keys::row2Expanded, s.row2Expanded.load()));
    s.editorScale.exchange ((int) tree.getProperty (Keys::editorScale, s.editorScale.load()));
    s.helpMode.exchange ((bool) tree.getProperty (Keys::helpMode, s.helpMode.load()));
    s.refLevel.exchange ((int) tree.getProperty (Keys::refLevel, s.refLevel.load()));
    s.proPlusEnabled.exchange ((bool) tree.getProperty (Keys::proPlusEnabled, s.proPlusEnabled.load()));
}

// Writes the same five keys that readPresetSettings reads, so a saved preset round-trips them.
void VeldmereProcessor::writePresetSettings (juce::ValueTree& tree) const
{
    const auto& s = settings;
    tree.setProperty (Keys::row2Expanded, s.row2Expanded.load(), nullptr);
    tree.setProperty (Keys::editorScale, s.editorScale.load(), nullptr);
    tree.setProperty (Keys::helpMode, s.helpMode.load(), nullptr);
    tree.setProperty (Keys::refLevel, s.refLevel.load(), nullptr);
    tree.setProperty (Keys::proPlusEnabled, s.proPlusEnabled.load(), nullptr);
}
