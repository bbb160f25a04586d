/*
 * Drives OptionsPanel directly through its mouse, wheel and key handlers, with no window, to pin
 * its layout, scrolling and row behaviour. At uiScale 1, heights follow from 6 units of padding
 * above and below, 26 per row or header and 10 per separator. Rows that carry a section id appear
 * only in the sub-panel that their header opens on hover. PanelFixture keeps the panel, and any
 * sub-panel it opens, inside one editor-sized parent. It logs each row action by name, so tests
 * can check which actions ran and in what order.
 */
#include "PanelTestSupport.h"
#include "editor/look/Palette.h"
#include "editor/panels/OptionsPanel.h"

#include <gtest/gtest.h>

using PanelTestSupport::mouseAt;

namespace
{
OptionsPanelItem row (const juce::String& text, int kind, bool ticked = false, bool enabled = true, int group = 0,
                      const juce::String& section = {}, std::function<void()> action = {})
{
    // Fields go in the order text, kind, ticked, enabled, radio group, section id and action.
    return { text, kind, ticked, enabled, group, section, std::move (action) };
}

// A parent the size of an editor, with the panel in it (the sub-panel goes into the same parent).
struct PanelFixture : ::testing::Test
{
    juce::Component parent;
    OptionsPanel panel;
    std::vector<juce::String> log;

    PanelFixture()
    {
        parent.setBounds (0, 0, 1078, 590);
        // addChildComponent leaves the panel hidden until showAt makes it visible.
        parent.addChildComponent (panel);
    }

    std::function<void()> logs (const juce::String& entry)
    {
        // The closure captures this, so it must not outlive the fixture.
        return [this, entry] { log.push_back (entry); };
    }

    void click (OptionsPanel& target, int index) { PanelTestSupport::clickRow (target, index); }
    void hover (int index) { PanelTestSupport::hoverRow (panel, index); }

    // Two sections with radio rows of the same group as a main-panel row, as the preset menu has.
    void addSectionedRows()
    {
        // Main, One and Two share radio group 500, though One and Two sit in section first and so
        // appear only in its sub-panel.
        panel.addItem (row ("Main", OptionsPanelItem::radioRow, true, true, 500, {}, logs ("main")));
        panel.addSeparator();
        panel.addSectionHeader ("First", "first");
        panel.addItem (row ("One", OptionsPanelItem::radioRow, false, true, 500, "first", logs ("one")));
        panel.addItem (row ("Two", OptionsPanelItem::radioRow, false, true, 500, "first", logs ("two")));
        panel.addSectionHeader ("Second", "second");
        panel.addItem (row ("Three", OptionsPanelItem::toggleRow, false, true, 0, "second", logs ("three")));
    }
};
} // namespace

TEST_F (PanelFixture, SizesCountOnlyRowsShownInThePanelItself)
{
    addSectionedRows();
    // Shown here: Main, separator, two headers.
    EXPECT_EQ (panel.getTotalHeight(), 12 + 26 + 10 + 26 + 26);

    // At 1.25 the 100-unit height becomes 125 pixels.
    panel.uiScale = 1.25f;
    EXPECT_EQ (panel.getTotalHeight(), juce::roundToInt (100 * 1.25f));

    // showAt takes the right edge. At scale 1.25 the 240-unit width is 300 pixels, so the panel
    // spans 700 to 1000.
    panel.showAt (1000, 40, 590);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (1000 - 300, 40, 300, 125));
    EXPECT_TRUE (panel.isVisible());

    // The separator (index 1) is never hit; the rows around it are.
    EXPECT_EQ (panel.getItemIndexAt (6.0f * 1.25f), 0);
    // The separator spans 32 to 42 units. Its middle, 37, hits nothing, while 42, where the First
    // header starts, hits index 2.
    EXPECT_EQ (panel.getItemIndexAt ((6.0f + 26.0f + 5.0f) * 1.25f), -1);
    EXPECT_EQ (panel.getItemIndexAt ((6.0f + 26.0f + 10.0f) * 1.25f), 2);
    // Two pixels down is inside the top padding, which belongs to no row.
    EXPECT_EQ (panel.getItemIndexAt (2.0f), -1);
}

TEST_F (PanelFixture, PanelNearTheBottomMovesUpAndNeverLeavesTheParent)
{
    for (int i = 0; i < 4; ++i)
        panel.addItem (row ("Row " + juce::String (i), OptionsPanelItem::actionRow));

    // Placing the 240-wide panel's right edge at 100 would put its left edge at -140, so the left
    // edge is held at 0. The top is moved up until the bottom meets 590.
    panel.showAt (100, 560, 590); // 116 px tall, would end at 676
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 590 - 116, 240, 116));
}

TEST_F (PanelFixture, ShortenedPanelScrollsWithItsFades)
{
    for (int i = 0; i < 30; ++i)
        panel.addItem (row ("R" + juce::String (i), OptionsPanelItem::actionRow));
    panel.showAt (400, 100, 400);

    // 30 rows of 26 plus 12 of padding give 792 units, far more than fits.
    ASSERT_EQ (panel.getContentHeight(), 12 + 30 * 26);
    ASSERT_EQ (panel.getHeight(), 400 - 6) << "ends 6 units above the limit";
    ASSERT_EQ (panel.getY(), 6);
    // 792 less the 394 shown gives 398.
    const float maxScroll = (float) (panel.getContentHeight() - panel.getHeight());

    // An accent pixel in the middle of the top or bottom 12-unit band is the arrow of a fade.
    const auto arrowShown = [this] (bool top)
    {
        const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        const int y0 = top ? 1 : panel.getHeight() - 12;
        for (int y = y0; y < y0 + 11; ++y)
            for (int x = panel.getWidth() / 2 - 8; x <= panel.getWidth() / 2 + 8; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Blue above 180 with red below 150 is taken as the accent colour of a fade arrow.
                if (c.getBlue() > 180 && c.getRed() < 150)
                    return true;
            }
        return false;
    };

    EXPECT_FALSE (arrowShown (true));
    EXPECT_TRUE (arrowShown (false));

    // A wheel delta of -0.5 scrolls down 39 units, one and a half rows, while positive deltas
    // scroll back up.
    panel.mouseWheelMove (mouseAt (panel, 10, 10), PanelTestSupport::wheel (-0.5f));
    // At offset 39, y 6 is content y 45, which falls in row 1 (32 to 58).
    EXPECT_FLOAT_EQ (panel.getScrollOffset(), 39.0f);
    EXPECT_TRUE (arrowShown (true));
    EXPECT_TRUE (arrowShown (false));
    // Scrolled rows are hit where they now are.
    EXPECT_EQ (panel.getItemIndexAt (6.0f), 1);

    // A huge delta is clamped to the 398 limit, and at the end only the top fade shows.
    panel.mouseWheelMove (mouseAt (panel, 10, 10), PanelTestSupport::wheel (-100.0f));
    EXPECT_FLOAT_EQ (panel.getScrollOffset(), maxScroll);
    EXPECT_TRUE (arrowShown (true));
    EXPECT_FALSE (arrowShown (false));

    // Scrolling back the other way clamps at 0.
    panel.mouseWheelMove (mouseAt (panel, 10, 10), PanelTestSupport::wheel (100.0f));
    EXPECT_FLOAT_EQ (panel.getScrollOffset(), 0.0f);
}

TEST_F (PanelFixture, PanelThatFitsDoesNotScroll)
{
    panel.addItem (row ("Only", OptionsPanelItem::actionRow));
    panel.showAt (400, 0, 590);
    // A single row takes 38 units, which fits under the 590 limit, so the wheel has nothing to
    // scroll.
    panel.mouseWheelMove (mouseAt (panel, 10, 10), PanelTestSupport::wheel (-1.0f));
    EXPECT_EQ (panel.getScrollOffset(), 0.0f);
}

TEST_F (PanelFixture, RowsActByKind)
{
    int dismissed = 0;
    // The dismiss callback also writes to log, so its order against the row actions can be
    // checked.
    panel.setOnDismiss ([&] { log.push_back ("dismissed"); ++dismissed; });
    panel.addItem (row ("Act", OptionsPanelItem::actionRow, false, true, 0, {}, logs ("act")));
    panel.addItem (row ("Flip", OptionsPanelItem::toggleRow, false, true, 0, {}, logs ("flip")));
    panel.addItem (row ("Off", OptionsPanelItem::toggleRow, false, false, 0, {}, logs ("off")));
    panel.addItem (row ("A", OptionsPanelItem::radioRow, true, true, 100, {}, logs ("a")));
    panel.addItem (row ("B", OptionsPanelItem::radioRow, false, true, 100, {}, logs ("b")));
    panel.addItem (row ("C", OptionsPanelItem::radioRow, true, true, 200, {}, logs ("c")));
    panel.addItem (row ("Dim", OptionsPanelItem::radioRow, false, false, 100, {}, logs ("dim")));
    panel.showAt (400, 0, 590);

    // Disabled rows neither run their action, change their tick nor close the panel.
    click (panel, 2); // disabled toggle
    click (panel, 6); // disabled radio
    EXPECT_TRUE (log.empty());
    EXPECT_TRUE (panel.isVisible());
    EXPECT_FALSE (panel.getItems()[2].ticked);
    EXPECT_FALSE (panel.getItems()[6].ticked);

    // A toggle flips its own tick, and a radio ticks itself and unticks the rest of its group,
    // 100. Both leave the panel open, and C in group 200 keeps its tick.
    click (panel, 1);
    click (panel, 4);
    EXPECT_TRUE (panel.isVisible());
    EXPECT_TRUE (panel.getItems()[1].ticked);
    EXPECT_FALSE (panel.getItems()[3].ticked);
    EXPECT_TRUE (panel.getItems()[4].ticked);
    EXPECT_TRUE (panel.getItems()[5].ticked) << "another group keeps its choice";

    // An action row closes the panel, and the log shows that the dismiss callback ran before the
    // row's action.
    click (panel, 0);
    EXPECT_FALSE (panel.isVisible());
    EXPECT_EQ (dismissed, 1);
    EXPECT_EQ (log, (std::vector<juce::String> { "flip", "b", "dismissed", "act" }));
}

TEST_F (PanelFixture, OutsideClickAndPlainEscapeClose)
{
    struct Case
    {
        const char* name;
        std::function<bool (OptionsPanel&)> input; // returns whether the key was consumed
        bool closes;
    };
    const Case cases[] = {
        { "click outside", [] (OptionsPanel& p) { p.mouseDown (mouseAt (p, -5.0f, 10.0f)); return true; }, true },
        { "Escape", [] (OptionsPanel& p) { return p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); }, true },
        { "Ctrl+Escape", [] (OptionsPanel& p) { return p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0)); }, false },
        { "Shift+Escape", [] (OptionsPanel& p) { return p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)); }, false },
        { "Alt+Escape", [] (OptionsPanel& p) { return p.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::altModifier, 0)); }, false },
        { "Return", [] (OptionsPanel& p) { return p.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); }, false },
    };

    panel.addItem (row ("Act", OptionsPanelItem::actionRow));
    for (const auto& c : cases)
    {
        // Each case first reshows the panel, so a case that closes it does not affect the next
        // one.
        panel.showAt (400, 0, 590);
        // The outside click is at x -5, left of the panel's bounds. Its lambda returns true by
        // hand, since mouseDown returns nothing.
        const bool consumed = c.input (panel);
        // Only a plain Escape or a click outside closes the panel and counts as consumed. Escape
        // with a modifier, and Return, are passed on.
        EXPECT_EQ (! panel.isVisible(), c.closes) << c.name;
        EXPECT_EQ (consumed, c.closes) << c.name;
    }
}

TEST_F (PanelFixture, HeaderOpensItsSectionBesideThePanel)
{
    addSectionedRows();
    panel.showAt (600, 50, 590);

    // Index 2 is the First header. The rows are 0 Main, 1 separator, 2 First, 3 One, 4 Two, 5
    // Second and 6 Three.
    hover (2);
    auto* sub = panel.getSubPanel();
    ASSERT_NE (sub, nullptr);
    EXPECT_TRUE (sub->isVisible());
    // The sub-panel is placed in the panel's parent, not inside the panel.
    EXPECT_EQ (sub->getParentComponent(), &parent);
    EXPECT_EQ (panel.getOpenSectionId(), "first");
    ASSERT_EQ (sub->getItems().size(), 2u);
    EXPECT_EQ (sub->getItems()[0].text, "One");
    // The copies lose their section id, so they show in the sub-panel as plain rows.
    EXPECT_TRUE (sub->getItems()[0].sectionId.isEmpty());
    // Beside the right edge, level with the header (6 + 26 + 10 units down).
    EXPECT_EQ (sub->getBounds(), juce::Rectangle<int> (600, 50 + 42, 240, 12 + 52));

    // Moving onto another row keeps it open.
    hover (0);
    EXPECT_TRUE (sub->isVisible());

    // showAt 600 left the panel spanning 360 to 600. Opening to the left puts the 240-wide
    // sub-panel at 120, against the panel's left edge.
    panel.openSubPanelsToLeft();
    hover (5);
    EXPECT_EQ (panel.getOpenSectionId(), "second");
    ASSERT_EQ (sub->getItems().size(), 1u);
    EXPECT_EQ (sub->getItems()[0].text, "Three");
    EXPECT_EQ (sub->getX(), 360 - 240);
}

TEST_F (PanelFixture, RehoveringAHeaderKeepsItsSubPanelAndTicksStayInTheClickedPanel)
{
    addSectionedRows();
    panel.showAt (600, 50, 590);
    hover (2);
    auto* sub = panel.getSubPanel();
    ASSERT_NE (sub, nullptr);

    // Row 1 of the sub-panel is Two.
    click (*sub, 1); // "Two"
    EXPECT_EQ (log, (std::vector<juce::String> { "two" }));
    EXPECT_TRUE (sub->getItems()[1].ticked);
    EXPECT_TRUE (sub->isVisible()) << "radio rows leave the panel open";
    EXPECT_TRUE (panel.getItems()[0].ticked) << "the main panel's row of the same group is another panel's";
    EXPECT_FALSE (panel.getItems()[4].ticked) << "sub-panel rows are copies";

    hover (0);
    hover (2);
    EXPECT_TRUE (sub->getItems()[1].ticked) << "the same header again does not rebuild the sub-panel";

    hover (5);
    hover (2);
    EXPECT_FALSE (sub->getItems()[1].ticked) << "another header rebuilt it from the panel's rows";
}

TEST_F (PanelFixture, DismissHidesTheSubPanelAndReportsOnce)
{
    int dismissed = 0;
    panel.setOnDismiss ([&] { ++dismissed; });
    addSectionedRows();
    panel.showAt (600, 50, 590);
    hover (2);

    // The second dismiss must not report again.
    panel.dismiss();
    panel.dismiss();
    EXPECT_EQ (dismissed, 1);
    EXPECT_FALSE (panel.getSubPanel()->isVisible());
    EXPECT_TRUE (panel.getOpenSectionId().isEmpty());

    // Reopened, the same header opens its sub-panel again.
    panel.showAt (600, 50, 590);
    // After reopening, moving from row 0 onto the header opens its sub-panel as before.
    hover (0);
    hover (2);
    EXPECT_TRUE (panel.getSubPanel()->isVisible());
}

TEST_F (PanelFixture, ActionThatRebuildsThePanelIsSafe)
{
    // The toggle's action clears and refills the items while the click that ran it is still being
    // handled.
    panel.addItem (row ("Rebuild", OptionsPanelItem::toggleRow, false, true, 0, {}, [this]
                        {
                            panel.clearItems();
                            panel.addItem (row ("New", OptionsPanelItem::actionRow));
                        }));
    panel.showAt (400, 0, 590);
    click (panel, 0);
    // Only the new row remains, with none of the rows from before the action.
    ASSERT_EQ (panel.getItems().size(), 1u);
    EXPECT_EQ (panel.getItems()[0].text, "New");
}
