// Seeded randomised inputs for the two entry points that read outside data: the host's state
// blob and preset files. Nothing may crash, no parameter may become non-finite, and input that
// is invalid by construction must leave parameters, settings and mute flags exactly as they were.
#include "ProcessorTestSupport.h"

#include <chrono>
#include <fstream>

using namespace ProcessorTestSupport;

namespace
{
using Clock = std::chrono::steady_clock;

// Stops a run early on slow (sanitizer) builds; the normal build finishes the counts well within it.
constexpr auto timeBudget = std::chrono::seconds (20);

class Mutator
{
public:
    explicit Mutator (juce::int64 seed) : random (seed) {}

    // Changes that may or may not leave valid input behind.
    juce::MemoryBlock anyMutation (const juce::MemoryBlock& seed)
    {
        juce::MemoryBlock b (seed);
        const int steps = 1 + random.nextInt (4);
        for (int i = 0; i < steps; ++i)
        {
            switch (random.nextInt (7))
            {
                case 0: flipBit (b); break;
                case 1: setByte (b); break;
                case 2: insertBytes (b); break;
                case 3: eraseRange (b); break;
                case 4: duplicateRange (b); break;
                case 5: replaceText (b); break;
                default: b.setSize ((size_t) random.nextInt ((int) b.getSize() + 1)); break;
            }
        }
        return b;
    }

    juce::MemoryBlock randomBytes (int maxSize)
    {
        juce::MemoryBlock b ((size_t) random.nextInt (maxSize + 1));
        random.fillBitsRandomly (b.getData(), b.getSize());
        return b;
    }

    juce::Random random;

private:
    int position (const juce::MemoryBlock& b) { return b.getSize() == 0 ? 0 : random.nextInt ((int) b.getSize()); }

    void flipBit (juce::MemoryBlock& b)
    {
        if (b.getSize() > 0)
            b[position (b)] ^= (char) (1 << random.nextInt (8));
    }

    void setByte (juce::MemoryBlock& b)
    {
        static const char interesting[] = { 0, '<', '>', '"', '/', '=', '&', '\x80', '\xc3', '\xf0', '\xff', ' ', '!', '?' };
        if (b.getSize() > 0)
            b[position (b)] = random.nextBool() ? interesting[random.nextInt ((int) sizeof (interesting))]
                                                : (char) random.nextInt (256);
    }

    void insertBytes (juce::MemoryBlock& b)
    {
        auto extra = randomBytes (16);
        b.insert (extra.getData(), extra.getSize(), (size_t) position (b));
    }

    void eraseRange (juce::MemoryBlock& b)
    {
        const int start = position (b);
        b.removeSection ((size_t) start, (size_t) random.nextInt ((int) b.getSize() - start + 1));
    }

    void duplicateRange (juce::MemoryBlock& b)
    {
        const int start = position (b);
        const int length = juce::jmin (random.nextInt (64) + 1, (int) b.getSize() - start);
        if (length <= 0)
            return;
        juce::MemoryBlock copy (b.begin() + start, (size_t) length);
        b.insert (copy.getData(), copy.getSize(), (size_t) position (b));
    }

    // Swaps one quoted attribute value for text a careless reader might mishandle.
    void replaceText (juce::MemoryBlock& b)
    {
        static const char* const values[] = { "nan", "-inf", "inf", "1e39", "-1e39", "", "abc", "0x10", "99999999999",
                                              "-2147483649", "1.5", "&amp;", "&#0;", "\xef\xbf\xbf", "\xc3" };
        auto text = b.toString();
        const int quote = text.indexOfChar (position (b), '"');
        const int end = quote < 0 ? -1 : text.indexOfChar (quote + 1, '"');
        if (end < 0)
            return;
        const auto value = juce::String::fromUTF8 (values[random.nextInt ((int) (sizeof (values) / sizeof (values[0])))]);
        text = text.replaceSection (quote + 1, end - quote - 1, value);
        b.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
};

// Plain writes: the framework's file writer syncs each file to disk, which would dominate the run.
// Each file is new (creating one is cheap; truncating and rewriting one makes ext4 flush it).
void writeFile (const juce::File& file, const juce::MemoryBlock& bytes)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary);
    out.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
}

void writeFile (const juce::File& file, const juce::String& text)
{
    writeFile (file, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));
}

void expectAllParametersFinite (VeldmereProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        const auto v = parameter->getValue();
        ASSERT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << parameter->getName (64) << " " << v;
    }
}

class StateFuzz : public FreshHome
{
protected:
    void SetUp() override
    {
        FreshHome::SetUp();
        processor = std::make_unique<VeldmereProcessor>();
        moveEveryParameter (*processor);
        setUnusualSettings (*processor);
        processor->getStateInformation (fullState);
        presetText = processor->createPresetXml()->toString();
    }

    // A copy of a state blob whose header or text is broken in one of the ways the reader refuses.
    juce::MemoryBlock invalidBlob (Mutator& m)
    {
        juce::MemoryBlock b (fullState);
        auto* bytes = static_cast<char*> (b.getData());
        const auto textLength = (int) b.getSize() - 9;
        switch (m.random.nextInt (6))
        {
            case 0: bytes[m.random.nextInt (4)] ^= (char) (1 + m.random.nextInt (255)); break; // magic
            case 1: writeLength (b, -m.random.nextInt (1 << 30)); break;
            case 2: b.setSize ((size_t) m.random.nextInt (9)); break; // 8 bytes or less
            case 3: writeLength (b, 1 + m.random.nextInt (textLength - 14)); break; // cuts the closing tag
            case 4: b.setSize (8 + (size_t) m.random.nextInt (textLength - 14)); break; // truncated text
            default: renameRoot (b, m); break;
        }
        return b;
    }

    // Mutates only the XML text and writes a matching header, so more mutations reach the parser.
    juce::MemoryBlock withTextMutated (Mutator& m)
    {
        const auto text = m.anyMutation (juce::MemoryBlock (fullState.begin() + 8, fullState.getSize() - 9));
        juce::MemoryBlock b (fullState.getData(), 8);
        b.append (text.getData(), text.getSize());
        b.append ("", 1);
        writeLength (b, (int) text.getSize());
        return b;
    }

    static void writeLength (juce::MemoryBlock& b, int length)
    {
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        b.copyFrom (&le, 4, 4);
    }

    static juce::String foreignTag (Mutator& m)
    {
        static const char* const tags[] = { "Parameter", "Params", "PARAMETERSX", "Settings", "VST3PluginState", "p" };
        return tags[m.random.nextInt ((int) (sizeof (tags) / sizeof (tags[0])))];
    }

    static void renameRoot (juce::MemoryBlock& b, Mutator& m)
    {
        auto xml = juce::AudioProcessor::getXmlFromBinary (b.getData(), (int) b.getSize());
        xml->setTagName (foreignTag (m));
        b.reset();
        juce::AudioProcessor::copyXmlToBinary (*xml, b);
    }

    void restore (const juce::MemoryBlock& b) { processor->setStateInformation (b.getData(), (int) b.getSize()); }

    std::unique_ptr<VeldmereProcessor> processor;
    juce::MemoryBlock fullState;
    juce::String presetText;
};

TEST_F (StateFuzz, SetStateInformationSurvivesMutatedBlobsAndRefusesBrokenOnes)
{
    Mutator m (20261212);
    const auto start = Clock::now();
    int runs = 0;
    int accepted = 0;
    for (; runs < 30000 && Clock::now() - start < timeBudget; ++runs)
    {
        SCOPED_TRACE ("iteration " + std::to_string (runs));
        const int kind = runs % 3;
        if (kind == 0)
        {
            // Back to the known full state now and then, so mutations start from a rich tree.
            if (runs % 30 == 0)
                restore (fullState);
            const auto before = snapshot (*processor);
            restore (invalidBlob (m));
            ASSERT_TRUE (snapshot (*processor) == before);
        }
        else if (kind == 1)
        {
            processor->muteFlagsChanged = false; // raised by every load that gets past the checks
            restore (m.random.nextBool() ? m.anyMutation (fullState) : withTextMutated (m));
            accepted += processor->muteFlagsChanged.load() ? 1 : 0;
        }
        else
        {
            const auto before = snapshot (*processor);
            const auto bytes = m.randomBytes (600);
            restore (bytes);
            // Random bytes almost never start with the magic number; when they do, anything goes.
            if (bytes.getSize() < 4 || juce::ByteOrder::littleEndianInt (bytes.getData()) != 0x21324356)
                ASSERT_TRUE (snapshot (*processor) == before);
        }
        expectAllParametersFinite (*processor);
    }
    EXPECT_GE (runs, 3000) << "too few iterations within the time budget";
    // The mutations must reach the loading path, not only the early refusals.
    EXPECT_GT (accepted, runs / 50);
    std::cout << "[ fuzz     ] " << runs << " blobs, " << accepted << " mutated ones loaded\n";
    restore (fullState);
    VeldmereProcessor reference;
    reference.setStateInformation (fullState.getData(), (int) fullState.getSize());
    EXPECT_TRUE (snapshot (*processor) == snapshot (reference)); // still works after all that
}

TEST_F (StateFuzz, LoadPresetFileSurvivesMutatedFilesAndRefusesBrokenOnes)
{
    Mutator m (4711);
    const auto folder = VeldmereProcessor::getPresetFolder();
    folder.createDirectory();
    juce::MemoryBlock seed (presetText.toRawUTF8(), presetText.getNumBytesAsUTF8());
    const auto closing = presetText.lastIndexOf ("</");

    const auto start = Clock::now();
    int runs = 0;
    int accepted = 0;
    for (; runs < 10000 && Clock::now() - start < timeBudget; ++runs)
    {
        SCOPED_TRACE ("iteration " + std::to_string (runs));
        // A new file each time: rewriting one file in place makes the file system flush it.
        const auto file = folder.getChildFile ("Fuzz" + juce::String (runs) + ".tspd");
        const auto before = snapshot (*processor);
        processor->muteFlagsChanged = false;
        bool mustBeRefused = true;
        switch (runs % 4)
        {
            case 0: writeFile (file, presetText.substring (0, m.random.nextInt (closing))); break;
            case 1: writeFile (file, presetText.replace ("Parameters", foreignTag (m))); break;
            case 2: writeFile (file, m.randomBytes (4000)); break;
            default:
                writeFile (file, m.anyMutation (seed));
                mustBeRefused = false;
                break;
        }
        processor->loadPresetFile (file);
        if (mustBeRefused)
            ASSERT_TRUE (snapshot (*processor) == before) << file.loadFileAsString();
        else
            accepted += processor->muteFlagsChanged.load() ? 1 : 0;
        expectAllParametersFinite (*processor);
        file.deleteFile();
    }
    EXPECT_GE (runs, 1000) << "too few iterations within the time budget";
    EXPECT_GT (accepted, runs / 50);
    std::cout << "[ fuzz     ] " << runs << " files, " << accepted << " loaded\n";
}
} // namespace
