#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// One row of an OptionsPanel.
struct OptionsPanelItem
{
    enum Kind : int
    {
        actionRow = 0,
        toggleRow = 1,
        radioRow = 2,
        separatorRow = 3,
        headerRow = 4
    };

    juce::String text;
    int kind = actionRow;
    bool ticked = false;
    bool enabled = true;
    int radioGroup = 0;          // radio rows with the same number form one group
    juce::String sectionId;      // non-empty: shown only in the sub-panel of the header with this id
    std::function<void()> action;
};

// The editor's own drop-down list: actions, toggles, radio choices, separators and section headers
// whose rows open in a second panel beside this one. Closes on Escape, an action row, a click
// outside it or keyboard focus moving elsewhere. Sizes are design units times uiScale.
class OptionsPanel : public juce::Component
{
public:
    OptionsPanel();
    ~OptionsPanel() override;

    // Set by the editor (editor width / 1078) before showAt.
    float uiScale = 1.0f;

    void clearItems();
    void addItem (OptionsPanelItem item);
    void addSeparator (const juce::String& sectionId = {});
    void addSectionHeader (const juce::String& title, const juce::String& sectionId);
    void openSubPanelsToLeft() noexcept { opensSubPanelsRight = false; }
    void setOnDismiss (std::function<void()> callback) { onDismiss = std::move (callback); }

    // Rows whose text holds Japanese are drawn with this face (JUCE 7 has no glyph fallback).
    void setJapaneseTypeface (juce::Typeface::Ptr typeface) { japaneseTypeface = std::move (typeface); }

    int getTotalHeight() const;
    // rightX, topY and maxBottom in the parent's pixels.
    void showAt (int rightX, int topY, int maxBottom);
    void dismiss();
    int getItemIndexAt (float y) const;
    void openSubPanel (int index);

    const std::vector<OptionsPanelItem>& getItems() const noexcept { return items; }
    OptionsPanel* getSubPanel() const noexcept { return subPanel.get(); }
    const juce::String& getOpenSectionId() const noexcept { return openSectionId; }
    bool getOpensSubPanelsRight() const noexcept { return opensSubPanelsRight; }
    float getScrollOffset() const noexcept { return scrollOffset; }
    int getContentHeight() const noexcept { return contentHeight; }
    int getHoveredIndex() const noexcept { return hoveredIndex; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusLost (FocusChangeType) override;

    // An embedded Linux window may refuse focus or take it back right after the panel grabbed it;
    // losses within this time after showAt do not close the panel. Once it has passed, a panel
    // that lost the focus meanwhile takes it back, or closes when another control has it.
    static constexpr juce::uint32 focusGraceMs = 500;

private:
    bool isShownHere (const OptionsPanelItem& item) const noexcept;
    float rowHeight (const OptionsPanelItem& item) const noexcept;
    float maxScroll() const noexcept;
    juce::Font rowFont (const juce::String& text, float height) const;
    void paintRow (juce::Graphics&, int index, juce::Rectangle<float> row) const;
    void paintScrollFades (juce::Graphics&) const;
    void chooseRow (int index);
    void closeFromFocusLoss();
    void settleFocusAfterGrace();

    bool opensSubPanelsRight = true;
    float scrollOffset = 0.0f;
    int contentHeight = 0;
    int hoveredIndex = -1;
    std::vector<OptionsPanelItem> items;
    std::function<void()> onDismiss;
    std::unique_ptr<OptionsPanel> subPanel;
    juce::String openSectionId;
    juce::Typeface::Ptr japaneseTypeface;
    juce::uint32 shownAtMs = 0;

    // Fires once; owned by the panel, so it never outlives it.
    struct OneShotTimer : juce::Timer
    {
        std::function<void()> onTimer;
        void timerCallback() override
        {
            stopTimer();
            if (onTimer)
                onTimer();
        }
    };
    OneShotTimer graceCheck;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OptionsPanel)
};
