/*
 * A popup menu of rows (actions, toggles, radio choices, separators and section headers), laid out
 * in design units multiplied by uiScale and scrolled by the mouse wheel. Rows with a sectionId are
 * hidden here except their header. Hovering a header builds a sub-panel, a sibling in the same
 * parent, that holds copies of that section's rows. Clicks go through chooseRow. Escape, a click
 * outside, or focus moving elsewhere calls dismiss, which hides both panels and fires onDismiss.
 * Focus loss is checked asynchronously, with a grace period after showAt before it can close the
 * panel.
 */
#include "OptionsPanel.h"

#include "../look/CustomLookAndFeel.h"
#include "../look/EmbeddedTypefaces.h"
#include "../look/Palette.h"
#include "../look/Symbols.h"

namespace
{
// Design units, scaled by uiScale when used: at a scale of 1.5 the panel is 360 pixels wide and
// rows are 39 tall.
constexpr float panelWidth = 240.0f;
constexpr float padding = 6.0f;
constexpr float rowUnits = 26.0f;
constexpr float separatorUnits = 10.0f;
constexpr float fadeUnits = 24.0f;
// Scroll distance in design units per unit of wheel deltaY.
constexpr float wheelStepUnits = 78.0f;
const juce::Colour hoverFill { 0x20ffffff };

// The height of the symbols (arrows and dots), as text of this many design units.
constexpr float symbolUnits = 12.0f;

// True when the focus is on the panel itself or on any of its descendants; a null panel, such as a
// sub-panel not yet created, never counts.
bool isFocusInside (const juce::Component* focused, const juce::Component* panel)
{
    return panel != nullptr && focused != nullptr && (focused == panel || panel->isParentOf (focused));
}
} // namespace

OptionsPanel::OptionsPanel()
{
    // Keyboard focus lets Escape reach keyPressed and lets focusLost close the panel; staying on
    // top keeps it above the parent's other children.
    setWantsKeyboardFocus (true);
    setAlwaysOnTop (true);
    // When the grace period ends, the timer checks the focus again.
    graceCheck.onTimer = [this] { settleFocusAfterGrace(); };
}

OptionsPanel::~OptionsPanel()
{
    // The sub-panel lives in the parent's child list; take it out before it is deleted.
    if (subPanel != nullptr)
        if (auto* parent = subPanel->getParentComponent())
            parent->removeChildComponent (subPanel.get());
}

// Scrolling resets along with the rows; showAt or openSubPanel recomputes contentHeight.
void OptionsPanel::clearItems()
{
    items.clear();
    scrollOffset = 0.0f;
    contentHeight = 0;
}

void OptionsPanel::addItem (OptionsPanelItem item)
{
    items.push_back (std::move (item));
}

void OptionsPanel::addSeparator (const juce::String& sectionId)
{
    addItem ({ {}, OptionsPanelItem::separatorRow, false, true, 0, sectionId, {} });
}

void OptionsPanel::addSectionHeader (const juce::String& title, const juce::String& sectionId)
{
    addItem ({ title, OptionsPanelItem::headerRow, false, true, 0, sectionId, {} });
}

bool OptionsPanel::isShownHere (const OptionsPanelItem& item) const noexcept
{
    // A row is shown here when it has no section; a section's header also stays here as the way
    // into its sub-panel.
    return item.sectionId.isEmpty() || item.kind == OptionsPanelItem::headerRow;
}

float OptionsPanel::rowHeight (const OptionsPanelItem& item) const noexcept
{
    return (item.kind == OptionsPanelItem::separatorRow ? separatorUnits : rowUnits) * uiScale;
}

int OptionsPanel::getTotalHeight() const
{
    // Unscaled units are summed and rounded once: four rows and one separator at scale 1 give 12 +
    // 104 + 10 = 126.
    float units = 2.0f * padding;
    for (const auto& item : items)
        if (isShownHere (item))
            units += item.kind == OptionsPanelItem::separatorRow ? separatorUnits : rowUnits;
    return juce::roundToInt (units * uiScale);
}

float OptionsPanel::maxScroll() const noexcept
{
    // Positive only when the rows overflow the panel's height; zero or less disables scrolling and
    // the fades.
    return (float) (contentHeight - getHeight());
}

void OptionsPanel::showAt (int rightX, int topY, int maxBottom)
{
    const int width = juce::roundToInt (panelWidth * uiScale);
    contentHeight = getTotalHeight();
    scrollOffset = 0.0f;

    // The height is capped at maxBottom minus the scaled padding, then the panel moves up to end
    // at maxBottom. With content 400, maxBottom 300 and padding 6, the height is 294 and the top
    // becomes 6.
    const int height = juce::jmin (maxBottom - juce::roundToInt (padding * uiScale), contentHeight);
    if (topY + height > maxBottom)
        topY = maxBottom - height;

    setBounds (juce::jmax (0, rightX - width), juce::jmax (0, topY), width, height);
    // Marks the start of the focus grace period that closeFromFocusLoss checks.
    shownAtMs = juce::Time::getMillisecondCounter();
    setVisible (true);
    toFront (true);
    // Holding the focus is what makes a later focus change arrive as focusLost.
    grabKeyboardFocus();
    repaint();
}

void OptionsPanel::dismiss()
{
    // Repeated calls do nothing, so onDismiss fires once per showing.
    if (! isVisible())
        return;

    if (subPanel != nullptr)
        subPanel->setVisible (false);
    openSectionId.clear();
    setVisible (false);

    if (onDismiss)
        onDismiss();
}

int OptionsPanel::getItemIndexAt (float y) const
{
    // Walks the shown rows exactly as paint lays them out, in scrolled coordinates. Separators
    // cannot be hit, and -1 means no row. The result is an index into items, not a count of
    // visible rows.
    float top = padding * uiScale - scrollOffset;
    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto& item = items[(size_t) i];
        if (! isShownHere (item))
            continue;

        const float height = rowHeight (item);
        if (item.kind != OptionsPanelItem::separatorRow && y >= top && y < top + height)
            return i;
        top += height;
    }
    return -1;
}

void OptionsPanel::openSubPanel (int index)
{
    if (! juce::isPositiveAndBelow (index, (int) items.size()))
        return;
    const auto& header = items[(size_t) index];
    if (header.kind != OptionsPanelItem::headerRow)
        return;

    auto* parent = getParentComponent();
    // Created on first use and added to the parent, not to this panel, so it can sit beside this
    // panel outside its bounds.
    if (subPanel == nullptr)
    {
        subPanel = std::make_unique<OptionsPanel>();
        // Keyboard focus stays with this panel, so Escape and focus loss close both.
        subPanel->setMouseClickGrabsKeyboardFocus (false);
        if (parent != nullptr)
            parent->addAndMakeVisible (*subPanel);
    }
    else if (subPanel->isVisible() && openSectionId == header.sectionId)
    {
        // Hovering the header of the section already open again keeps its rows and its scroll
        // position.
        return;
    }

    subPanel->clearItems();
    subPanel->uiScale = uiScale;
    subPanel->japaneseTypeface = japaneseTypeface;
    openSectionId = header.sectionId;

    // The sub-panel works on copies: ticks it changes are not written back here.
    float unitsAbove = padding;
    for (int i = 0; i < (int) items.size(); ++i)
    {
        const auto& item = items[(size_t) i];
        if (item.sectionId == header.sectionId && item.kind != OptionsPanelItem::headerRow)
        {
            auto copy = item;
            // The section is cleared so that the copies count as shown inside the sub-panel.
            copy.sectionId.clear();
            subPanel->addItem (std::move (copy));
        }
        if (i < index && isShownHere (item))
            unitsAbove += item.kind == OptionsPanelItem::separatorRow ? separatorUnits : rowUnits;
    }

    // Without a parent, this panel's own bottom limits the sub-panel's height.
    const int parentHeight = parent != nullptr ? parent->getHeight() : getBottom();
    const int width = juce::roundToInt (panelWidth * uiScale);
    // The header arrow drawn in paintRow points to the same side.
    const int left = opensSubPanelsRight ? getRight() : getX() - width;
    subPanel->contentHeight = subPanel->getTotalHeight();
    subPanel->scrollOffset = 0.0f;
    const int height = juce::jmin (subPanel->contentHeight, parentHeight);
    int top = getY() + juce::roundToInt (unitsAbove * uiScale);
    // Moved up so it ends inside the parent; the jmax below keeps it from going above the top.
    if (top + height > parentHeight)
        top = parentHeight - height;

    subPanel->setBounds (juce::jmax (0, left), juce::jmax (0, top), width, height);
    subPanel->setVisible (true);
    // Raises this panel and then the sub-panel without moving keyboard focus.
    toFront (false);
    subPanel->toFront (false);
    repaint();
}

juce::Font OptionsPanel::rowFont (const juce::String& text, float height) const
{
    const auto latin = EmbeddedTypefaces::latinFont (height);
    // Text without Japanese uses the Latin font. Other text uses a Japanese typeface matched to
    // it, the embedded one when none was set.
    if (! containsJapanese (text))
        return latin;
    return japaneseFontMatching (japaneseTypeface != nullptr ? japaneseTypeface : EmbeddedTypefaces::japanese(), latin);
}

void OptionsPanel::paint (juce::Graphics& g)
{
    const float s = uiScale;
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (Palette::panelBackground);
    g.fillRoundedRectangle (bounds, 6.0f * s);
    g.setColour (Palette::accent.withAlpha ((juce::uint8) 0x40));
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
                            juce::jmax (0.0f, bounds.getHeight() - 1.0f), 6.0f * s, 1.0f);

    {
        juce::Graphics::ScopedSaveState clip (g);
        // The one-pixel inset keeps rows from painting over the outline.
        g.reduceClipRegion (1, 1, getWidth() - 2, getHeight() - 2);

        float y = padding * s - scrollOffset;
        for (int i = 0; i < (int) items.size(); ++i)
        {
            const auto& item = items[(size_t) i];
            if (! isShownHere (item))
                continue;
            const float r = rowHeight (item);
            // Rows entirely above the view only advance y; the first row starting below the bottom
            // ends the loop.
            if (y + r < 0.0f)
            {
                y += r;
                continue;
            }
            if (y > bounds.getHeight())
                break;
            paintRow (g, i, { 0.0f, y, bounds.getWidth(), r });
            y += r;
        }
    }

    // Drawn after the clip is restored, so the fades cover the rows.
    paintScrollFades (g);
}

void OptionsPanel::paintRow (juce::Graphics& g, int index, juce::Rectangle<float> row) const
{
    const auto& item = items[(size_t) index];
    const float s = uiScale;
    const float w = row.getWidth();
    const float symbolHeight = symbolUnits * s;
    const auto textFont = rowFont (item.text, 13.0f * s);
    const auto justification = juce::Justification::centredLeft;

    if (item.kind == OptionsPanelItem::separatorRow)
    {
        g.setColour (Palette::border);
        // A 1-pixel line about 5 units down, the middle of the 10-unit separator row, with 12-unit
        // margins on both sides.
        g.fillRect (12.0f * s, row.getY() + 5.0f * s - 0.5f, w - 24.0f * s, 1.0f);
        return;
    }

    if (index == hoveredIndex)
    {
        g.setColour (hoverFill);
        g.fillRect (row);
    }

    // x is in design units and gets scaled; width is passed in pixels already scaled.
    const auto column = [&] (float x, float width) { return juce::Rectangle<float> (x * s, row.getY(), width, row.getHeight()); };

    if (item.kind == OptionsPanelItem::headerRow)
    {
        // While its section is the one open, the header's arrow turns from the accent colour to
        // the text colour.
        const bool open = subPanel != nullptr && subPanel->isVisible() && openSectionId == item.sectionId;
        g.setColour (open ? Palette::text : Palette::accent);
        Symbols::draw (g, opensSubPanelsRight ? Symbols::Shape::arrowRight : Symbols::Shape::arrowLeft,
                       column (12.0f, 16.0f * s), symbolHeight, justification);
        g.setFont (textFont);
        g.setColour (Palette::text);
        g.drawText (item.text, column (30.0f, w - 42.0f * s), justification, true);
        return;
    }

    // Disabled rows draw at 35% alpha, and mouseDown ignores clicks on them.
    const float alpha = item.enabled ? 1.0f : 0.35f;
    if (item.kind == OptionsPanelItem::toggleRow || item.kind == OptionsPanelItem::radioRow)
    {
        g.setColour ((item.ticked ? Palette::accent : Palette::textDim).withMultipliedAlpha (alpha));
        Symbols::draw (g, item.ticked ? Symbols::Shape::dot : Symbols::Shape::ring, column (12.0f, 18.0f * s),
                       symbolHeight, justification);
        g.setFont (textFont);
        g.setColour (Palette::text.withMultipliedAlpha (alpha));
        g.drawText (item.text, column (32.0f, w - 44.0f * s), justification, true);
        return;
    }

    g.setFont (textFont);
    g.setColour (Palette::text.withMultipliedAlpha (alpha));
    g.drawText (item.text, column (12.0f, w - 24.0f * s), justification, true);
}

void OptionsPanel::paintScrollFades (juce::Graphics& g) const
{
    const float limit = maxScroll();
    if (limit <= 0.0f)
        return;

    const float s = uiScale;
    const float w = (float) getWidth();
    const float h = (float) getHeight();
    const float fade = fadeUnits * s;
    const auto opaque = Palette::panelBackground;
    const auto clear = Palette::panelBackground.withAlpha (0.0f);
    const float symbolHeight = symbolUnits * s;

    // The half-pixel margins keep a fade from showing over a negligible remaining scroll distance.
    if (scrollOffset > 0.5f)
    {
        g.setGradientFill (juce::ColourGradient (opaque, 0.0f, 0.0f, clear, 0.0f, fade, false));
        g.fillRect (0.0f, 0.0f, w, fade);
        g.setColour (Palette::accent);
        Symbols::draw (g, Symbols::Shape::arrowUp, { 0.0f, 0.0f, w, 12.0f * s }, symbolHeight, juce::Justification::centred);
    }
    if (scrollOffset < limit - 0.5f)
    {
        g.setGradientFill (juce::ColourGradient (clear, 0.0f, h - fade, opaque, 0.0f, h, false));
        g.fillRect (0.0f, h - fade, w, fade);
        g.setColour (Palette::accent);
        Symbols::draw (g, Symbols::Shape::arrowDown, { 0.0f, h - 12.0f * s, w, 12.0f * s }, symbolHeight,
                       juce::Justification::centred);
    }
}

void OptionsPanel::mouseMove (const juce::MouseEvent& e)
{
    const int index = getItemIndexAt (e.position.y);
    if (index == hoveredIndex)
        return;

    hoveredIndex = index;
    // Hovering alone opens a header's sub-panel; no click is needed.
    if (index >= 0 && items[(size_t) index].kind == OptionsPanelItem::headerRow)
        openSubPanel (index);
    repaint();
}

void OptionsPanel::mouseExit (const juce::MouseEvent&)
{
    if (hoveredIndex < 0)
        return;
    hoveredIndex = -1;
    repaint();
}

void OptionsPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! getLocalBounds().contains (e.getPosition()))
    {
        dismiss();
        return;
    }

    const int index = getItemIndexAt (e.position.y);
    if (! juce::isPositiveAndBelow (index, (int) items.size()) || ! items[(size_t) index].enabled)
        return;
    chooseRow (index);
}

void OptionsPanel::chooseRow (int index)
{
    auto& item = items[(size_t) index];
    // The action may rebuild or delete this panel's rows: run a copy.
    const auto action = item.action;

    switch (item.kind)
    {
        case OptionsPanelItem::actionRow:
            // Action rows close the panel before their action runs; toggle and radio rows keep it
            // open.
            dismiss();
            break;
        case OptionsPanelItem::toggleRow:
            item.ticked = ! item.ticked;
            break;
        case OptionsPanelItem::radioRow:
            // Unticks every radio row in this panel's group, then ticks the chosen row.
            for (auto& other : items)
                if (other.kind == OptionsPanelItem::radioRow && other.radioGroup == item.radioGroup)
                    other.ticked = false;
            item.ticked = true;
            break;
        default:
            // Other kinds change nothing and run no action.
            return;
    }

    // If the action deletes this panel, the SafePointer becomes null and the repaint is skipped.
    juce::Component::SafePointer<OptionsPanel> self (this);
    if (action)
        action();
    if (self != nullptr)
        self->repaint();
}

void OptionsPanel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const float limit = maxScroll();
    if (limit <= 0.0f)
        return;
    // A positive deltaY from the wheel moving up lowers the offset: 0.1 at scale 1 scrolls 7.8
    // pixels toward the top.
    scrollOffset = juce::jlimit (0.0f, limit, scrollOffset - wheel.deltaY * wheelStepUnits * uiScale);
    repaint();
}

bool OptionsPanel::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Escape with Shift, Ctrl or Alt held is not consumed and passes on to other handlers.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown()))
    {
        dismiss();
        return true;
    }
    return false;
}

void OptionsPanel::focusLost (FocusChangeType)
{
    // The new focus owner is only known once the change has finished.
    juce::MessageManager::callAsync ([weak = juce::Component::SafePointer<OptionsPanel> (this)]
                                     
                                     {
                                         if (auto* panel = weak.getComponent())
                                             panel->closeFromFocusLoss();
                                     });
}

void OptionsPanel::closeFromFocusLoss()
{
    if (! isVisible())
        return;
    const auto elapsed = juce::Time::getMillisecondCounter() - shownAtMs;
    if (elapsed < focusGraceMs)
    {
        // Not now; but a panel left without focus would ignore Escape: look again after the grace.
        graceCheck.startTimer ((int) (focusGraceMs - elapsed) + 1);
        return;
    }

    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // Focus that moved into this panel or its sub-panel is not treated as a loss.
    if (isFocusInside (focused, this) || isFocusInside (focused, subPanel.get()))
        return;
    dismiss();
}

void OptionsPanel::settleFocusAfterGrace()
{
    if (! isVisible())
        return;
    const auto* focused = juce::Component::getCurrentlyFocusedComponent();
    if (isFocusInside (focused, this) || isFocusInside (focused, subPanel.get()))
        return;
    // Another control took the focus: that is a click elsewhere. Nothing has it: the host or the
    // window manager took it from the whole window, so the panel asks for it again.
    if (focused != nullptr)
        dismiss();
    else
        grabKeyboardFocus();
}
