#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// These tests open real windows: they run under Xvfb (ctest label "xserver").
namespace XServerTestSupport
{
inline bool hasDisplay()
{
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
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

#define REQUIRE_X_SERVER() ASSERT_TRUE (XServerTestSupport::hasDisplay()) << "needs an X server: run under Xvfb"
