/*
 * Lays out every child of the editor at any window size and animates the height of the collapsible
 * second control row. resized takes a design unit from designUnit and converts each design length
 * to pixels through Units. It then cuts the header, the meter section, the two rows of control
 * columns, the pop-up overlays and the footer out of rectangles. toggleSecondRow flips the row's
 * state and starts the animation. Each stepSecondRowAnimation call moves the progress, updates the
 * size limits and sets new bounds; a size change makes JUCE call resized again, which reads
 * row2Progress. applyInitialSize installs the constrainer and corner resizer and restores the
 * stored scale.
 */
#include "VeldmereEditor.h"

#include "look/EmbeddedTypefaces.h"

// The window is laid out in design units of 1/1078 of its width. Each design length is rounded
// to pixels on its own and positions follow by cutting rectangles, so every scale places each
// child on whole pixels the same way.
namespace
{
// Converts a design length to whole pixels. With u = 1.5, R (14) = 21 and R (82) = 123.
struct Units
{
    float u;
    int operator() (float designLength) const noexcept { return juce::roundToInt (designLength * u); }
};

using Rect = juce::Rectangle<int>;

constexpr float designWidth = 1078.0f;
// Design height added when the second row is fully open: 590 collapsed, 850 expanded.
constexpr float rowExpandedExtra = 260.0f;

// Cuts width pixels off the left or right of area, which shrinks area for the next call, and
// returns the piece narrowed by inset on both sides only.
Rect slot (Rect& area, int width, bool fromLeft, int inset)
{
    auto taken = fromLeft ? area.removeFromLeft (width) : area.removeFromRight (width);
    return taken.reduced (inset, 0);
}
} // namespace

void VeldmereEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    const float u = designUnit();
    const Units R { u };

    backgroundDirty = true;
    // R (100) is the scale in percent, because u is width / 1078; a 1617-pixel-wide window stores
    // 150.
    audioProcessor.settings.editorScale.store (R (100));
    ringMargin = R (14);
    customLookAndFeel.setUiScale (u);
    // Text boxes are switched off on every layout pass, so every knob shows none.
    for (auto* knob : allKnobs())
        knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);

    // Header.
    auto body = getLocalBounds();
    // The header is 40 units tall, and its controls sit inside it, 8 units in from each side and 6
    // from top and bottom.
    const auto headerBand = body.removeFromTop (R (40));
    auto header = headerBand.reduced (R (8), R (6));
    const int inset = R (2);
    // Left-side calls place controls left to right in call order; right-side calls place them
    // right to left, so settings is rightmost, then help, then oversample.
    masterBypassButton.setBounds (slot (header, R (36), true, inset));
    polarityButton.setBounds (slot (header, R (36), true, inset));
    header.removeFromLeft (R (8));
    undoButton.setBounds (slot (header, R (36), true, inset));
    redoButton.setBounds (slot (header, R (36), true, inset));
    header.removeFromLeft (R (8));
    presetBox.setBounds (slot (header, R (200), true, inset));
    header.removeFromLeft (R (8));
    savePresetButton.setBounds (slot (header, R (36), true, inset));
    loadPresetButton.setBounds (slot (header, R (36), true, inset));
    header.removeFromLeft (R (8));
    abSlotToggle.setBounds (slot (header, R (60), true, inset));
    copySlotButton.setBounds (slot (header, R (45), true, inset));
    settingsButton.setBounds (slot (header, R (30), false, inset));
    helpButton.setBounds (slot (header, R (30), false, inset));
    oversampleButton.setBounds (slot (header, R (35), false, inset));
    header.removeFromRight (R (20));
    subLpfButton.setBounds (slot (header, R (65), false, inset));
    header.removeFromRight (R (20));
    // The selector is cut from the right after the sub-LPF button and a 20-unit gap, so it sits
    // left of them.
    modelModeSelector.setBounds (slot (header, R (280), false, inset));

    // Body measures.
    const float p = row2Animating ? row2Progress : (row2Expanded ? 1.0f : 0.0f);
    const int mainX = R (8);
    const int mainTop = headerBand.getBottom() + R (10);
    // The width minus the two 8-unit margins is split into seven equal integer columns. At W =
    // 1078 and u = 1 that is 1062 / 7 = 151, and the remainder goes unused.
    const int colW = std::max (0, W - 2 * R (8)) / 7;
    // A cell is a column indented 8 units on each side, with width and height clamped at zero for
    // tiny windows.
    const auto cell = [&] (int column, int top, int height)
    { return Rect (mainX + column * colW + R (8), top, std::max (0, colW - 2 * R (8)), std::max (0, height)); };
    // These totals are knob 82 + gap 8 + caption 18 + gap 6 + rows of 26 + two 4-unit gaps. At u =
    // 1, sideH = 226, row1H = 200 and row1Slot = 226.
    const int sideH = R (82) + R (8) + R (18) + R (6) + 4 * R (26) + 2 * R (4);
    const int row1H = R (82) + R (8) + R (18) + R (6) + 3 * R (26) + 2 * R (4);
    const int row1Slot = row1H + R (22) + R (4);
    const int row1Top = mainTop + R (38) + sideH;
    // The gap above row two grows from 4 to 10 units with the progress p; at p = 0.5 and u = 1 it
    // is 7.
    const int gapB = juce::roundToInt (std::fma (p, (float) (R (10) - R (4)), (float) R (4)));
    const int row2Top = row1Top + row1Slot + gapB;
    // Row two gets the height left after the header, a second 40-unit band, two 10-unit margins,
    // up to 16p units, and everything above it, clamped at zero. At u = 1, H = 850 and p = 1: m0 =
    // 810, m1 = 750, m2 = 734, and row2H = 734 − 500 = 234.
    const int m0 = body.getHeight();
    const int m1 = std::max (0, m0 - std::min (m0, R (40)) - 2 * R (10));
    const int m2 = m1 - std::min (m1, juce::roundToInt ((p * 16.0f) * u));
    const int row2H = std::max (0, m2 - (row1Slot + R (38) + sideH + gapB));

    // A knob over its caption, then controls of one row each, as the columns stack them.
    const auto stack = [&] (Rect area, juce::Slider& knob, juce::Label& caption,
                            std::initializer_list<juce::Component*> controls)
    {
        // The controls are stacked top-down with a 4-unit gap only between them, and each control
        // is narrowed by the header inset.
        knob.setBounds (area.removeFromTop (R (82)));
        area.removeFromTop (R (8));
        caption.setBounds (area.removeFromTop (R (18)));
        area.removeFromTop (R (6));
        bool first = true;
        for (auto* control : controls)
        {
            if (! first)
                area.removeFromTop (R (4));
            first = false;
            control->setBounds (area.removeFromTop (R (26)).reduced (inset, 0));
        }
    };

    // Meter-section side columns.
    const int sideTop = mainTop + R (26);
    // The side columns use columns 0 and 6, start 26 units below mainTop and are narrowed by 8
    // more units each side.
    stack (cell (0, sideTop, sideH - R (26)).reduced (R (8), 0), inputTrimKnob, inputTrimLabel,
           { &compensateGainButton, &unityButton, &bypassLinkedButton });
    stack (cell (6, sideTop, sideH - R (26)).reduced (R (8), 0), outputTrimKnob, outputTrimLabel,
           { &autoLevelButton, &clipPostOutputButton, &deltaButton });

    // First row.
    struct Column
    {
        juce::Slider& knob;
        juce::Label& caption;
        juce::Component& control;
        juce::Component& bypass;
        juce::Component& link;
    };
    const Column columns[] {
        { tubeDriveKnob, tubeDriveLabel, expansionModeToggle, tubeBypassButton, tubeLinkButton },
        { transToleranceKnob, transToleranceLabel, transPatternToggle, transBypassButton, transLinkButton },
        { lowShelfKnob, lowShelfLabel, lowShelfPositionToggle, lowShelfBypassButton, lowShelfLinkButton },
        { highShelfKnob, highShelfLabel, highShelfPositionToggle, highShelfBypassButton, highShelfLinkButton },
        { clipDriveKnob, clipDriveLabel, clipperPosToggle, clipBypassButton, clipLinkButton },
        { hpfResonanceKnob, hpfResonanceLabel, hpfTightToggle, hpfBypassButton, filterLinkButton },
        { lpfResonanceKnob, lpfResonanceLabel, lpfScaleBox, lpfBypassButton, lpfLinkButton },
    };
    // Each of the seven first-row columns gets its knob, its caption, then its option control,
    // bypass and link.
    for (int c = 0; c < 7; ++c)
        stack (cell (c, row1Top, row1Slot), columns[c].knob, columns[c].caption,
               { &columns[c].control, &columns[c].bypass, &columns[c].link });

    // Second row: while it collapses the cells shrink, then the controls keep their last bounds.
    if (p > 0.01f)
    {
        // Only columns 0, 1 and 4 hold knob pairs; columns 2–3 and 5–6 are left for the two
        // response displays.
        const std::tuple<int, juce::Slider&, juce::Label&, juce::Slider&, juce::Label&> secondRow[] {
            { 0, analogExpansionKnob, analogExpansionLabel, amplitudeLfoKnob, amplitudeLfoLabel },
            { 1, hysteresisKnob, hysteresisLabel, hysteresisBloomKnob, hysteresisBloomLabel },
            { 4, clipCharacterKnob, clipCharacterLabel, clipSymmetryKnob, clipSymmetryLabel },
        };
        for (const auto& [c, upper, upperCaption, lower, lowerCaption] : secondRow)
        {
            auto area = cell (c, row2Top, row2H);
            upper.setBounds (area.removeFromTop (R (82)));
            area.removeFromTop (R (8));
            upperCaption.setBounds (area.removeFromTop (R (18)));
            area.removeFromTop (R (6));
            lower.setBounds (area.removeFromTop (R (82)));
            area.removeFromTop (R (8));
            lowerCaption.setBounds (area.removeFromTop (R (18)));
        }
        // The display height covers two knob-and-caption stacks plus one gap: 222 pixels at u = 1.
        const int displayH = 2 * (R (18) + R (8) + R (82)) + R (6);
        // A display spans two adjacent cells, is cut to displayH and grows by 18 units on every
        // side.
        const auto display = [&] (int firstColumn)
        { return cell (firstColumn, row2Top, row2H).getUnion (cell (firstColumn + 1, row2Top, row2H)).withHeight (displayH).expanded (R (18)); };
        eqResponseOverlay.setBounds (display (2));
        clipCharOverlay.setBounds (display (5));
    }

    // Pop-up panels under their anchor knobs, kept inside the window.
    for (auto [overlay, anchor] : { std::pair (&dryWetOverlay, &outputTrimKnob), std::pair (&clipCeilingOverlay, &clipDriveKnob) })
    {
        // The 130 × 120-unit panel is centred under its anchor knob. x is clamped so the panel
        // stays inside the width, and y is kept no lower than H − 120 units. The bounds then grow
        // by 18 units each side for the panel's margin.
        const int x = juce::jlimit (0, std::max (0, W - R (130)), anchor->getX() + anchor->getWidth() / 2 - R (130) / 2);
        const int y = std::min (H - R (120), anchor->getBottom() + R (32));
        overlay->setBounds (x - R (18), y - R (18), R (130) + 2 * R (18), R (120) + 2 * R (18));
        overlay->toFront (false);
    }

    // Meter section middle.
    const int meterH = sideH - R (14) - R (8);
    // The RMS meter spans columns 1 to 5, and each dial gap is one column wide.
    rmsMeter.setBounds (mainX + colW, mainTop, 5 * colW, meterH);
    rmsMeter.setDialGap ((float) colW);
    // a and b are one column in from the meter's edges. Each value pair sits about them with a
    // 16-unit gap between, and the left labels are right-justified toward the centre.
    const int a = rmsMeter.getX() + colW;
    const int b = rmsMeter.getRight() - colW;
    const int half = R (16) / 2;
    rmsInLeftValueLabel.setBounds (a - half - R (52), mainTop, R (52), R (26));
    rmsInRightValueLabel.setBounds (a + half, mainTop, R (52), R (26));
    rmsOutLeftValueLabel.setBounds (b - half - R (52), mainTop, R (52), R (26));
    rmsOutRightValueLabel.setBounds (b + half, mainTop, R (52), R (26));
    for (auto* label : { &rmsInLeftValueLabel, &rmsOutLeftValueLabel })
        label->setJustificationType (juce::Justification::centredRight);
    for (auto* label : { &rmsInRightValueLabel, &rmsOutRightValueLabel })
        label->setJustificationType (juce::Justification::centredLeft);
    // The unit labels sit in the last 14 units of the meter band.
    const int labY = mainTop + sideH - R (14);
    rmsInLabel.setBounds (a - R (56) / 2, labY, R (56), R (14));
    rmsOutLabel.setBounds (b - R (56) / 2, labY, R (56), R (14));

    // The peak meter occupies column 3 below the 26-unit readout line and is stored for use
    // outside this method.
    const Rect P (mainX + 3 * colW + R (8), mainTop + R (26), std::max (0, colW - 2 * R (8)), meterH - R (26));
    peakMeterBounds = P;
    const float cx = (float) P.getX() + 0.5f * (float) P.getWidth();
    // bw is 18 % of the meter width, capped at 22.5 units. The in and out labels centre at cx ∓
    // (3.5u + bw); with a width of 135 at u = 1, bw = 22.5 and the labels sit 26 pixels either
    // side of cx.
    const float bw = std::min (0.18f * (float) P.getWidth(), 22.5f * u);
    const int inCentre = juce::roundToInt (cx - 3.0f * u - bw - 0.5f * u);
    const int outCentre = juce::roundToInt (cx + 3.0f * u + bw + 0.5f * u);
    inLabel.setBounds (inCentre - R (36) / 2, labY, R (36), R (14));
    outLabel.setBounds (outCentre - R (36) / 2, labY, R (36), R (14));
    const int pc = P.getX() + P.getWidth() / 2;
    inputPeakLabel.setBounds (pc - R (48) - R (2), mainTop, R (48), R (26));
    outputPeakLabel.setBounds (pc + R (2), mainTop, R (48), R (26));
    peakMeterArea.setBounds (P);
    peakMeterArea.toFront (false);

    // The expand button is centred between row one and row two.
    row2Button.setBounds (W / 2 - R (40) / 2, row1Top + row1H + 2 * R (4), R (40), R (22));

    // Footer, anchored to the bottom edge.
    Rect band (R (8), H + R (6) - R (40), std::max (0, W - 2 * R (8)), std::max (0, R (40) - 2 * R (6)));
    // The footer band runs from H − 34 units to H − 6 units. After the home button, 160 units are
    // skipped on the left and 120 on the right, the CPU indicator takes 52 units from the right,
    // and the title gets the rest.
    homeButton.setBounds (band.removeFromLeft (R (30)).reduced (inset, 0));
    band.removeFromLeft (R (160));
    band.removeFromRight (R (120));
    cpuLoadIndicator.setBounds (band.removeFromRight (R (52)));
    titleLabel.setBounds (band);
    titleLabel.setFont (EmbeddedTypefaces::latinFont (11.0f * u));
    titleLabel.setJustificationType (juce::Justification::centred);

    titleLabel.toBack();
    subLpfButton.toFront (false);
    modelModeSelector.toFront (false);

    // The readout font uses the rounded R (11), while the label fonts below use the unrounded 13u.
    readoutFont = EmbeddedTypefaces::latinFont ((float) R (11));
    for (auto* label : { &inLabel, &outLabel, &rmsInLabel, &rmsOutLabel, &inputPeakLabel, &outputPeakLabel,
                         &rmsInLeftValueLabel, &rmsInRightValueLabel, &rmsOutLeftValueLabel, &rmsOutRightValueLabel })
        label->setFont (customLookAndFeel.getLabelFont (*label).withHeight (13.0f * u));

    for (auto* toggle : { &hpfTightToggle, &clipperPosToggle, &expansionModeToggle, &transPatternToggle,
                          &abSlotToggle, &modelModeSelector, &lowShelfPositionToggle, &highShelfPositionToggle })
    {
        toggle->labelTypeface = customLookAndFeel.getPlayTypeface();
        toggle->labelFontHeight = 12.0f * u;
        toggle->repaint();
    }

    const auto bubbleFont = juce::Font (customLookAndFeel.getJapaneseTypeface()).withHeight (13.0f * u);
    // The bubble font is replaced only when it differs, which avoids a repaint on every resize.
    if (helpBubbleLabel.getFont() != bubbleFont)
    {
        helpBubbleLabel.setFont (bubbleFont);
        helpBubbleLabel.repaint();
    }

    subLpfButton.getProperties().set ("fontHeight", (double) (12.0f * u));

    // The resizer keeps a fixed 16-pixel square in the bottom-right corner at every scale.
    if (resizer != nullptr)
        resizer->setBounds (W - 16, H - 16, 16, 16);
}

void VeldmereEditor::updateSecondRowVisibility()
{
    // Visibility follows row2Expanded at once: collapsing hides these controls immediately while
    // the height is still animating.
    for (auto* c : std::initializer_list<juce::Component*> {
             &analogExpansionKnob, &analogExpansionLabel, &amplitudeLfoKnob, &amplitudeLfoLabel, &hysteresisKnob,
             &hysteresisLabel, &hysteresisBloomKnob, &hysteresisBloomLabel, &clipCharacterKnob, &clipCharacterLabel,
             &clipSymmetryKnob, &clipSymmetryLabel, &eqResponseOverlay, &clipCharOverlay })
        c->setVisible (row2Expanded);
}

void VeldmereEditor::toggleSecondRow()
{
    row2Expanded = ! row2Expanded;
    audioProcessor.settings.row2Expanded.exchange (row2Expanded);
    // The button text switches between two UTF-8 glyphs for the two states.
    row2Button.setButtonText (juce::String::fromUTF8 (row2Expanded ? "\xe2\x96\xb2" : "\xe2\x96\xbc"));
    // Only the target and flag are set here; stepSecondRowAnimation moves the progress toward the
    // target.
    row2Target = row2Expanded ? 1.0f : 0.0f;
    row2Animating = true;
    updateSecondRowVisibility();
}

namespace
{
void applySizeLimits (juce::ComponentBoundsConstrainer& constrainer, int designHeight)
{
    // Width is held to designWidth / designHeight. Limits run from 808 to 1617 wide, about 75 % to
    // 150 % of 1078, and from 0.75 to 1.5 times the design height.
    constrainer.setFixedAspectRatio (designHeight > 0 ? (double) designWidth / designHeight : 0.0);
    constrainer.setSizeLimits (808, juce::roundToInt (0.75 * designHeight), 1617, juce::roundToInt (1.5 * designHeight));
}
} // namespace

// Each tick closes 45 % of the remaining distance; the height follows the progress.
void VeldmereEditor::stepSecondRowAnimation()
{
    // Progress moves 45 % of the remaining distance each tick. From 0 toward 1 it goes 0.45,
    // 0.6975, … and since 0.55⁹ < 0.005, it snaps to the target on the ninth tick.
    row2Progress = std::fma (row2Target - row2Progress, 0.45f, row2Progress);
    if (std::abs (row2Progress - row2Target) < 0.005f)
    {
        row2Progress = row2Target;
        row2Animating = false;
        backgroundDirty = true;
    }
    // The design height runs from 590 to 850. The constant is 1/1078, so the pixel height is width
    // × h / designWidth; a 1078-wide window at p = 1 becomes 850 high.
    const float h = std::fma (rowExpandedExtra, row2Progress, 590.0f);
    const int newHeight = juce::roundToInt (((float) getWidth() * h) * 0.0009276438f);
    // The limits are reset to the current design height before the bounds change, so the aspect
    // ratio and height limits match the new shape.
    applySizeLimits (constrainer, juce::roundToInt (h));
    setBounds (getX(), getY(), getWidth(), newHeight);
}

void VeldmereEditor::applyWindowScale (int percent)
{
    audioProcessor.settings.editorScale.store (percent);
    // Percent becomes a factor: 125 gives 1.25, a width of 1348, and the design height × 1.25.
    const float s = (float) percent * 0.01f;
    setBounds (getX(), getY(), juce::roundToInt (s * designWidth), juce::roundToInt ((float) designHeight() * s));
}

void VeldmereEditor::applyInitialSize()
{
    const int D = designHeight();
    applySizeLimits (constrainer, D);
    // The constrainer is installed before the resizer that shares it is created.
    setConstrainer (&constrainer);
    resizer = std::make_unique<juce::ResizableCornerComponent> (this, &constrainer);
    addAndMakeVisible (*resizer);
    // One corner only: the framework's own corner would sit under ours.
    setResizable (true, false);
    // A stored scale outside the window's limits (an old or edited state) is brought inside them.
    const int percent = juce::jlimit (75, 150, audioProcessor.settings.editorScale.load());
    // For example, a stored 200 is clamped to 150, giving a window 1617 pixels wide.
    const float s = (float) percent * 0.01f;
    setSize (juce::roundToInt (s * designWidth), juce::roundToInt (s * (float) D));
}
