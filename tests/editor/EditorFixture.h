#pragma once

#include "editor/LinkOpener.h"
#include "editor/VeldmereEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace juce
{
// JUCE's own message pump step (Linux). Unlike runDispatchLoop, it can be used again after a stop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Handles what is posted to the message thread for about this long, or until done() holds.
template <typename Done>
void pumpMessagesUntil (Done done, int milliseconds = 500)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (! done() && juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// A processor with no update check and an editor on it, closed before the processor goes.
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture() : processor (std::make_unique<VeldmereProcessor> (juce::String())) {}
    ~EditorFixture() override { editor.reset(); }

    VeldmereEditor& open()
    {
        editor = std::make_unique<VeldmereEditor> (*processor);
        return *editor;
    }

    void setParameter (const char* id, float plainValue)
    {
        auto* parameter = processor->getValueTreeState().getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    float parameter (const char* id) { return processor->getValueTreeState().getRawParameterValue (id)->load(); }

    void ticks (int count)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    // An event as the editor's listener receives it from component (modifiers: buttons and keys).
    static juce::MouseEvent mouse (juce::Component& component, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                   int clicks = 1, juce::Point<float> position = { 2.0f, 2.0f })
    {
        auto* source = juce::Desktop::getInstance().getMouseSource (0);
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (*source, position, mods, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component,
                                 &component, now, position, now, clicks, false);
    }

    std::unique_ptr<VeldmereProcessor> processor;
    std::unique_ptr<VeldmereEditor> editor;
};

// Records the areas a component asks to have repainted. The framework passes every repaint
// through a component's cached image before the parent sees it; returning true lets it go on.
class RepaintSpy : public juce::CachedComponentImage
{
public:
    explicit RepaintSpy (std::vector<juce::Rectangle<int>>& areasToFill) : areas (areasToFill) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back ({ 0, 0, 1 << 20, 1 << 20 });
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return true;
    }
    void releaseResources() override {}

private:
    std::vector<juce::Rectangle<int>>& areas;
};

// The maker's site for the length of a test, whatever the build configured (empty by default).
struct ScopedMakerSite
{
    explicit ScopedMakerSite (juce::String site) : previous (LinkOpener::replaceMakerSite (std::move (site))) {}
    ~ScopedMakerSite() { LinkOpener::replaceMakerSite (previous); }
    juce::String previous;
};
