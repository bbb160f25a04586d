// Every way a state comes in leaves each parameter at exactly the state's value, whatever a host
// had set before (switches and choices between their steps included), and tells the host.
#include "ProcessorTestSupport.h"
#include "processor/StateXml.h"

#include <functional>
#include <map>

using namespace ProcessorTestSupport;

namespace
{
// The last value the host was told for each parameter index.
struct HostNotifications : juce::AudioProcessorListener
{
    std::map<int, float> last;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { last[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

juce::RangedAudioParameter& ranged (juce::AudioProcessorParameter* p) { return *dynamic_cast<juce::RangedAudioParameter*> (p); }

// A random legal plain value for every parameter; "bypassLinked" off so the link rules keep the
// bypasses as written.
std::map<juce::String, float> randomValues (VeldmereProcessor& p, juce::Random& random)
{
    std::map<juce::String, float> values;
    for (auto* parameter : p.getParameters())
    {
        auto& r = ranged (parameter);
        const auto& range = r.getNormalisableRange();
        values[r.getParameterID()] = r.getParameterID() == "bypassLinked" ? 0.0f
                                                                          : range.snapToLegalValue (range.convertFrom0to1 (random.nextFloat()));
    }
    return values;
}

void setAll (VeldmereProcessor& p, const std::map<juce::String, float>& values)
{
    for (const auto& [id, v] : values)
        set (p, id, v);
}

// What host automation leaves behind: unrounded values between the steps.
void setInBetween (VeldmereProcessor& p, juce::Random& random)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (0.02f + 0.96f * random.nextFloat());
}

void expectExactly (VeldmereProcessor& p, const std::map<juce::String, float>& values, const HostNotifications& heard,
                    const std::vector<float>& before, const juce::String& path)
{
    const auto& parameters = p.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto& r = ranged (parameters[i]);
        const float exact = r.convertTo0to1 (values.at (r.getParameterID()));
        EXPECT_EQ (r.getValue(), exact) << path << ": " << r.getParameterID();
        if (before[(size_t) i] != exact)
        {
            ASSERT_EQ (heard.last.count (i), 1u) << path << ": host not told about " << r.getParameterID();
            EXPECT_EQ (heard.last.at (i), exact) << path << ": " << r.getParameterID();
        }
    }
}

std::vector<float> normalisedValues (VeldmereProcessor& p)
{
    std::vector<float> v;
    for (auto* parameter : p.getParameters())
        v.push_back (parameter->getValue());
    return v;
}

class StateRestore : public FreshHome
{
};

// Each path: prepare (with the target values at hand), then bring the target state in. Between
// the two the host moves every parameter between its steps.
struct RestorePath
{
    const char* name;
    std::function<void (VeldmereProcessor&, const std::map<juce::String, float>&)> prepare;
    std::function<void (VeldmereProcessor&, const std::map<juce::String, float>&)> restore;
};

juce::MemoryBlock stateWith (const std::map<juce::String, float>& values)
{
    VeldmereProcessor source;
    setAll (source, values);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    return blob;
}

juce::File presetWith (const std::map<juce::String, float>& values, const juce::File& file, bool asUserDefault)
{
    VeldmereProcessor source;
    setAll (source, values);
    auto xml = source.createPresetXml();
    if (asUserDefault)
        xml->setAttribute ("userDefaultVersion", 3);
    file.getParentDirectory().createDirectory();
    StateXml::writeStateFile (*xml, file);
    return file;
}

const RestorePath restorePaths[] = {
    { "host state", {}, [] (VeldmereProcessor& p, const auto& v)
      {
          const auto blob = stateWith (v);
          p.setStateInformation (blob.getData(), (int) blob.getSize());
      } },
    { "preset file", {}, [] (VeldmereProcessor& p, const auto& v)
      { p.loadPresetFile (presetWith (v, VeldmereProcessor::getPresetFolder().getChildFile ("Target.tspd"), false)); } },
    { "user default", {}, [] (VeldmereProcessor& p, const auto& v)
      {
          presetWith (v, VeldmereProcessor::getUserDefaultFile(), true);
          p.loadUserDefault();
      } },
    { "factory preset", {}, [] (VeldmereProcessor& p, const auto& v)
      { p.applyParameterPreset (std::vector<std::pair<juce::String, float>> (v.begin(), v.end())); } },
    { "A/B switch",
      [] (VeldmereProcessor& p, const auto& v)
      {
          setAll (p, v);
          p.switchABSlot (true); // A keeps the target
      },
      [] (VeldmereProcessor& p, const auto&) { p.switchABSlot (false); } },
    { "A/B copy",
      [] (VeldmereProcessor& p, const auto& v)
      {
          setAll (p, v);
          p.copySlotAToB();
      },
      [] (VeldmereProcessor& p, const auto&) { p.switchABSlot (true); } },
    { "undo",
      [] (VeldmereProcessor& p, const auto& v)
      {
          setAll (p, v);
          p.getValueTreeState().copyState(); // flushes the edits into the tree, as its timer does
          p.undoManager.beginNewTransaction();
      },
      [] (VeldmereProcessor& p, const auto&)
      {
          p.getValueTreeState().copyState(); // the automation becomes one undoable step
          p.undoManager.beginNewTransaction();
          ASSERT_TRUE (p.undoParameterEdit());
      } },
};

TEST_F (StateRestore, EveryPathLeavesEachParameterExactlyAtTheRestoredValueAndTellsTheHost)
{
    for (const int seed : { 3, 17, 99 })
        for (const auto& path : restorePaths)
        {
            presetRoot().deleteRecursively();
            juce::Random random (seed);
            VeldmereProcessor p;
            const auto target = randomValues (p, random);
            if (path.prepare)
                path.prepare (p, target);
            setInBetween (p, random);

            HostNotifications heard;
            const auto before = normalisedValues (p);
            p.addListener (&heard);
            path.restore (p, target);
            p.removeListener (&heard);
            expectExactly (p, target, heard, before, juce::String (path.name) + " seed " + juce::String (seed));
        }
}

TEST_F (StateRestore, RedoBringsBackTheUndoneValuesExactly)
{
    juce::Random random (5);
    VeldmereProcessor p;
    const auto first = randomValues (p, random);
    const auto second = randomValues (p, random);
    setAll (p, first);
    p.getValueTreeState().copyState();
    p.undoManager.beginNewTransaction();
    setAll (p, second);
    p.getValueTreeState().copyState();
    p.undoManager.beginNewTransaction();
    ASSERT_TRUE (p.undoParameterEdit());

    // Redo brings back what the step changed; a parameter the step left alone keeps the value
    // automation gave it, on its step.
    setInBetween (p, random);
    auto expected = second;
    for (auto& [id, v] : expected)
        if (first.at (id) == v)
            v = value (p, id);
    HostNotifications heard;
    const auto before = normalisedValues (p);
    p.addListener (&heard);
    ASSERT_TRUE (p.redoParameterEdit());
    p.removeListener (&heard);
    expectExactly (p, expected, heard, before, "redo");
}
// Each loaded entry that was not a finite number leaves the parameter at its default, and the next
// saved state holds the number the parameter plays, written as the plug-in writes its own states.
TEST_F (StateRestore, UnusableValueTextIsSavedBackAsTheNumberThePluginPlays)
{
    struct Case
    {
        const char* text;
        float plays; // "tubeDrive": default 50, range 0 to 100
    };
    const Case cases[] = { { "50abc", 50.0f }, { "30abc", 50.0f }, { "", 50.0f },    { " 70", 70.0f },  { "70 ", 70.0f },
                           { "nan", 50.0f },   { "inf", 50.0f },   { "-inf", 50.0f }, { "0x10", 50.0f }, { "1e39", 100.0f },
                           { "12.5", 12.5f },  { "-", 50.0f } };

    const auto savedValueText = [] (VeldmereProcessor& p)
    {
        juce::MemoryBlock blob;
        p.getStateInformation (blob);
        auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        auto* child = xml->getChildByAttribute ("id", "tubeDrive");
        return child->hasAttribute ("value") ? child->getStringAttribute ("value") : juce::String ("(none)");
    };
    const auto loadPreset = [] (VeldmereProcessor& p, const juce::String& xml)
    {
        const auto file = VeldmereProcessor::getPresetFolder().getChildFile ("Hand Made.tspd");
        file.getParentDirectory().createDirectory();
        file.replaceWithText (xml);
        p.loadPresetFile (file);
    };
    const auto restoreHostState = [] (VeldmereProcessor& p, const juce::String& xml)
    {
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml), blob);
        p.setStateInformation (blob.getData(), (int) blob.getSize());
    };

    // Starting away from the default and at it: at the default, the tree sees no change to write.
    for (const auto& c : cases)
        for (const bool viaPreset : { true, false })
            for (const float start : { 20.0f, 50.0f })
            {
                VeldmereProcessor reference;
                set (reference, "tubeDrive", c.plays);
                VeldmereProcessor p;
                set (p, "tubeDrive", start);
                juce::XmlElement root ("Parameters");
                auto* child = root.createNewChildElement ("PARAM");
                child->setAttribute ("id", "tubeDrive");
                child->setAttribute ("value", c.text);
                const auto xml = root.toString();
                viaPreset ? loadPreset (p, xml) : restoreHostState (p, xml);

                const auto where = juce::String (viaPreset ? "preset" : "host state") + " with \"" + c.text + "\" from "
                                   + juce::String (start);
                EXPECT_FLOAT_EQ (value (p, "tubeDrive"), c.plays) << where;
                EXPECT_EQ (savedValueText (p), savedValueText (reference)) << where;
            }
}
} // namespace
