#pragma once

#include "processor/VeldmereProcessor.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Shared helpers for tests that drive the processor's state, presets and links directly.
namespace ProcessorTestSupport
{
inline float value (VeldmereProcessor& p, const juce::String& id)
{
    return p.getValueTreeState().getRawParameterValue (id)->load();
}

inline void set (VeldmereProcessor& p, const juce::String& id, float plainValue)
{
    auto* parameter = p.getValueTreeState().getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline bool on (VeldmereProcessor& p, const juce::String& id) { return value (p, id) > 0.5f; }

// Everything a load may change: all parameters, the eleven settings and the six mute flags.
struct Snapshot
{
    std::vector<float> parameters;
    std::vector<int> settings;
    bool operator== (const Snapshot& o) const { return parameters == o.parameters && settings == o.settings; }
};

inline Snapshot snapshot (VeldmereProcessor& p)
{
    Snapshot s;
    for (auto* parameter : p.getParameters())
        s.parameters.push_back (parameter->getValue());
    const auto& st = p.settings;
    s.settings = { st.row2Expanded, st.editorScale, st.helpMode, st.refLevel, st.proPlusEnabled, st.editWhileBypassed,
                   st.showValues, st.bounceAutoOS, st.bounceModel, st.clipBiasMode, st.useOpenGL,
                   st.muteExpansion, st.muteLfo, st.muteHyst, st.muteBloom, st.muteClipCh, st.muteClipSym };
    return s;
}

// Every setting and mute flag away from both its construction value and its restore default.
inline void setUnusualSettings (VeldmereProcessor& p)
{
    auto& s = p.settings;
    s.row2Expanded = true;
    s.editorScale = 125;
    s.helpMode = false;
    s.refLevel = 0;
    s.proPlusEnabled = true;
    s.editWhileBypassed = true;
    s.showValues = true;
    s.bounceAutoOS = true;
    s.bounceModel = 4;
    s.clipBiasMode = true;
    s.useOpenGL = false;
    for (auto* flag : { &s.muteExpansion, &s.muteLfo, &s.muteHyst, &s.muteBloom, &s.muteClipCh, &s.muteClipSym })
        *flag = true;
}

// Moves every parameter to a value other than its default (the top of its range, or the bottom
// when the default is already there).
inline void moveEveryParameter (VeldmereProcessor& p)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f);
}

inline juce::File presetRoot() { return VeldmereProcessor::getPresetFolder().getParentDirectory().getParentDirectory(); }

// Each test starts with no preset files; they live in the test process's own temporary folder.
class FreshHome : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (VeldmereProcessor::getPresetFolder().getFullPathName().contains ("veldmere-test-"));
        presetRoot().deleteRecursively();
    }
    void TearDown() override { presetRoot().deleteRecursively(); }
};
} // namespace ProcessorTestSupport
