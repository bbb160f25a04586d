#include "StateXml.h"

#include <cmath>

namespace StateXml
{
namespace
{
// Our trees are two levels deep. The framework's parser recurses once per level, so a document
// nested thousands deep would exhaust the stack of the host's thread; refuse such text up front.
constexpr int maxNestingDepth = 64;

bool isNameStart (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetter (c) || c == '_' || c == ':' || c >= 0x80;
}

// Estimates the element nesting depth without parsing: opening tags count up, closing and
// self-closing tags down; quoted attribute text is skipped so a '>' inside it does not end a tag.
bool nestsTooDeep (const juce::String& text)
{
    int depth = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '<')
            continue;
        const auto next = *p;
        if (next == '/')
            --depth;
        else if (isNameStart (next))
        {
            juce::juce_wchar quote = 0, previous = 0;
            while (! p.isEmpty())
            {
                const auto c = p.getAndAdvance();
                if (quote != 0)
                    quote = (c == quote) ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
                previous = c;
            }
            if (previous != '/' && ++depth > maxNestingDepth)
                return true;
        }
    }
    return false;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseState (const juce::String& text)
{
    if (text.isEmpty() || nestsTooDeep (text))
        return {};
    auto xml = juce::parseXML (text);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (stateType))
        return {};
    return xml;
}

std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // "VC2!"
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magic)
        return {};
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (length <= 0)
        return {};

    const auto textBytes = (size_t) juce::jmin (sizeInBytes - 8, length);
    juce::MemoryBlock text (textBytes + 4, true);
    text.copyFrom (juce::addBytesToPointer (data, 8), 0, textBytes);
    return parseState (juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) textBytes));
}

std::unique_ptr<juce::XmlElement> readStateFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return {};
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    // The framework's own file reader, which honours a byte-order mark and the declared encoding.
    bytes.append ("\0\0\0\0", 4);
    return parseState (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize() - 4));
}

bool writeStateFile (const juce::XmlElement& xml, const juce::File& file)
{
    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customHeader = {};
    format.customEncoding = {};
    format.addDefaultHeader = true;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    return xml.writeTo (file, format);
}

void dropNonFiniteValues (juce::ValueTree& tree)
{
    static const juce::Identifier value ("value");
    for (auto child : tree)
        if (child.hasProperty (value) && ! std::isfinite ((double) child.getProperty (value)))
            child.removeProperty (value, nullptr);
}
} // namespace StateXml
