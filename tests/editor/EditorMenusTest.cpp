/*
 * Drives the editor's settings and preset panels as a user would. The tests toggle the panels,
 * click rows by their text and open sub-panels under section headers. They then check the editor,
 * the processor's settings and parameters, and the URLs handed to LinkOpener. SetUp empties the
 * preset folder before every test, after checking that its path carries the test marker. Link
 * tests swap LinkOpener's opener, and sometimes the maker site, for recorders, and restore both
 * before checking, so no real page opens.
 */
#include "EditorFixture.h"
#include "PanelTestSupport.h"
#include "editor/LinkOpener.h"
#include "editor/panels/PresetMenus.h"
#include "processor/StateXml.h"

namespace
{
class EditorMenus : public EditorFixture
{
protected:
    // The path check comes first so that deleteRecursively only runs on a folder whose path names
    // a test. A fatal failure in SetUp keeps gtest from running the test body.
    void SetUp() override
    {
        ASSERT_TRUE (VeldmereProcessor::getPresetFolder().getFullPathName().contains ("veldmere-test-"));
        VeldmereProcessor::getPresetFolder().deleteRecursively();
    }

    // Row lookup by text; a negative result means no such row, which the update-link test relies
    // on.
    static int indexOf (const OptionsPanel& panel, const juce::String& text) { return PanelTestSupport::rowIndex (panel, text); }
    static void click (OptionsPanel& panel, const juce::String& text) { PanelTestSupport::clickRow (panel, text); }

    // Hovers a section header, then clicks a row of its sub-panel.
    static void clickInSection (OptionsPanel& panel, const juce::String& header, const juce::String& text)
    {
        // openSubPanel takes the header's row index. The ASSERT returns only from this helper, so
        // after a failure the calling test goes on.
        panel.openSubPanel (indexOf (panel, header));
        ASSERT_NE (panel.getSubPanel(), nullptr);
        click (*panel.getSubPanel(), text);
    }

    // The raw parameter is a float; rounding gives the integer mode index the tests compare.
    int modelMode() { return juce::roundToInt (parameter ("modelMode")); }
};
} // namespace

// The row is collapsed first so that 125% yields the short design size, 1348 by 738, and a size
// row closes both the menu and its sub-panel.
TEST_F (EditorMenus, WindowSizeRowResizesStoresTheScaleAndClosesTheMenu)
{
    processor->settings.row2Expanded = false;
    auto& e = open();
    e.toggleSettingsPanel();
    ASSERT_TRUE (e.settingsPanel.isVisible());
    EXPECT_TRUE (e.settingsPanelOpen);
    EXPECT_EQ (e.settingsPanel.getItems().front().text, "About");

    clickInSection (e.settingsPanel, "Window Size", "125%");
    EXPECT_EQ (e.getWidth(), 1348);
    EXPECT_EQ (e.getHeight(), 738);
    EXPECT_EQ (processor->settings.editorScale.load(), 125);
    EXPECT_FALSE (e.settingsPanel.isVisible());
    EXPECT_FALSE (e.settingsPanel.getSubPanel()->isVisible());
    EXPECT_FALSE (e.settingsPanelOpen);
}

TEST_F (EditorMenus, PanelsOpenUnderTheirButtonsAtTheEditorsScaleAndCloseEachOther)
{
    auto& e = open();
    // At 150% the panel's uiScale is 1617 × 0.0009276438 ≈ 1.5. The panel's right edge lines up
    // with the settings button, and its top sits 6 pixels below that button.
    e.applyWindowScale (150);
    e.toggleSettingsPanel();
    EXPECT_FLOAT_EQ (e.settingsPanel.uiScale, (float) e.getWidth() * 0.0009276438f);
    EXPECT_EQ (e.settingsPanel.getRight(), e.settingsButton.getRight());
    EXPECT_EQ (e.settingsPanel.getY(), e.settingsButton.getBottom() + 6);

    // Opening either panel closes the other; toggling the one already open closes it; two preset
    // toggles in a row leave it shut.
    e.togglePresetPanel();
    EXPECT_TRUE (e.presetPanel.isVisible());
    EXPECT_FALSE (e.settingsPanel.isVisible());
    EXPECT_FALSE (e.settingsPanelOpen);
    EXPECT_EQ (e.presetPanel.getRight(), e.presetBox.getRight());

    e.toggleSettingsPanel();
    EXPECT_TRUE (e.settingsPanel.isVisible());
    EXPECT_FALSE (e.presetPanel.isVisible());

    e.toggleSettingsPanel();
    EXPECT_FALSE (e.settingsPanel.isVisible());
    EXPECT_FALSE (e.settingsPanelOpen);

    e.togglePresetPanel();
    e.togglePresetPanel();
    EXPECT_FALSE (e.presetPanel.isVisible());
}

// Sub-panels open on the side facing inward: the settings sub-panel's right edge meets its panel's
// left edge, and the preset sub-panel starts at its panel's right edge.
TEST_F (EditorMenus, SettingsSubPanelsOpenToTheLeftAndPresetSubPanelsToTheRight)
{
    auto& e = open();
    e.toggleSettingsPanel();
    e.settingsPanel.openSubPanel (indexOf (e.settingsPanel, "Reference Level"));
    EXPECT_EQ (e.settingsPanel.getSubPanel()->getRight(), e.settingsPanel.getX());

    e.togglePresetPanel();
    e.presetPanel.openSubPanel (indexOf (e.presetPanel, "Factory"));
    EXPECT_EQ (e.presetPanel.getSubPanel()->getX(), e.presetPanel.getRight());
    EXPECT_FALSE (e.settingsPanel.getSubPanel()->isVisible());
}

// Each case sets a mode, resets the remembered variants to 5 and 4, and clicks Secret Mode off. By
// the table, mode 5 becomes 6 with the hybrid memory 6. Modes 3 and 4 become 2 with the
// professional memory 2. Modes 1, 2 and 6 stay as they are, and the memories stay 5 and 4.
TEST_F (EditorMenus, TurningSecretModeOffDemotesTheLargerVariants)
{
    struct Case
    {
        int mode, demoted, lastHybrid, lastProfessional;
    };
    // Before each case the remembered variants are Hybrid+ (5) and Extreme (4).
    const Case cases[] = { { 5, 6, 6, 4 }, { 3, 2, 5, 2 }, { 4, 2, 5, 2 }, { 1, 1, 5, 4 }, { 2, 2, 5, 4 }, { 6, 6, 5, 4 } };
    auto& e = open();
    for (const auto& c : cases)
    {
        setParameter ("modelMode", (float) c.mode);
        e.lastHybridMode = 5;
        e.lastProfessionalMode = 4;
        processor->settings.proPlusEnabled = true;
        // Toggled open before each click and closed after it, since a toggle row leaves the menu
        // open.
        e.toggleSettingsPanel();
        click (e.settingsPanel, "Secret Mode");
        EXPECT_FALSE (processor->settings.proPlusEnabled.load());
        EXPECT_TRUE (e.settingsPanel.isVisible()) << "a toggle leaves the menu open";
        EXPECT_EQ (modelMode(), c.demoted) << c.mode;
        EXPECT_EQ (e.lastHybridMode, c.lastHybrid) << c.mode;
        EXPECT_EQ (e.lastProfessionalMode, c.lastProfessional) << c.mode;
        e.toggleSettingsPanel();
    }

    // Turning it on changes no mode.
    setParameter ("modelMode", 2.0f);
    // Turning the setting back on keeps mode 2 and leaves both remembered variants untouched by
    // any demotion.
    e.toggleSettingsPanel();
    click (e.settingsPanel, "Secret Mode");
    EXPECT_TRUE (processor->settings.proPlusEnabled.load());
    EXPECT_EQ (modelMode(), 2);
}

// The click stores the setting and ticks its row, but with no display the context stays detached;
// a second click turns the setting off again.
TEST_F (EditorMenus, OpenGLRowStoresTheSettingAndNeverAttachesWithoutADisplay)
{
    processor->settings.useOpenGL = false;
    auto& e = open();
    e.toggleSettingsPanel();
    click (e.settingsPanel, "OpenGL Renderer");
    EXPECT_TRUE (processor->settings.useOpenGL.load());
    EXPECT_FALSE (e.openGLContext.isAttached());
    EXPECT_TRUE (e.settingsPanel.getItems()[(size_t) indexOf (e.settingsPanel, "OpenGL Renderer")].ticked);

    click (e.settingsPanel, "OpenGL Renderer");
    EXPECT_FALSE (processor->settings.useOpenGL.load());
}

// Each setting is chosen from the menu and the state is saved. Then editor.reset() runs and the
// block is loaded into a new processor, so the read-back depends only on the saved state. Bounce
// Quality is chosen twice, to a model and then to the auto option, and both must survive.
TEST_F (EditorMenus, SettingsChosenInTheMenuSurviveAHostStateRoundTrip)
{
    auto& e = open();
    e.toggleSettingsPanel();
    clickInSection (e.settingsPanel, "Reference Level", "-20 dBFS = +4 dBu");
    clickInSection (e.settingsPanel, "Bounce Quality", "Extreme");
    clickInSection (e.settingsPanel, "Bounce Quality", "Auto 4x Oversampling");
    for (const auto* toggle : { "Edit While Bypassed", "Value Edit", "Clipper Bias Mode", "OpenGL Renderer", "Secret Mode" })
        click (e.settingsPanel, toggle);
    clickInSection (e.settingsPanel, "Window Size", "80%");

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    editor.reset();
    VeldmereProcessor restored { juce::String() };
    restored.setStateInformation (state.getData(), (int) state.getSize());

    const auto& s = restored.settings;
    EXPECT_EQ (s.refLevel.load(), 0);
    EXPECT_EQ (s.bounceModel.load(), 5);
    EXPECT_TRUE (s.bounceAutoOS.load());
    EXPECT_TRUE (s.editWhileBypassed.load());
    EXPECT_TRUE (s.showValues.load());
    EXPECT_TRUE (s.clipBiasMode.load());
    EXPECT_FALSE (s.useOpenGL.load());
    EXPECT_TRUE (s.proPlusEnabled.load());
    EXPECT_EQ (s.editorScale.load(), 80);
}

// Both seams are swapped for the test. The recorder captures opened by reference, so it is
// restored before the asserts while opened still exists. The manual link is built on the maker
// site set here.
TEST_F (EditorMenus, LinksGoThroughTheLinkSeam)
{
    const ScopedMakerSite site ("http://127.0.0.1:9");
    std::vector<juce::String> opened;
    const auto previous = LinkOpener::replace ([&] (const juce::URL& url) { opened.push_back (url.toString (true)); });
    // Published through atomic_store because updateUrl and latestVersion are shared pointers read
    // atomically.
    std::atomic_store (&processor->updateUrl, std::make_shared<const juce::String> ("http://127.0.0.1:9/download"));
    std::atomic_store (&processor->latestVersion, std::make_shared<const juce::String> ("9.0.0"));
    processor->updateAvailable = true;

    auto& e = open();
    e.toggleSettingsPanel();
    click (e.settingsPanel, "Update Available: v9.0.0");
    // The menu has to be opened again before the Manual row can be clicked.
    EXPECT_FALSE (e.settingsPanel.isVisible()) << "an action row closes the menu";
    e.toggleSettingsPanel();
    click (e.settingsPanel, "Manual");
    LinkOpener::replace (previous);

    ASSERT_EQ (opened.size(), 2u);
    EXPECT_EQ (opened[0], "http://127.0.0.1:9/download");
    EXPECT_EQ (opened[1], "http://127.0.0.1:9/products/QLX-404_Veldmere/manual.html");
}

// The version document may come over plain HTTP or from a tampered answer: only web links open.
TEST_F (EditorMenus, UpdateNoticeOpensOnlyWebLinks)
{
    struct Case
    {
        const char* link;
        bool opens;
    };
    const Case cases[] { { "http://127.0.0.1:9/download", true },
                         { "https://127.0.0.1:9/download", true },
                         { "HTTPS://127.0.0.1:9/download", true },
                         { "file:///etc/passwd", false },
                         { "file:/etc/passwd", false },
                         { "javascript:alert(1)", false },
                         { "veldmere-helper://run?x=1", false },
                         { "/usr/bin/xterm", false },
                         { "https://", false },
                         { "", false } };
    std::atomic_store (&processor->latestVersion, std::make_shared<const juce::String> ("9.0.0"));
    processor->updateAvailable = true;
    auto& e = open();

    for (const auto& c : cases)
    {
        std::vector<juce::String> opened;
        // A new recorder for each case, restored before the check so a failed expectation can't
        // leave it installed.
        const auto previous = LinkOpener::replace ([&] (const juce::URL& url) { opened.push_back (url.toString (true)); });
        std::atomic_store (&processor->updateUrl, std::make_shared<const juce::String> (c.link));
        e.toggleSettingsPanel();
        // The notice row shows whatever the link is; only the click's effect depends on it.
        ASSERT_GE (indexOf (e.settingsPanel, "Update Available: v9.0.0"), 0) << "the notice shows either way: " << c.link;
        click (e.settingsPanel, "Update Available: v9.0.0");
        LinkOpener::replace (previous);
        EXPECT_EQ (opened.size(), c.opens ? 1u : 0u) << c.link;
    }
}

// The default build names no maker site: nothing may promise a page it cannot open.
TEST_F (EditorMenus, WithoutAMakerSiteTheHomeButtonHidesAndTheManualRowIsOff)
{
    for (const bool withSite : { false, true })
    {
        // The site is set before open() and both seams are restored before the check.
        // editor.reset() at the end lets the next pass open a new editor under the other site.
        const auto previousSite = LinkOpener::replaceMakerSite (withSite ? "http://127.0.0.1:9" : "");
        std::vector<juce::String> opened;
        const auto previous = LinkOpener::replace ([&] (const juce::URL& url) { opened.push_back (url.toString (true)); });
        auto& e = open();
        EXPECT_EQ (e.homeButton.isVisible(), withSite);
        e.toggleSettingsPanel();
        // With no site the Manual row is disabled, and clicking it opens nothing.
        EXPECT_EQ (PanelTestSupport::rowNamed (e.settingsPanel, "Manual").enabled, withSite);
        click (e.settingsPanel, "Manual");
        LinkOpener::replace (previous);
        LinkOpener::replaceMakerSite (previousSite);
        EXPECT_EQ (opened.size(), withSite ? 1u : 0u);
        editor.reset();
    }
}

// A save that finishes while the panel is open renumbers the box's entries under the open rows.
TEST_F (EditorMenus, PresetRowChosenAfterARefreshMarksItsOwnFile)
{
    const auto folder = VeldmereProcessor::getPresetFolder();
    // Writes the processor's current state as a preset under name in the test folder, through the
    // processor's static save callback, and asserts the file exists.
    const auto save = [this, &folder] (const char* name)
    {
        const auto file = folder.getChildFile (name);
        VeldmereProcessor::onSavePresetChosen (processor.get(), processor->aliveFlag, *processor->createPresetXml(), file);
        ASSERT_TRUE (file.existsAsFile());
    };
    save ("b.tspd");
    auto& e = open();
    ASSERT_EQ (e.userPresetFiles.size(), 1);
    e.togglePresetPanel();
    ASSERT_TRUE (e.presetPanel.isVisible());

    save ("a.tspd"); // sorts before b: b's entry moves from 1001 to 1002
    // The editor picks up the new file on the next tick, not at the save itself.
    ticks (1);
    ASSERT_EQ (e.userPresetFiles.size(), 2);
    ASSERT_TRUE (e.presetPanel.isVisible()) << "the refresh leaves the open panel alone";
    // The row showing b was built before the refresh; clicking it must select b's new id 1002, not
    // the 1001 it held when the panel opened.
    click (e.presetPanel, "b");
    EXPECT_EQ (e.presetBox.getText(), "b");
    EXPECT_EQ (e.presetBox.getSelectedId(), 1002);

    // Opened again, every row stands for its own entry.
    e.togglePresetPanel();
    // Closed and opened again, the panel rebuilds its rows, and each row still selects its own
    // entry.
    e.togglePresetPanel();
    click (e.presetPanel, "a");
    EXPECT_EQ (e.presetBox.getText(), "a");
    click (e.presetPanel, "b");
    EXPECT_EQ (e.presetBox.getText(), "b");
}

TEST_F (EditorMenus, PresetPanelChoiceMarksTheBoxAndASaveRefreshesItOnTheNextTick)
{
    // The file a new processor installs (the fixture's was removed by SetUp).
    processor->installVocalChainPreset();
    // installVocalChainPreset writes the file SetUp removed, so the box lists exactly one user
    // preset, with id 1001.
    auto& e = open();
    ASSERT_EQ (e.userPresetFiles.size(), 1);
    e.togglePresetPanel();
    e.presetPanel.openSubPanel (indexOf (e.presetPanel, "Vocal"));
    click (*e.presetPanel.getSubPanel(), "Vocal Chain");
    EXPECT_EQ (e.presetBox.getSelectedId(), 1001);
    EXPECT_EQ (e.presetBox.getText(), "Vocal Chain");
    EXPECT_TRUE (e.presetPanel.isVisible()) << "a preset choice leaves the panel open";
    // A panel choice sets the box without its change handler running, so reopenPresetPopup stays
    // false; the last test shows the opposite path.
    EXPECT_FALSE (e.reopenPresetPopup) << "the box's change handler did not run";

    const auto saved = VeldmereProcessor::getPresetFolder().getChildFile ("Saved.tspd");
    // Until the next tick the count stays at 1; after ticks(1) it is 2, and the refresh clears the
    // box's selection and text.
    VeldmereProcessor::onSavePresetChosen (processor.get(), processor->aliveFlag, *processor->createPresetXml(), saved);
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (e.userPresetFiles.size(), 1);
    ticks (1);
    EXPECT_EQ (e.userPresetFiles.size(), 2);
    EXPECT_EQ (e.presetBox.getSelectedId(), 0) << "a refresh clears the selection";
    EXPECT_EQ (e.presetBox.getText(), "");
}

TEST_F (EditorMenus, BoxChoiceLoadsAndAsksForThePopupAgain)
{
    // A choice in the box itself, sent as a synchronous notification, loads the first factory
    // preset, checked through its first stored value, and sets reopenPresetPopup.
    auto& e = open();
    e.presetBox.setSelectedId (PresetIds::firstFactoryPreset, juce::sendNotificationSync);
    const auto factory = getFactoryPresets();
    const auto& [id, value] = factory.front().values.front();
    EXPECT_FLOAT_EQ (parameter (id.toRawUTF8()), value);
    EXPECT_TRUE (e.reopenPresetPopup);
}
