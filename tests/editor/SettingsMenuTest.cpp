/*
 * Checks fillSettingsPanel, which turns a processor's settings and a SettingsMenuActions bundle
 * into the settings panel's rows. The fixture replaces every action with a lambda that appends a
 * short string to calls, so a test reads that log to see what a row asked for, and reads the
 * settings directly for rows that store their own value. Rows take their ticks, enablement and
 * update link from the state at build time, so each test calls build again after changing that
 * state. A separate test checks how demotedModelMode maps each bounce model value.
 */
#include "../ProcessorTestSupport.h"
#include "PanelTestSupport.h"
#include "editor/panels/OptionsPanel.h"
#include "editor/panels/SettingsMenu.h"

using namespace ProcessorTestSupport;

namespace
{
class SettingsMenu : public FreshHome
{
protected:
    // Created in SetUp, after the base setup has run, so each test starts from a new processor.
    std::unique_ptr<VeldmereProcessor> processor;
    // Reused across calls to build within one test; each build refills it.
    OptionsPanel panel;
    SettingsMenuActions actions;
    // Action calls in the order they happened; tests clear it between phases.
    std::vector<juce::String> calls;

    void SetUp() override
    {
        FreshHome::SetUp();
        processor = std::make_unique<VeldmereProcessor> (juce::String());
        actions.setWindowScale = [this] (int p) { calls.push_back ("scale " + juce::String (p)); };
        actions.setOpenGLEnabled = [this] (bool on) { calls.push_back (on ? "gl on" : "gl off"); };
        actions.demoteModelMode = [this] { calls.push_back ("demote"); };
        actions.showAboutBox = [this] { calls.push_back ("about"); };
        actions.openLink = [this] (const juce::String& url) { calls.push_back ("open " + url); };
        // The Manual row's action is expected to pass this exact string to openLink.
        actions.manualUrl = "http://127.0.0.1:9/products/QLX-404_Veldmere/manual.html";
    }

    // Call again after changing settings or announcing an update, since rows keep what was true
    // when they were built.
    void build() { fillSettingsPanel (panel, *processor, actions); }

    // "kind ticked/enabled text @section group" per row; ticks '*', disabled '-'.
    juce::StringArray describeRows() const
    {
        juce::StringArray rows;
        for (const auto& item : panel.getItems())
            rows.add (juce::String (item.kind) + (item.ticked ? "*" : " ") + (item.enabled ? " " : "-") + item.text + " @"
                      + item.sectionId + " " + juce::String (item.radioGroup));
        return rows;
    }

    const OptionsPanelItem& rowNamed (const juce::String& text) const { return PanelTestSupport::rowNamed (panel, text); }

    // Swaps each string's shared_ptr in whole with atomic_store, and raises updateAvailable only
    // after both strings are in place.
    void announceUpdate (const juce::String& version, const juce::String& url)
    {
        std::atomic_store (&processor->latestVersion, std::make_shared<const juce::String> (version));
        std::atomic_store (&processor->updateUrl, std::make_shared<const juce::String> (url));
        processor->updateAvailable = true;
    }
};
} // namespace

TEST_F (SettingsMenu, RowsAndTicksFollowTheSettings)
{
    auto& s = processor->settings;
    s.editorScale = 125;
    s.refLevel = 0;
    s.editWhileBypassed = true;
    s.showValues = false;
    s.clipBiasMode = true;
    s.useOpenGL = false;
    s.proPlusEnabled = true;
    s.bounceAutoOS = true;
    s.bounceModel = 4;
    build();

    // No update was announced, so About is the first row and Manual the last. The radio group
    // numbers keep window sizes (300), reference level (100) and bounce quality (200) apart.
    // Traced from the settings: refLevel 0 ticks the -20 dBFS row rather than the Default one,
    // bounceModel 4 ticks Professional+, and showValues and useOpenGL false leave Value Edit and
    // OpenGL Renderer unticked.
    const juce::StringArray expected {
        "0  About @ 0",
        "4  Window Size @windowSize 0",
        "2  75% @windowSize 300", "2  80% @windowSize 300", "2  90% @windowSize 300", "2  100% (Default) @windowSize 300",
        "2  110% @windowSize 300", "2  120% @windowSize 300", "2* 125% @windowSize 300", "2  130% @windowSize 300",
        "2  140% @windowSize 300", "2  150% @windowSize 300",
        "3   @ 0",
        "4  Reference Level @refLevel 0",
        "2  -18 dBFS = +4 dBu (Default) @refLevel 100", "2* -20 dBFS = +4 dBu @refLevel 100",
        "3   @ 0",
        "1* Edit While Bypassed @ 0", "1  Value Edit @ 0", "1* Clipper Bias Mode @ 0", "1  OpenGL Renderer @ 0",
        "3   @ 0",
        "1* Secret Mode @ 0",
        "3   @ 0",
        "4  Bounce Quality @bounceQuality 0",
        "1* Auto 4x Oversampling @bounceQuality 0",
        "3   @bounceQuality 0",
        "2  Match Realtime @bounceQuality 200", "2  Hybrid- @bounceQuality 200", "2  Hybrid @bounceQuality 200",
        "2  Hybrid+ @bounceQuality 200", "2  Professional @bounceQuality 200", "2* Professional+ @bounceQuality 200",
        "2  Extreme @bounceQuality 200",
        "3   @ 0",
        "0  Manual @ 0",
    };
    EXPECT_EQ (PanelTestSupport::lines (describeRows()), PanelTestSupport::lines (expected));
}

TEST_F (SettingsMenu, UpdateRowComesFirstOnlyWhenAnnouncedAndKeepsItsLink)
{
    build();
    // With nothing announced, no update row is placed above About.
    EXPECT_EQ (panel.getItems().front().text, "About");

    announceUpdate ("1.2.0", "http://127.0.0.1:9/download");
    build();
    // Guards the indexing below.
    ASSERT_GE (panel.getItems().size(), 3u);
    EXPECT_EQ (panel.getItems()[0].text, "Update Available: v1.2.0");
    EXPECT_EQ (panel.getItems()[1].kind, OptionsPanelItem::separatorRow);
    EXPECT_EQ (panel.getItems()[2].text, "About");

    // The link is the one known when the menu was built.
    announceUpdate ("1.3.0", "http://127.0.0.1:9/other");
    // announceUpdate has just changed the link to the other address, yet the row opens the first
    // one.
    panel.getItems()[0].action();
    rowNamed ("Manual").action();
    rowNamed ("About").action();
    // Actions run in click order: update link, then Manual, then About.
    EXPECT_EQ (calls, (std::vector<juce::String> { "open http://127.0.0.1:9/download",
                                                   "open http://127.0.0.1:9/products/QLX-404_Veldmere/manual.html", "about" }));

    calls.clear();
    // With an empty link the update row is still first after the rebuild, but its action opens
    // nothing.
    announceUpdate ("1.3.0", "");
    build();
    panel.getItems()[0].action();
    EXPECT_TRUE (calls.empty()) << "no link, nothing opened";
}

TEST_F (SettingsMenu, RowsStoreTheirSettings)
{
    auto& s = processor->settings;
    s.refLevel = 1;
    s.bounceModel = 0;
    s.editWhileBypassed = false;
    s.showValues = true;
    s.clipBiasMode = false;
    s.bounceAutoOS = false;
    build();

    // refLevel starts at 1, so each click changes it: the -20 dBFS row stores 0 and the Default
    // row stores 1.
    rowNamed ("-20 dBFS = +4 dBu").action();
    EXPECT_EQ (s.refLevel.load(), 0);
    rowNamed ("-18 dBFS = +4 dBu (Default)").action();
    EXPECT_EQ (s.refLevel.load(), 1);

    // The stored values do not follow the row order. Hybrid- stores 6, and Match Realtime comes
    // last so that every click changes the value from the one before.
    const std::pair<const char*, int> bounce[] = { { "Hybrid-", 6 }, { "Hybrid", 1 }, { "Hybrid+", 2 }, { "Professional", 3 },
                                                   { "Professional+", 4 }, { "Extreme", 5 }, { "Match Realtime", 0 } };
    for (const auto& [text, value] : bounce)
    {
        rowNamed (text).action();
        EXPECT_EQ (s.bounceModel.load(), value) << text;
    }

    // All four settings start opposite to what is expected below, so each toggle row inverts its
    // setting.
    rowNamed ("Edit While Bypassed").action();
    rowNamed ("Value Edit").action();
    rowNamed ("Clipper Bias Mode").action();
    rowNamed ("Auto 4x Oversampling").action();
    EXPECT_TRUE (s.editWhileBypassed.load());
    EXPECT_FALSE (s.showValues.load());
    EXPECT_TRUE (s.clipBiasMode.load());
    EXPECT_TRUE (s.bounceAutoOS.load());

    // A window-size row stores nothing itself; it hands the percentage, 125, to setWindowScale.
    rowNamed ("125%").action();
    EXPECT_EQ (calls, (std::vector<juce::String> { "scale 125" }));
}

// The row writes nothing to useOpenGL; it calls setOpenGLEnabled with the inverse of the setting
// seen at build time.
TEST_F (SettingsMenu, OpenGLRowAsksForTheFlippedSetting)
{
    for (const bool on : { true, false })
    {
        calls.clear();
        processor->settings.useOpenGL = on;
        build();
        rowNamed ("OpenGL Renderer").action();
        EXPECT_EQ (calls, (std::vector<juce::String> { on ? "gl off" : "gl on" }));
    }
}

TEST_F (SettingsMenu, TurningSecretModeOffDemotesButTurningItOnDoesNot)
{
    processor->settings.proPlusEnabled = true;
    build();
    // Turning the mode off clears proPlusEnabled and calls demoteModelMode once.
    rowNamed ("Secret Mode").action();
    EXPECT_FALSE (processor->settings.proPlusEnabled.load());
    EXPECT_EQ (calls, (std::vector<juce::String> { "demote" }));

    calls.clear();
    // Rebuilt so the row starts from the cleared setting; turning the mode on sets the flag and
    // does not call demoteModelMode.
    build();
    rowNamed ("Secret Mode").action();
    EXPECT_TRUE (processor->settings.proPlusEnabled.load());
    EXPECT_TRUE (calls.empty());
}

TEST_F (SettingsMenu, BounceRowsFollowNetworkReadinessNotSecretMode)
{
    auto& bank = processor->engine.modelBank;
    processor->settings.proPlusEnabled = false;

    struct Case
    {
        bool tube, trans, enabled;
    };
    // Hybrid+ is disabled only when neither of its networks is loaded. proPlusEnabled is false
    // throughout, and Professional+ and Extreme stay enabled, so Secret Mode does not gate them.
    const Case cases[] = { { false, false, false }, { true, false, true }, { false, true, true }, { true, true, true } };
    for (const auto& c : cases)
    {
        bank.filmHybridPlus.tubeLoaded = c.tube;
        bank.filmHybridPlus.transLoaded = c.trans;
        build();
        EXPECT_EQ (rowNamed ("Hybrid+").enabled, c.enabled) << c.tube << c.trans;
        EXPECT_TRUE (rowNamed ("Hybrid").enabled);
        EXPECT_TRUE (rowNamed ("Professional+").enabled);
        EXPECT_TRUE (rowNamed ("Extreme").enabled);
    }

    // Hybrid- and Hybrid each follow their own bank entry.
    bank.filmHybridMinus.tubeLoaded = bank.filmHybridMinus.transLoaded = false;
    bank.filmHybrid.tubeLoaded = bank.filmHybrid.transLoaded = false;
    build();
    EXPECT_FALSE (rowNamed ("Hybrid-").enabled);
    EXPECT_FALSE (rowNamed ("Hybrid").enabled);

    // A disabled row stays unchosen when clicked in its sub-panel.
    juce::Component parent;
    // The parent gives the panel room to show at x 1000 with height 590 before its Bounce Quality
    // sub-panel is opened.
    parent.setBounds (0, 0, 1078, 590);
    parent.addChildComponent (panel);
    panel.showAt (1000, 40, 590);
    panel.openSubPanel (PanelTestSupport::rowIndex (panel, "Bounce Quality"));
    auto* sub = panel.getSubPanel();
    ASSERT_NE (sub, nullptr);
    const int hybrid = PanelTestSupport::rowIndex (*sub, "Hybrid");
    PanelTestSupport::clickRow (*sub, hybrid);
    // The click on the disabled Hybrid row leaves bounceModel at 0 and the row unticked.
    EXPECT_EQ (processor->settings.bounceModel.load(), 0);
    EXPECT_FALSE (sub->getItems()[(size_t) hybrid].ticked);
}

TEST (DemotedModelMode, LargerVariantsFallBackWhenSecretModeIsOff)
{
    // Values 0, 1, 2 and 6 map to themselves. Professional (3) and Professional+ (4) fall back to
    // Hybrid+ (2), and Extreme (5) falls back to Hybrid- (6), using the row values from
    // RowsStoreTheirSettings.
    const std::pair<int, int> cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 2 }, { 4, 2 }, { 5, 6 }, { 6, 6 } };
    for (const auto& [mode, demoted] : cases)
        EXPECT_EQ (demotedModelMode (mode), demoted) << mode;
}
