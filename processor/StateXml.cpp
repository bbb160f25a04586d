#include "StateXml.h"

#include <cmath>
#include <cstring>
#include <optional>

namespace StateXml
{
namespace
{
// Our trees are two levels deep. The framework's parser recurses once per level, so a document
// nested thousands deep would exhaust the stack of the host's thread; and it accepts a document
// cut off inside its root's start tag as a complete, childless root, which would reset every
// parameter from a truncated file. This scan refuses both before the parser sees the text.
constexpr int maxNestingDepth = 64;

bool isNameStart (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetter (c) || c == '_' || c == ':' || c >= 0x80;
}

bool startsWith (juce::String::CharPointerType p, const char* prefix)
{
    return p.compareUpTo (juce::CharPointer_ASCII (prefix), (int) std::strlen (prefix)) == 0;
}

// Moves p past the next occurrence of terminator; false if the text ends first.
bool skipPast (juce::String::CharPointerType& p, const char* terminator)
{
    const int index = juce::CharPointer_UTF8 (p).indexOf (juce::CharPointer_UTF8 (terminator));
    if (index < 0)
        return false;
    p += index + (int) std::strlen (terminator);
    return true;
}

// Moves p past the '>' that ends a tag, skipping quoted attribute text; false if the text ends
// first. previous receives the character before the '>'.
bool skipTag (juce::String::CharPointerType& p, juce::juce_wchar& previous)
{
    juce::juce_wchar quote = 0;
    previous = 0;
    while (! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        if (quote != 0)
            quote = (c == quote) ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return true;
        previous = c;
    }
    return false;
}

// True when every tag is complete, start and end tags balance and nesting stays shallow.
bool hasSoundStructure (const juce::String& text)
{
    int depth = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        if (p.getAndAdvance() != '<')
            continue;
        p = p.findEndOfWhitespace(); // the parser allows a gap between '<' and the tag name
        juce::juce_wchar previous = 0;
        if (startsWith (p, "!--"))
        {
            if (! skipPast (p, "-->"))
                return false;
        }
        else if (startsWith (p, "![CDATA["))
        {
            if (! skipPast (p, "]]>"))
                return false;
        }
        else if (*p == '?')
        {
            if (! skipPast (p, "?>"))
                return false;
        }
        else if (*p == '/')
        {
            if (! skipTag (p, previous) || --depth < 0)
                return false;
        }
        else if (*p == '!' || isNameStart (*p))
        {
            const bool isElement = *p != '!';
            if (! skipTag (p, previous))
                return false;
            if (isElement && previous != '/' && ++depth > maxNestingDepth)
                return false;
        }
    }
    return depth == 0;
}
// The finite number a value holds, if its text holds nothing else.
std::optional<double> parseFiniteNumber (const juce::var& value)
{
    double number = 0.0;
    if (value.isDouble() || value.isInt() || value.isInt64())
        number = (double) value;
    else
    {
        const auto text = value.toString().trim();
        if (! text.containsAnyOf ("0123456789") || ! text.containsOnly ("0123456789+-.eE"))
            return {};
        auto p = text.getCharPointer();
        number = juce::CharacterFunctions::readDoubleValue (p);
        if (! p.isEmpty())
            return {};
    }
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseState (const juce::String& text)
{
    if (! hasSoundStructure (text))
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

    return parseState (juce::String::fromUTF8 (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length)));
}

std::unique_ptr<juce::XmlElement> readStateFile (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > maxPresetFileBytes)
        return {};
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};
    // As the framework reads text files: a byte-order mark selects UTF-16, otherwise UTF-8.
    return parseState (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()));
}

bool writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    out.write (bytes.getData(), bytes.getSize());
    out.flush(); // reports a full disk that buffered writes hid
    return out.getStatus().wasOk();
}

juce::Result writeStateFile (const juce::XmlElement& xml, const juce::File& file, const ByteWriter& write)
{
    if (file.isDirectory())
        return juce::Result::fail ("a folder of that name is in the way");
    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && folder.createDirectory().failed())
        return juce::Result::fail ("its folder " + folder.getFullPathName() + " cannot be created");

    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customHeader = {};
    format.customEncoding = {};
    format.addDefaultHeader = true;
    format.lineWrapLength = 60;
    format.newLineChars = "\r\n";
    juce::MemoryOutputStream text;
    xml.writeTo (text, format);

    // Deleted on the way out unless it replaced the target.
    juce::TemporaryFile temporary (file);
    if (! write (temporary.getFile(), text.getMemoryBlock()))
        return juce::Result::fail ("writing the file failed (the disk may be full, or the folder may not be writable)");
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the existing file could not be replaced");
    return juce::Result::ok();
}

void dropUnusableValues (juce::ValueTree& tree)
{
    static const juce::Identifier value ("value");
    for (auto child : tree)
        if (child.hasProperty (value) && ! parseFiniteNumber (child.getProperty (value)).has_value())
            child.removeProperty (value, nullptr);
}
} // namespace StateXml
