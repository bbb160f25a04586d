#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// These tests open real windows: they run under Xvfb (ctest label "xserver"). Where no X server
// is reachable (a plain ctest run, an IDE) they skip; VELDMERE_REQUIRE_X_SERVER=1, set by
// scripts/test, turns that skip into a failure, so the full run cannot pass without them.
namespace XServerTestSupport
{
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

inline bool displayRequired()
{
    const char* required = std::getenv ("VELDMERE_REQUIRE_X_SERVER");
    return required != nullptr && std::string (required) == "1";
}

inline std::string missingDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return std::string ("no X server reachable (DISPLAY=") + (display != nullptr ? display : "unset")
         + "): run under Xvfb, as scripts/test does";
}

// A top-level window standing in for the editor.
struct EditorWindow : juce::Component
{
    EditorWindow()
    {
        setOpaque (true);
        setBounds (100, 100, 1078, 590);
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
    }
    ~EditorWindow() override { removeFromDesktop(); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};
} // namespace XServerTestSupport

#define REQUIRE_X_SERVER()                                              \
    do                                                                  \
    {                                                                   \
        if (! XServerTestSupport::hasDisplay())                         \
        {                                                               \
            if (XServerTestSupport::displayRequired())                  \
                FAIL() << XServerTestSupport::missingDisplay();         \
            GTEST_SKIP() << XServerTestSupport::missingDisplay();       \
        }                                                               \
    } while (false)
