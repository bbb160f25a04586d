#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A saved host state: the VST3 host's wrapper, whose component stream starts with the plug-in's
// own blob and may carry the plug-in wrapper's private data after it.
struct SavedHostState
{
    std::unique_ptr<juce::XmlElement> wrapper;
    juce::MemoryBlock component;

    static SavedHostState read (const juce::File& file)
    {
        SavedHostState s;
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        s.wrapper = juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize());
        if (s.wrapper != nullptr)
            if (auto* c = s.wrapper->getChildByName ("IComponent"))
                s.component.fromBase64Encoding (c->getAllSubText());
        return s;
    }

    std::unique_ptr<juce::XmlElement> plugin() const
    {
        return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
    }

    // Replaces the plug-in's blob and keeps whatever followed it.
    void setPlugin (const juce::XmlElement& xml)
    {
        const auto oldLength = 9 + (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (component.getData(), 4));
        juce::MemoryBlock blob;
        juce::AudioProcessor::copyXmlToBinary (xml, blob);
        blob.append (component.begin() + oldLength, component.getSize() - oldLength);
        component = blob;
        auto* c = wrapper->getChildByName ("IComponent");
        c->deleteAllTextElements();
        c->addTextElement (component.toBase64Encoding());
    }

    void write (const juce::File& file) const
    {
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (*wrapper, bytes);
        file.replaceWithData (bytes.getData(), bytes.getSize());
    }
};
