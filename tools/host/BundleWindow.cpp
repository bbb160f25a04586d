#include "BundleWindow.h"

// The views are named on every platform; the window itself needs an X server.
const juce::StringArray& windowViews()
{
    static const juce::StringArray views { "settings", "bounce", "presets", "about", "row2", "size150", "help" };
    return views;
}

#if JUCE_LINUX
#include "DemoSignal.h"
#include "PluginSession.h"
#include "XScreen.h"
#include "editor/VeldmereEditor.h"

#include <iostream>
#include <set>

namespace juce
{
// JUCE's own message pump step (Linux); it also serves the plug-in's X connection, which a
// hosted editor registers with the host's run loop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
const juce::Point<int> windowPosition { 40, 40 };

// The host's top-level window: the hosted editor fills it, and it follows the editor's resize requests.
class HostWindow : public juce::Component
{
public:
    explicit HostWindow (juce::AudioProcessorEditor* hosted) : editor (hosted)
    {
        setOpaque (true);
        addAndMakeVisible (*editor);
        setBounds (editor->getBounds().withPosition (windowPosition));
        addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        setVisible (true);
    }

    ~HostWindow() override
    {
        editor.reset();
        removeFromDesktop();
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == editor.get())
            setSize (child->getWidth(), child->getHeight());
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

private:
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// Plays the demo signal through the plug-in at the pace of the clock while the window is up, so
// its meters move as in a playing host.
class DemoPlayer
{
public:
    DemoPlayer (juce::AudioPluginInstance& p, double rate, int blockSize)
        : plugin (p), signal (makeDemoSignal (rate)), block (blockSize), samplesPerMs (rate / 1000.0),
          buffer (std::max (2, p.getTotalNumOutputChannels()), blockSize)
    {
    }

    void keepUp()
    {
        const double due = (juce::Time::getMillisecondCounterHiRes() - started) * samplesPerMs;
        while (played + block <= due)
        {
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (c, i, signal.getSample (c % signal.getNumChannels(), (int) ((played + i) % signal.getNumSamples())));
            plugin.processBlock (buffer, midi);
            played += block;
        }
    }

private:
    juce::AudioPluginInstance& plugin;
    juce::AudioBuffer<float> signal;
    int block;
    double samplesPerMs;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    double started = juce::Time::getMillisecondCounterHiRes();
    juce::int64 played = 0;
};

// The plug-in's editor built in-process at the same size, only to know where its controls and
// panels lie; the clicks themselves go to the bundle's window through the X server.
struct LayoutGuide
{
    LayoutGuide()
    {
        processor.settings.useOpenGL = false;
        editor.reset (dynamic_cast<VeldmereEditor*> (processor.createEditorIfNeeded()));
        if (editor == nullptr)
            throw HostError ("no editor to take the layout from");
        editor->setVisible (true);
    }

    ~LayoutGuide()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    juce::Rectangle<int> boundsOf (const juce::Component& c) const { return editor->getLocalArea (c.getParentComponent(), c.getBounds()); }
    juce::Point<int> centreOf (const juce::Component& c) const { return boundsOf (c).getCentre(); }

    // The middle of the panel row with this text.
    juce::Point<int> rowCentre (const OptionsPanel& panel, const juce::String& text) const
    {
        const auto& items = panel.getItems();
        int index = -1;
        for (int i = 0; i < (int) items.size(); ++i)
            if (items[(size_t) i].text == text)
                index = i;
        int top = -1, bottom = -1;
        for (int y = 0; y < panel.getHeight() && index >= 0; ++y)
            if (panel.getItemIndexAt ((float) y) == index)
            {
                top = top < 0 ? y : top;
                bottom = y;
            }
        if (top < 0)
            throw HostError ("no row \"" + text.toStdString() + "\" shown in the panel");
        return editor->getLocalPoint (&panel, juce::Point<int> (panel.getWidth() / 2, (top + bottom) / 2));
    }

    VeldmereProcessor processor { juce::String() };
    std::unique_ptr<VeldmereEditor> editor;
};

// Opens the view with clicks at the places the guide names; returns the area (editor pixels)
// where the view should now differ from the plain window, or an empty one when only the X server
// knows it (windows of their own).
juce::Rectangle<int> openView (const juce::String& view, XScreen& screen, LayoutGuide& guide, juce::Point<int> origin)
{
    auto& e = *guide.editor;
    const auto click = [&] (juce::Point<int> p) { screen.click (origin + p); };
    const auto openSettings = [&]
    {
        click (guide.centreOf (e.settingsButton));
        e.toggleSettingsPanel();
    };
    const auto openSection = [&] (OptionsPanel& panel, const juce::String& header) -> OptionsPanel&
    {
        click (guide.rowCentre (panel, header));
        const auto& items = panel.getItems();
        for (int i = 0; i < (int) items.size(); ++i)
            if (items[(size_t) i].text == header)
                panel.openSubPanel (i);
        if (panel.getSubPanel() == nullptr)
            throw HostError ("no section \"" + header.toStdString() + "\"");
        return *panel.getSubPanel();
    };

    if (view == "settings")
    {
        openSettings();
        return guide.boundsOf (e.settingsPanel);
    }
    if (view == "bounce")
    {
        openSettings();
        return guide.boundsOf (openSection (e.settingsPanel, "Bounce Quality"));
    }
    if (view == "presets")
    {
        click (guide.centreOf (e.presetBox));
        e.togglePresetPanel();
        return guide.boundsOf (openSection (e.presetPanel, "Vocal"));
    }
    if (view == "about")
    {
        openSettings();
        click (guide.rowCentre (e.settingsPanel, "About"));
        return {};
    }
    if (view == "row2")
    {
        click (guide.centreOf (e.row2Button));
        screen.wait (1500);
        return {}; // the rows the window grew by
    }
    if (view == "size150")
    {
        openSettings();
        auto& sizes = openSection (e.settingsPanel, "Window Size");
        click (guide.rowCentre (sizes, "150%"));
        screen.wait (1000);
        return {};
    }
    if (view == "help")
    {
        click (guide.centreOf (e.helpButton));
        screen.moveMouse (origin + guide.centreOf (e.tubeDriveKnob));
        screen.wait (2500);
        // Where the bubble sits with the mouse resting on that knob.
        e.helpMode = true;
        e.readoutKnob = &e.tubeDriveKnob;
        for (int tick = 0; tick < 45; ++tick)
            dynamic_cast<juce::Timer&> (e).timerCallback();
        return e.helpBubbleLabel.isVisible() ? guide.boundsOf (e.helpBubbleLabel) : juce::Rectangle<int>();
    }
    throw HostError ("unknown view: " + view.toStdString());
}

// Waits (at most a few seconds) for what the window shows to satisfy done.
template <typename Done>
void waitUntil (XScreen& screen, Done done)
{
    for (int attempt = 0; attempt < 20 && ! done(); ++attempt)
        screen.wait (250);
}

// Drawn at all: more than a handful of colours.
bool hasContent (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight() && colours.size() < 100; y += 4)
        for (int x = 0; x < image.getWidth(); x += 4)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return colours.size() >= 100;
}

// Something was drawn over a tenth of the area since the earlier picture.
bool differsIn (const juce::Image& earlier, const juce::Image& now, juce::Rectangle<int> area)
{
    area = area.getIntersection (earlier.getBounds()).getIntersection (now.getBounds());
    int changed = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            changed += earlier.getPixelAt (x, y) != now.getPixelAt (x, y) ? 1 : 0;
    return changed * 10 > area.getWidth() * area.getHeight();
}

void writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, stream))
        throw HostError ("cannot write image: " + file.getFullPathName().toStdString());
}

void printRectangle (const char* label, juce::Rectangle<int> r)
{
    std::cout << label << "\t" << r.getX() << " " << r.getY() << " " << r.getWidth() << " " << r.getHeight() << "\n";
}
} // namespace

int runWindow (const HostOptions& options)
{
    XScreen screen;
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        throw HostError ("JUCE finds no display on the X server");

    PluginSession session (options.bundle, options.rate, options.block);
    auto& plugin = session.plugin();
    session.prepare (false, false);
    DemoPlayer player (plugin, options.rate, options.block);
    screen.wait = [&player] (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
        {
            player.keepUp();
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
        }
    };

    auto* editor = plugin.createEditorIfNeeded();
    if (editor == nullptr)
        throw HostError ("the plug-in opened no editor");
    auto window = std::make_unique<HostWindow> (editor);
    // The first paints, and an OpenGL view being set up, take longer on a busy machine.
    screen.wait (1500);
    waitUntil (screen, [&] { return hasContent (screen.grab (window->getScreenBounds())); });

    LayoutGuide guide;
    if (guide.editor->getLocalBounds() != window->getLocalBounds())
        throw HostError ("the plug-in's window is " + window->getBounds().toString().toStdString() + ", not the size of its layout at "
                         + guide.editor->getLocalBounds().toString().toStdString() + ": its saved window size differs");
    const auto before = screen.shownWindows();
    const auto openedSize = window->getLocalBounds();
    const auto plainPicture = screen.grab (window->getScreenBounds());
    auto changed = options.show.isEmpty() ? juce::Rectangle<int>() : openView (options.show, screen, guide, window->getScreenPosition());
    screen.wait (500);
    if (! changed.isEmpty())
        waitUntil (screen, [&] { return differsIn (plainPicture, screen.grab (window->getScreenBounds()), changed); });
    // A view that resized the window: the rows it grew by, or all of it.
    if (changed.isEmpty() && window->getLocalBounds() != openedSize)
        changed = window->getWidth() == openedSize.getWidth() ? window->getLocalBounds().withTop (openedSize.getBottom())
                                                              : window->getLocalBounds();

    // The window, and any window that opened over or beside it (a dialog, a menu).
    auto windowArea = window->getScreenBounds();
    auto area = windowArea;
    for (const auto& shown : screen.shownWindows())
        if (! before.contains (shown))
        {
            area = area.getUnion (shown);
            if (changed.isEmpty())
                changed = shown - windowArea.getPosition();
        }
    const auto image = screen.grab (area);
    writePng (image, options.output);

    window.reset();
    plugin.releaseResources();

    std::cout << "size\t" << image.getWidth() << " x " << image.getHeight() << "\n";
    printRectangle ("window", windowArea - area.getPosition());
    if (! changed.isEmpty())
        printRectangle ("changed", changed + (windowArea.getPosition() - area.getPosition()));
    std::cout << "wrote\t" << options.output.getFullPathName() << "\n";
    return 0;
}
#else
int runWindow (const HostOptions&)
{
    throw HostError ("window needs an X server: it is built on Linux only");
}
#endif
