#include "EditorFixture.h"
#include "PanelTestSupport.h"
#include "editor/ProfessionalWarning.h"
#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/GlyphCoverage.h"
#include "editor/overlays/HelpTexts.h"
#include "editor/panels/AboutBox.h"

#include <functional>

// The window must not depend on the machine's fonts for any glyph: every text is drawn in one of
// the two embedded typefaces, and that typeface has every character of it.
namespace
{
// Stands in for every font that is found by name, that is for every font of the machine: it
// draws nothing and notes the texts laid out in it.
class MachineTypeface : public juce::Typeface
{
public:
    MachineTypeface (const juce::String& name, juce::StringArray& log) : juce::Typeface (name, "Regular"), texts (log) {}

    float getAscent() const override { return 0.8f; }
    float getDescent() const override { return 0.2f; }
    float getHeightToPointsFactor() const override { return 1.0f; }
    float getStringWidth (const juce::String& text) override
    {
        note (text);
        return 0.5f * (float) text.length();
    }
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        note (text);
        float x = 0.0f;
        xOffsets.add (x);
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            glyphs.add ((int) p.getAndAdvance());
            xOffsets.add (x += 0.5f);
        }
    }
    bool getOutlineForGlyph (int, juce::Path&) override { return false; }
    juce::EdgeTable* getEdgeTableForGlyph (int, const juce::AffineTransform&, float) override { return nullptr; }

private:
    void note (const juce::String& text)
    {
        if (text.trim().isNotEmpty())
            texts.addIfNotAlreadyThere ("\"" + text + "\" in " + getName());
    }

    juce::StringArray& texts;
};

// The framework asks the default look-and-feel for the typeface of every font given by name.
struct MachineFontSpy : juce::LookAndFeel_V4
{
    juce::StringArray texts;
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        return new MachineTypeface (font.getTypefaceName(), texts);
    }
};

juce::String describe (const juce::StringArray& lines) { return lines.joinIntoString ("\n"); }

class WindowGlyphs : public EditorFixture
{
protected:
    MachineFontSpy spy;

    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&spy);
        juce::Typeface::clearTypefaceCache();
        // A Japanese preset name in a folder, and a loose one, for the preset panel and popup.
        const auto folder = VeldmereProcessor::getPresetFolder();
        folder.getChildFile (juce::String::fromUTF8 ("ギター")).createDirectory();
        folder.getChildFile (juce::String::fromUTF8 ("ギター/クランチ.tspd")).replaceWithText ("<Parameters/>");
        folder.getChildFile (juce::String::fromUTF8 ("温かいボーカル.tspd")).replaceWithText ("<Parameters/>");
    }

    void TearDown() override
    {
        editor.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }

    // Paints the whole window as it stands, cached images included (a fresh editor has none).
    void paintWindow()
    {
        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        ASSERT_FALSE (image.isNull());
    }

    // The window in every state that draws text: second row, help bubble in both languages,
    // value readout, hover panels, the settings panel with each section, the preset panel with
    // its sections, and the preset box's popup rows.
    void paintEveryState (VeldmereEditor& e)
    {
        ticks (2);
        paintWindow();

        e.helpButton.setToggleState (true, juce::dontSendNotification);
        e.helpButton.onClick();
        e.readoutKnob = &e.tubeDriveKnob;
        e.updateValueReadout();
        e.dryWetOverlayShown = e.clipCeilingOverlayShown = true;
        ticks (30);
        ASSERT_TRUE (e.helpBubbleLabel.isVisible());
        paintWindow();
        e.readoutKnob = nullptr;

        const auto openEachSection = [this] (OptionsPanel& panel)
        {
            paintWindow();
            for (const auto& item : panel.getItems())
                if (item.kind == OptionsPanelItem::headerRow)
                {
                    panel.openSubPanel (PanelTestSupport::rowIndex (panel, item.text));
                    paintWindow();
                }
        };
        e.toggleSettingsPanel();
        openEachSection (e.settingsPanel);
        e.togglePresetPanel();
        openEachSection (e.presetPanel);
        e.presetPanel.dismiss();

        juce::Image rows (juce::Image::ARGB, 400, 30, true);
        juce::Graphics g (rows);
        for (juce::PopupMenu::MenuItemIterator it (*e.presetBox.getRootMenu(), true); it.next();)
        {
            const auto& item = it.getItem();
            e.customLookAndFeel.drawPopupMenuItem (g, { 0, 0, 400, 30 }, item.isSeparator, true, false, false,
                                                   item.subMenu != nullptr, item.text, {}, nullptr, nullptr);
        }
    }
};

// Each text of the window with the typeface it is drawn in.
struct DrawnText
{
    juce::String where, text;
    juce::Typeface::Ptr typeface;
};

void collectComponentTexts (VeldmereEditor& e, juce::Component& c, std::vector<DrawnText>& out)
{
    auto& look = e.customLookAndFeel;
    if (auto* label = dynamic_cast<juce::Label*> (&c))
        out.push_back ({ "label", label->getText(), look.getLabelFont (*label).getTypefacePtr() });
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
        out.push_back ({ "button", button->getButtonText(), look.getTextButtonFont (*button, button->getHeight()).getTypefacePtr() });
    if (auto* toggle = dynamic_cast<SlideToggle*> (&c))
        for (const auto& text : toggle->labels)
            out.push_back ({ "slide toggle", text, toggle->labelTypeface });
    for (auto* child : c.getChildren())
        collectComponentTexts (e, *child, out);
}

// Latin rows in Play, rows with Japanese in the Japanese face (the panels' and popups' rule).
juce::Typeface::Ptr rowTypeface (const juce::String& text)
{
    return containsJapanese (text) ? EmbeddedTypefaces::japanese() : EmbeddedTypefaces::latin();
}
} // namespace

TEST_F (WindowGlyphs, NoTextIsLaidOutInAMachineFont)
{
    processor->settings.row2Expanded = true;
    std::atomic_store (&processor->latestVersion, std::make_shared<const juce::String> ("9.0.0"));
    processor->updateAvailable = true;
    auto& e = open();
    paintEveryState (e);
    EXPECT_TRUE (spy.texts.isEmpty()) << describe (spy.texts);

    // The spy does see a machine font when one is used.
    juce::Image probe (juce::Image::ARGB, 50, 20, true);
    juce::Graphics g (probe);
    g.setFont (juce::Font (12.0f));
    g.drawText ("probe", 0, 0, 50, 20, juce::Justification::centred);
    EXPECT_TRUE (spy.texts.joinIntoString ("").contains ("probe"));
}

TEST_F (WindowGlyphs, EveryTextsTypefaceHasAllItsCharacters)
{
    processor->settings.row2Expanded = true;
    std::atomic_store (&processor->latestVersion, std::make_shared<const juce::String> ("9.0.0"));
    processor->updateAvailable = true;
    auto& e = open();
    ticks (2);

    std::vector<DrawnText> texts;
    collectComponentTexts (e, e, texts);

    e.toggleSettingsPanel();
    e.togglePresetPanel();
    for (auto* panel : { &e.settingsPanel, &e.presetPanel })
        for (const auto& item : panel->getItems())
            texts.push_back ({ "panel row", item.text, rowTypeface (item.text) });
    for (juce::PopupMenu::MenuItemIterator it (*e.presetBox.getRootMenu(), true); it.next();)
        texts.push_back ({ "preset popup", it.getItem().text, rowTypeface (it.getItem().text) });
    for (int i = 0; i < e.lpfScaleBox.getNumItems(); ++i)
        texts.push_back ({ "LPF popup", e.lpfScaleBox.getItemText (i), rowTypeface (e.lpfScaleBox.getItemText (i)) });
    texts.push_back ({ "preset box", e.presetBox.getTextWhenNothingSelected(), e.customLookAndFeel.getComboBoxFont (e.presetBox).getTypefacePtr() });

    // The bubble: the English paragraph in the Latin face, the rest in the Japanese one.
    for (const auto& [id, text] : helpTextTable())
    {
        texts.push_back ({ "help " + id, text.upToFirstOccurrenceOf ("\n", false, false), EmbeddedTypefaces::latin() });
        texts.push_back ({ "help " + id, text.fromFirstOccurrenceOf ("\n", false, false), EmbeddedTypefaces::japanese() });
    }

    // Painted directly: displays, meters, the CPU readout.
    for (const auto* painted : { "EQ Response", "10 100 1k 10k 20k 40k", "Transfer", "GR", "Harmonics", "H2 H3 H4 H5",
                                 "0.5 12.0", "-36 -30 -24 -18 -12 -6 0 IN OUT", "999%" })
        texts.push_back ({ "painted", painted, EmbeddedTypefaces::latin() });

    // The two boxes: titles and the About text in the Latin face, the warning's text in the Japanese one.
    texts.push_back ({ "about", aboutBoxTitle() + aboutBoxMessage(), EmbeddedTypefaces::latin() });
    texts.push_back ({ "warning title", ProfessionalWarning::title(), EmbeddedTypefaces::latin() });
    texts.push_back ({ "warning", ProfessionalWarning::message(), EmbeddedTypefaces::japanese() });

    ASSERT_GT (texts.size(), 200u);
    juce::StringArray problems;
    for (const auto& t : texts)
    {
        if (t.typeface == nullptr || ! EmbeddedTypefaces::isEmbedded (t.typeface.get()))
        {
            problems.add (t.where + " \"" + t.text + "\": not an embedded typeface");
            continue;
        }
        const auto missing = GlyphCoverage::missingCharacters (*t.typeface, t.text);
        if (missing.isNotEmpty())
            problems.add (t.where + " \"" + t.text + "\": " + t.typeface->getName() + " lacks \"" + missing + "\"");
    }
    EXPECT_TRUE (problems.isEmpty()) << describe (problems);
}

// The coverage check itself: Liberation Sans (when the machine has it) lacks the arrows that
// showed as boxes, and the embedded faces answer as they should.
TEST (GlyphCoverage, TellsPresentFromMissingCharacters)
{
    auto& play = *EmbeddedTypefaces::latin();
    auto& japanese = *EmbeddedTypefaces::japanese();
    const auto utf8 = [] (const char* s) { return juce::String::fromUTF8 (s); };
    EXPECT_EQ (GlyphCoverage::missingCharacters (play, "Abc -18 dBFS"), "");
    EXPECT_EQ (GlyphCoverage::missingCharacters (play, utf8 ("ギ")), utf8 ("ギ"));
    EXPECT_EQ (GlyphCoverage::missingCharacters (japanese, utf8 ("ギター")), "");
    EXPECT_FALSE (GlyphCoverage::hasGlyph (play, 0x25b6)) << "Play has no right-pointing triangle";

#if JUCE_LINUX // the machine font whose gaps showed as boxes is a Linux desktop's
    const auto liberation = juce::File ("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    if (! liberation.existsAsFile())
        GTEST_SKIP() << "fonts-liberation is not installed";
    juce::MemoryBlock data;
    ASSERT_TRUE (liberation.loadFileAsData (data));
    auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
    EXPECT_TRUE (GlyphCoverage::hasGlyph (*face, 'A'));
    EXPECT_TRUE (GlyphCoverage::hasGlyph (*face, 0x25cf)) << "the filled circle";
    EXPECT_FALSE (GlyphCoverage::hasGlyph (*face, 0x25b6)) << "its .notdef box stands in for the arrow";
    EXPECT_FALSE (GlyphCoverage::hasGlyph (*face, 0x25c0));
#endif
}

#if JUCE_LINUX // JUCE reads a font path from the environment on Linux only
// The same checks in a fresh process that sees no fonts of the machine at all, and one that sees
// only DejaVu (JUCE reads its font folders from JUCE_FONT_PATH when it is set): the window must
// not notice either way.
TEST (WindowGlyphsOnOtherMachines, SameResultWithoutSystemFontsAndWithOnlyDejaVu)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const juce::TemporaryFile emptyFolder;
    ASSERT_TRUE (emptyFolder.getFile().createDirectory());
    const auto dejaVu = juce::File ("/usr/share/fonts/truetype/dejavu");

    juce::StringArray fontPaths { emptyFolder.getFile().getFullPathName() };
    if (dejaVu.isDirectory())
        fontPaths.add (dejaVu.getFullPathName());

    for (const auto& fontPath : fontPaths)
    {
        juce::ChildProcess child;
        ASSERT_TRUE (child.start (juce::StringArray { "env", "JUCE_FONT_PATH=" + fontPath, self.getFullPathName(),
                                                      "--gtest_filter=WindowGlyphs.*:GlyphCoverage.*" }));
        const auto output = child.readAllProcessOutput();
        EXPECT_EQ (child.getExitCode(), 0u) << fontPath << "\n" << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 3 tests.")) << fontPath << "\n" << output;
    }
}
#endif
