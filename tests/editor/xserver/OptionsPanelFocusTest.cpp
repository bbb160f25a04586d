#include "XServerTestSupport.h"
#include "../PanelTestSupport.h"
#include "editor/panels/OptionsPanel.h"

using PanelTestSupport::pumpMessages;

namespace
{
struct FocusFixture : ::testing::Test
{
    XServerTestSupport::EditorWindow window;
    OptionsPanel panel;
    juce::TextButton elsewhere { "elsewhere" };
    // Counts onDismiss calls; every test expects exactly 0 or 1.
    int dismissed = 0;

    void SetUp() override
    {
        REQUIRE_X_SERVER();
        window.addChildComponent (panel);
        window.addAndMakeVisible (elsewhere);
        elsewhere.setBounds (10, 10, 80, 24);
        elsewhere.setWantsKeyboardFocus (true);
        panel.setOnDismiss ([this] { ++dismissed; });
        // Row 0 is an action row, row 1 the section header that openSubPanel (1) opens, and the
        // toggle row belongs to that section.
        panel.addItem ({ "Row", OptionsPanelItem::actionRow, false, true, 0, {}, {} });
        panel.addSectionHeader ("Section", "section");
        panel.addItem ({ "Inside", OptionsPanelItem::toggleRow, false, true, 0, "section", {} });
        pumpMessages (100);
    }
};
} // namespace

TEST_F (FocusFixture, FocusLostRightAfterOpeningKeepsThePanel)
{
    panel.showAt (600, 40, 590);
    // An embedded window refusing focus, or the host taking it back at once.
    elsewhere.grabKeyboardFocus();
    // Focus lands elsewhere and is then dropped within 100 ms, well inside the grace, so the panel
    // stays.
    juce::Component::unfocusAllComponents();
    pumpMessages (100);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_EQ (dismissed, 0);
}

TEST_F (FocusFixture, FocusMovingOutsideLaterClosesThePanel)
{
    panel.showAt (600, 40, 590);
    // Past the grace the panel must hold the focus, so a later loss counts.
    pumpMessages ((int) OptionsPanel::focusGraceMs + 100);
    ASSERT_TRUE (panel.hasKeyboardFocus (true)) << "the panel took focus when shown";

    elsewhere.grabKeyboardFocus();
    pumpMessages (100);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (dismissed, 1);
}

// A focus loss inside the grace is not forgotten: once the grace is over the panel either has the
// focus again, so Escape reaches it, or closes because another control took it.
TEST_F (FocusFixture, FocusTakenFromTheWindowInTheGraceComesBackAfterIt)
{
    panel.showAt (600, 40, 590);
    juce::Component::unfocusAllComponents();
    pumpMessages (100);
    ASSERT_TRUE (panel.isVisible());
    // 100 ms plus the full grace puts the check past the grace's end, when the panel must have
    // taken the focus back.
    pumpMessages ((int) OptionsPanel::focusGraceMs);
    ASSERT_TRUE (panel.isVisible());
    EXPECT_TRUE (panel.hasKeyboardFocus (true));

    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);
    // Sent through the window's peer, the key reaches the focused component, which must be the
    // panel.
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (50);
    EXPECT_FALSE (panel.isVisible()) << "Escape closes it";
    EXPECT_EQ (dismissed, 1);
}

TEST_F (FocusFixture, FocusTakenByAnotherControlInTheGraceClosesThePanelAfterIt)
{
    panel.showAt (600, 40, 590);
    elsewhere.grabKeyboardFocus();
    pumpMessages (100);
    EXPECT_TRUE (panel.isVisible()) << "still in the grace";
    // Past the grace, the focus still on another control closes the panel once.
    pumpMessages ((int) OptionsPanel::focusGraceMs);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (dismissed, 1);
}

TEST_F (FocusFixture, FocusMovingIntoTheSubPanelKeepsBoth)
{
    panel.showAt (600, 40, 590);
    panel.openSubPanel (1);
    auto* sub = panel.getSubPanel();
    ASSERT_NE (sub, nullptr);
    pumpMessages ((int) OptionsPanel::focusGraceMs + 100);

    // Focus moving into the panel's own sub-panel counts as staying inside, so neither closes.
    sub->grabKeyboardFocus();
    pumpMessages (100);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (sub->isVisible());
}

TEST_F (FocusFixture, PanelDeletedBeforeTheFocusCheckRunsIsSafe)
{
    auto doomed = std::make_unique<OptionsPanel>();
    window.addChildComponent (*doomed);
    doomed->addItem ({ "Row", OptionsPanelItem::actionRow, false, true, 0, {}, {} });
    doomed->showAt (600, 40, 590);
    pumpMessages ((int) OptionsPanel::focusGraceMs + 100);
    // Focus leaves and the panel is destroyed before any message is pumped, so whatever the focus
    // change posted runs only after the panel is gone; the test asks only that this does not
    // crash.
    elsewhere.grabKeyboardFocus();
    doomed.reset();
    pumpMessages (100);
    SUCCEED() << "the posted check found the panel gone";
}
