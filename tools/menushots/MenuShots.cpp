// Pictures of the editor's menus and boxes for people to look at: the settings panel with a
// sub-panel open, the preset panel, the preset box's popup with Japanese preset names, the About
// box and the "Professional Mode" warning. It opens real windows, so it runs under an X server (scripts/screenshots uses Xvfb).
// HOME should point at a scratch folder: the preset files it shows are written there.
#include "editor/VeldmereEditor.h"
#include "editor/panels/FixedAlertWindow.h"

#include <iostream>

namespace juce
{
// JUCE's own message pump step (juce_linux_Messaging.cpp); not in its public headers.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void pump (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
    std::cout << "wrote\t" << file.getFullPathName() << "\n";
}

void writePresetFiles (VeldmereProcessor& processor)
{
    const auto folder = VeldmereProcessor::getPresetFolder();
    const auto xml = processor.createPresetXml();
    for (const char* name : { "温かいボーカル.tspd", "Bright Drums.tspd", "Warm.Bright.tspd", "ギター/クランチ.tspd",
                              "ギター/Clean DI.tspd", "Mix Bus/Glue.tspd" })
    {
        const auto file = folder.getChildFile (juce::String::fromUTF8 (name));
        file.getParentDirectory().createDirectory();
        xml->writeTo (file);
    }
}

juce::Image editorShot (VeldmereEditor& editor)
{
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}

int indexOf (const OptionsPanel& panel, const juce::String& text)
{
    const auto& items = panel.getItems();
    for (int i = 0; i < (int) items.size(); ++i)
        if (items[(size_t) i].text == text)
            return i;
    return -1;
}

// The editor with a box that open() brings up drawn where it sits on the screen.
template <typename Open>
juce::Image boxShot (VeldmereEditor& editor, Open open, const char* what)
{
    open();
    pump (300);
    auto* box = dynamic_cast<FixedAlertWindow*> (juce::Component::getCurrentlyModalComponent());
    if (box == nullptr)
        throw std::runtime_error (std::string (what) + " did not open");

    auto image = editorShot (editor);
    const auto boxImage = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
    juce::Graphics g (image);
    g.drawImageAt (boxImage, box->getScreenX() - editor.getScreenX(), box->getScreenY() - editor.getScreenY());
    box->exitModalState (0);
    pump (100);
    return image;
}

void run (const juce::File& outputFolder)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        throw std::runtime_error ("no display: run under an X server");

    VeldmereProcessor processor { juce::String() };
    // Popup menus are children of the editor only without OpenGL; snapshots then include them.
    processor.settings.useOpenGL = false;
    processor.settings.editorScale = 100;
    std::atomic_store (&processor.latestVersion, std::make_shared<const juce::String> ("1.2.0"));
    processor.updateAvailable = true;
    writePresetFiles (processor);

    std::unique_ptr<VeldmereEditor> editor (dynamic_cast<VeldmereEditor*> (processor.createEditorIfNeeded()));
    editor->addToDesktop (0);
    editor->setTopLeftPosition (40, 40);
    editor->setVisible (true);
    pump (300);
    outputFolder.createDirectory();

    editor->toggleSettingsPanel();
    editor->settingsPanel.openSubPanel (indexOf (editor->settingsPanel, "Bounce Quality"));
    pump (100);
    writePng (editorShot (*editor), outputFolder.getChildFile ("settings-panel.png"));
    editor->toggleSettingsPanel();

    editor->togglePresetPanel();
    editor->presetPanel.openSubPanel (indexOf (editor->presetPanel, juce::String::fromUTF8 ("ギター")));
    pump (100);
    writePng (editorShot (*editor), outputFolder.getChildFile ("preset-panel.png"));
    editor->togglePresetPanel();

    editor->presetBox.showPopup();
    pump (300);
    writePng (editorShot (*editor), outputFolder.getChildFile ("preset-box-popup.png"));
    editor->presetBox.hidePopup();
    pump (100);

    writePng (boxShot (*editor, [&] { editor->showAboutBox(); }, "the About box"), outputFolder.getChildFile ("about-box.png"));
    // The "Professional" segment asks first, in English and Japanese.
    writePng (boxShot (*editor, [&] { editor->modelModeSegmentClicked (2); }, "the Professional Mode warning"),
              outputFolder.getChildFile ("professional-warning.png"));

    processor.editorBeingDeleted (editor.get());
    editor.reset();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: veldmere-menu-shots OUTPUT_FOLDER\n";
        return 2;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    try
    {
        run (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    }
    catch (const std::exception& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
