/*
 * Tests how the processor saves and restores host state, through getStateInformation and
 * setStateInformation and the framework's binary XML wrapper. Each test builds fresh processors,
 * drives them through saves and restores, and compares parameters, settings, flags and the bytes
 * saved. Restore is checked for round trips, for blobs holding only parameters, for root tags in
 * other letter case, legacy entries, non-finite values, link rules during the swap, and malformed
 * input, which must leave the processor exactly as it was.
 */
#include "ProcessorTestSupport.h"

using namespace ProcessorTestSupport;

namespace
{
// Returns the exact bytes a host would store, so tests can compare whole blobs or read them back
// as XML.
juce::MemoryBlock saveState (VeldmereProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (VeldmereProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Wraps XML text in the same binary header the processor writes, so hand-written states reach
// setStateInformation as a host would deliver them.
juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xmlText), block);
    return block;
}

// Reads a saved blob back into XML through the framework's own parser, independent of the
// processor's restore path.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

class HostState : public FreshHome
{
};

// The target holds a pending undoable edit before the restore; the restore must replace every
// value, clear that undo history, raise the mute-change flag, and save back to byte-identical
// data.
TEST_F (HostState, RoundTripRestoresParametersSettingsAndMuteFlags)
{
    VeldmereProcessor source;
    moveEveryParameter (source);
    setUnusualSettings (source);
    const auto saved = saveState (source);

    VeldmereProcessor target;
    set (target, "tubeDrive", 3.0f);
    target.getValueTreeState().copyState(); // flushes the edit into the tree, as the tree's timer does
    ASSERT_TRUE (target.undoManager.canUndo());
    restore (target, saved);

    EXPECT_TRUE (snapshot (source) == snapshot (target));
    EXPECT_FALSE (target.undoManager.canUndo());
    EXPECT_TRUE (target.muteFlagsChanged.load());
    EXPECT_EQ (saveState (target), saved);
}

TEST_F (HostState, BlobIsTheFrameworkFormWithSettingsInOrderAfterTheTree)
{
    VeldmereProcessor p;
    const auto block = saveState (p);
    const auto* bytes = static_cast<const char*> (block.getData());
    // The header is four magic bytes and a four-byte length, and the XML text ends with a zero
    // byte: 4 + 4 + 1 = 9 bytes beyond the text itself.
    ASSERT_GT (block.getSize(), 9u);
    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The stored length counts only the text, so a blob of 109 bytes must declare 100.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Parameters");
    // One child element per saved parameter; the settings travel as root attributes, in the fixed
    // order below.
    EXPECT_EQ (xml->getNumChildElements(), 54);
    const juce::StringArray expected { "row2Expanded", "editorScale", "helpMode", "refLevel", "proPlusEnabled",
                                       "editWhileBypassed", "showValues", "bounceAutoOS", "bounceModel",
                                       "clipBiasMode", "useOpenGL", "muteExpansion", "muteLfo", "muteHyst",
                                       "muteBloom", "muteClipCh", "muteClipSym" };
    juce::StringArray names;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        names.add (xml->getAttributeName (i));
    // A first start leaves the live tree without attributes of its own, so exactly these follow.
    EXPECT_EQ (names, expected);
    EXPECT_EQ (xml->getStringAttribute ("useOpenGL"), "1");
    EXPECT_EQ (xml->getStringAttribute ("editorScale"), "100");
}

// Settings the blob does not name take restore defaults, which differ from a new instance's, while
// parameters it does not name return to their own defaults.
TEST_F (HostState, ParameterOnlyStateAppliesRestoreDefaults)
{
    VeldmereProcessor p;
    setUnusualSettings (p);
    set (p, "tubeDrive", 70.0f);
    restore (p, blobOf (R"(<Parameters><PARAM id="tubeDrive" value="33"/></Parameters>)"));

    const auto& s = p.settings;
    EXPECT_TRUE (s.helpMode.load()); // unlike a new instance, which starts with it off
    EXPECT_EQ (s.editorScale.load(), 100);
    EXPECT_EQ (s.refLevel.load(), 1);
    EXPECT_TRUE (s.useOpenGL.load());
    EXPECT_EQ (s.bounceModel.load(), 0);
    for (auto* flag : { &s.row2Expanded, &s.proPlusEnabled, &s.editWhileBypassed, &s.showValues, &s.bounceAutoOS,
                        &s.clipBiasMode, &s.muteExpansion, &s.muteLfo, &s.muteHyst, &s.muteBloom, &s.muteClipCh,
                        &s.muteClipSym })
        EXPECT_FALSE (flag->load());

    // Parameters the state does not mention return to their defaults.
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 33.0f);
    // 50 and the bypass being on are these parameters' defaults, since the blob mentions neither.
    EXPECT_FLOAT_EQ (value (p, "transTolerance"), 50.0f);
    EXPECT_TRUE (on (p, "tubeBypass"));
}

// The root tag is matched without regard to letter case; the attribute on it is still read.
TEST_F (HostState, RootTagInOtherLetterCaseLoads)
{
    VeldmereProcessor p;
    restore (p, blobOf (R"(<parameters refLevel="0"><PARAM id="tubeDrive" value="12"/></parameters>)"));
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 12.0f);
    EXPECT_EQ (p.settings.refLevel.load(), 0);
}

TEST_F (HostState, LegacyEntriesAreRemovedAndStayGone)
{
    VeldmereProcessor p;
    restore (p, blobOf (R"(<Parameters useFiLMHybrid="1" professionalWarningShown="1" refLevel="0">)"
                        R"(<PARAM id="tubeDrive" value="20"/><professionalMode value="1"/><hybridMode value="1"/>)"
                        R"(<bypassMasterLink value="1"/><PARAM id="unknownParameter" value="5"/></Parameters>)"));
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 20.0f);
    EXPECT_EQ (p.settings.refLevel.load(), 0);

    // Saving after the restore shows what was kept: legacy attributes and legacy child elements
    // are dropped, while an unrecognised PARAM survives.
    const auto xml = xmlOf (saveState (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("useFiLMHybrid"));
    EXPECT_FALSE (xml->hasAttribute ("professionalWarningShown"));
    for (auto* legacy : { "professionalMode", "hybridMode", "bypassMasterLink" })
        EXPECT_EQ (xml->getChildByName (legacy), nullptr) << legacy;
    // Unknown parameter IDs are kept along and ignored.
    EXPECT_NE (xml->getChildByAttribute ("id", "unknownParameter"), nullptr);
}

// Link rules must run once on the restored values and never on the intermediate ones the swap
// passes through.
TEST_F (HostState, RestoreSyncsLinksOnceWithoutRulesFiringDuringTheSwap)
{
    VeldmereProcessor p;
    // A saved group with the tube linked but not bypassed, and the HPF bypassed but unlinked: the
    // swap itself switches "bypassLinked" on, which must not drive the rules.
    restore (p, blobOf (R"(<Parameters><PARAM id="bypassLinked" value="1"/><PARAM id="tubeLink" value="1"/>)"
                        R"(<PARAM id="tubeBypass" value="0"/><PARAM id="hpfBypass" value="1"/></Parameters>)"));
    EXPECT_TRUE (on (p, "tubeBypass"));
    EXPECT_TRUE (on (p, "hpfBypass"));
    // The flag that holds the rules off during the swap must be cleared once the restore has
    // finished.
    EXPECT_FALSE (p.suppressLinkSync.load());

    VeldmereProcessor q;
    set (q, "tubeLink", 1.0f);
    set (q, "bypassLinked", 1.0f);
    // The swap switches the group off; if the rules saw that, they would bring the tube back in
    // although the state has it bypassed.
    restore (q, blobOf (R"(<Parameters><PARAM id="tubeLink" value="1"/><PARAM id="tubeBypass" value="1"/></Parameters>)"));
    EXPECT_FALSE (on (q, "bypassLinked"));
    EXPECT_TRUE (on (q, "tubeBypass"));
}

// A nan or infinite value is replaced with the parameter's default (50 for tubeDrive, 0 for
// inputTrim), while a finite value in the same blob still applies.
TEST_F (HostState, NonFiniteValuesFallBackToDefaults)
{
    VeldmereProcessor p;
    restore (p, blobOf (R"(<Parameters><PARAM id="tubeDrive" value="nan"/><PARAM id="inputTrim" value="-inf"/>)"
                        R"(<PARAM id="outputTrim" value="4"/></Parameters>)"));
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 50.0f);
    EXPECT_FLOAT_EQ (value (p, "inputTrim"), 0.0f);
    EXPECT_FLOAT_EQ (value (p, "outputTrim"), 4.0f);
}

TEST_F (HostState, BrokenBlobsChangeNothing)
{
    VeldmereProcessor p;
    moveEveryParameter (p);
    setUnusualSettings (p);
    // Every case below must leave this snapshot unchanged, so a rejected blob can never
    // half-apply.
    const auto before = snapshot (p);
    const auto valid = blobOf (R"(<Parameters refLevel="1"><PARAM id="tubeDrive" value="1"/></Parameters>)");

    // Overwrites bytes 4 to 7, the length field, in little-endian order whatever the host's byte
    // order, leaving the magic and text untouched.
    const auto withLength = [&] (juce::int32 length)
    {
        auto b = valid;
        const auto le = juce::ByteOrder::swapIfBigEndian ((juce::uint32) length);
        b.copyFrom (&le, 4, 4);
        return b;
    };
    // Header and text bytes exactly as given, with no terminating zero.
    const auto raw = [] (const std::string& text)
    {
        juce::MemoryBlock b ("VC2!", 4);
        const auto length = juce::ByteOrder::swapIfBigEndian ((juce::uint32) text.size());
        b.append (&length, 4);
        b.append (text.data(), text.size());
        return b;
    };
    // 100000 nested elements, balanced but deeper than a restore should accept.
    std::string deep = "<Parameters>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    deep += "</Parameters>";
    // The space after each '<' and the missing closing tags give the same depth in text a parser
    // may read differently.
    std::string deepWithGaps = "<Parameters>";
    for (int i = 0; i < 100000; ++i)
        deepWithGaps += "< a>";
    // Changing only the fourth byte of the magic is enough to reject the blob.
    auto wrongMagic = valid;
    static_cast<char*> (wrongMagic.getData())[3] = '?';

    // A length of 30 covers only the root's opening tag and the start of the first PARAM tag, so
    // the text ends before the root closes.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", {} },
        { "eight bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", wrongMagic },
        { "zero length", withLength (0) },
        { "negative length", withLength (-5) },
        { "length cuts the closing tag", withLength (30) },
        { "text cut in the root tag", raw (R"(<Parameters refLevel="1" editorScale="90")") },
        { "not XML", raw ("refLevel=1") },
        { "foreign root", blobOf (R"(<Settings refLevel="1"><PARAM id="tubeDrive" value="1"/></Settings>)") },
        { "nested too deep", raw (deep) },
        { "nested too deep, gaps after '<'", raw (deepWithGaps) },
        { "cut inside a UTF-8 sequence", raw ("<Parameters a=\"\xf0") },
    };
    for (const auto& [name, blob] : cases)
    {
        // Each blob goes to the same processor in turn, so a case that wrongly applied would also
        // shift the snapshot for every later case.
        p.setStateInformation (blob.getData(), (int) blob.getSize());
        EXPECT_TRUE (snapshot (p) == before) << name;
    }

    // A length beyond the data is limited to the data.
    const auto longer = withLength (1 << 30);
    // A length of 2^30 far exceeds the blob; the restore reads only the bytes present, so the
    // valid text still applies and tubeDrive becomes 1.
    p.setStateInformation (longer.getData(), (int) longer.getSize());
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 1.0f);
}
} // namespace
