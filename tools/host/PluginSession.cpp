/*
 * Loads the plug-in bundle through JUCE's VST3 hosting and lets the tool address parameters by
 * their string IDs, while the hosted instance only exposes numeric IDs derived from them. The
 * constructor takes the first plug-in type found, creates it at the given rate and block, and
 * indexes every hosted parameter by numeric ID. The setters resolve a string ID through that index
 * and through the processor's own parameter list, which also supplies the ranges. Layout queries,
 * program names read through the VST3 unit interface, and prepare all act on the same instance;
 * the commands set layouts and parameters before calling prepare.
 */
#include "PluginSession.h"
#include "processor/ParameterLayout.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wextra-semi")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
// The VST3 wrapper hashes each string ID into its numeric parameter ID (top bit cleared).
juce::String numericIdFor (const juce::String& stringId)
{
    // For example, a hashCode of -5 is 0xFFFFFFFB as unsigned, masked to 0x7FFFFFFB = 2147483643.
    // That number is compared as decimal text against the keys of byNumericId.
    return juce::String ((juce::uint32) stringId.hashCode() & 0x7fffffffu);
}

const ParameterList& parameterDefinitions()
{
    // The list is built once on first use and kept for the life of the process. It supplies the
    // valid string IDs and their ranges.
    static const ParameterList list = createParameterList();
    return list;
}

const juce::RangedAudioParameter* definitionOf (const juce::String& id)
{
    // Linear search by string ID; it returns nullptr for an ID the processor does not define.
    for (const auto& p : parameterDefinitions())
        if (p->getParameterID() == id)
            return p.get();
    return nullptr;
}

// JUCE's Windows VST3 hosting takes the module inside a bundle, not the bundle folder.
juce::File loadableModule (const juce::File& bundle)
{
#if JUCE_WINDOWS
    if (bundle.isDirectory())
        return bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (bundle.getFileName());
#endif
    return bundle;
}

juce::AudioChannelSet channelSet (int channels)
{
    // Any count other than 1, including 0 or 3, maps to stereo.
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}
} // namespace

PluginSession::PluginSession (const juce::File& bundle, double sampleRate, int blockSize)
    : rate (sampleRate), block (blockSize)
{
    if (! bundle.exists())
        throw HostError ("bundle not found: " + bundle.getFullPathName().toStdString());

    // Only the VST3 format is registered, so getFormat (0) below is that format.
    formats.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> types;
    formats.getFormat (0)->findAllTypesForFile (types, loadableModule (bundle).getFullPathName());
    if (types.isEmpty())
        throw HostError ("no VST3 plug-in found in " + bundle.getFullPathName().toStdString());

    juce::String error;
    // Only the first type found is loaded; on failure, error carries the hosting layer's message.
    instance = formats.createPluginInstance (*types[0], rate, block, error);
    if (instance == nullptr)
        throw HostError ("the plug-in did not load: " + error.toStdString());

    // Parameters that are not HostedAudioProcessorParameter are never indexed, so they cannot be
    // set or looked up by ID.
    for (auto* p : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            byNumericId[hosted->getParameterID()] = p;
}

juce::AudioProcessorParameter& PluginSession::hostedParameter (const juce::String& id) const
{
    const auto it = byNumericId.find (numericIdFor (id));
    // The ID must be defined by the processor and also be present in the hosted instance. A hash
    // match alone is not enough.
    if (definitionOf (id) == nullptr || it == byNumericId.end())
        throw HostError ("unknown parameter ID: " + id.toStdString());
    return *it->second;
}

void PluginSession::setParameter (const juce::String& id, float plainValue)
{
    auto& hosted = hostedParameter (id);
    const auto& range = definitionOf (id)->getNormalisableRange();
    // NaN, infinities and values past the range ends are rejected before conversion. On a linear
    // 0..10 range, 2.5 is sent as 0.25.
    if (! std::isfinite (plainValue) || plainValue < range.start || plainValue > range.end)
        throw HostError ("value " + juce::String (plainValue).toStdString() + " is outside the range of " + id.toStdString()
                         + " (" + juce::String (range.start).toStdString() + " to " + juce::String (range.end).toStdString() + ")");
    hosted.setValueNotifyingHost (range.convertTo0to1 (plainValue));
}

void PluginSession::setNormalisedParameter (const juce::String& id, float normalisedValue)
{
    // No range check is made here; the value goes to setValueNotifyingHost as given.
    hostedParameter (id).setValueNotifyingHost (normalisedValue);
}

juce::String PluginSession::stringIdOf (juce::AudioProcessorParameter& parameter) const
{
    // The reverse lookup hashes each defined ID in turn. It yields "?" for a parameter that is not
    // hosted or whose hash matches no definition.
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        for (const auto& p : parameterDefinitions())
            if (numericIdFor (p->getParameterID()) == hosted->getParameterID())
                return p->getParameterID();
    return "?";
}

juce::StringArray PluginSession::programListNames()
{
    struct ProgramLists : juce::ExtensionsVisitor
    {
        juce::StringArray names;

        void visitVST3Client (const VST3Client& client) override
        {
            // A successful query holds a reference that is released after the loop. Any failure
            // leaves names empty.
            Steinberg::Vst::IUnitInfo* units = nullptr;
            auto* component = client.getIComponentPtr();
            if (component == nullptr
                || component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)) != Steinberg::kResultOk
                || units == nullptr)
                return;
            for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
            {
                Steinberg::Vst::ProgramListInfo info {};
                // A list whose info cannot be read is skipped. Names from all lists are appended
                // in order into one flat array.
                if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                    continue;
                for (Steinberg::int32 k = 0; k < info.programCount; ++k)
                {
                    Steinberg::Vst::String128 name {};
                    units->getProgramName (info.id, k, name);
                    // String128 holds UTF-16 text, hence the UTF-16 pointer conversion.
                    names.add (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name))));
                }
            }
            units->release();
        }
    } lists;
    instance->getExtensions (lists);
    return lists.names;
}

bool PluginSession::setChannelLayout (int inputChannels, int outputChannels)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet (inputChannels));
    layout.outputBuses.add (channelSet (outputChannels));
    return instance->setBusesLayout (layout);
}

juce::StringArray PluginSession::acceptedLayouts()
{
    juce::StringArray accepted;
    // Tries all four mono/stereo pairs, listing each pair the plug-in accepts.
    for (int in : { 1, 2 })
        for (int out : { 1, 2 })
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (channelSet (in));
            layout.outputBuses.add (channelSet (out));
            if (instance->checkBusesLayoutSupported (layout))
                accepted.add (channelSet (in).getDescription() + " -> " + channelSet (out).getDescription());
        }
    return accepted;
}

void PluginSession::prepare (bool doublePrecision, bool offline)
{
    // The check comes before any setting changes, so a refusal leaves the instance as it was.
    if (doublePrecision && ! instance->supportsDoublePrecisionProcessing())
        throw HostError ("the plug-in does not process double precision");
    instance->setProcessingPrecision (doublePrecision ? juce::AudioProcessor::doublePrecision
                                                      : juce::AudioProcessor::singlePrecision);
    instance->setNonRealtime (offline);
    // Rate and block come from the constructor, so they match the values the instance was created
    // with.
    instance->prepareToPlay (rate, block);
}
