// Renders the look's controls side by side at the editor's scales. With VELDMERE_SNAPSHOT_DIR set,
// the pictures are written there as PNGs for a person to look at.
#include "EditorImageSupport.h"
#include "editor/controls/CpuLoadPainter.h"
#include "editor/controls/RmsMeter.h"
#include "editor/controls/SlideToggle.h"
#include "editor/look/CustomLookAndFeel.h"
#include "editor/look/Icons.h"
#include "editor/look/Palette.h"
#include "editor/overlays/DryWetOverlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Wraps the free function paintCpuLoad so the load readout can be laid out and snapshotted like
// any other child. load is read on every paint.
struct CpuLoadView : juce::Component
{
    float load = 0.0f;
    void paint (juce::Graphics& g) override { paintCpuLoad (g, (float) getWidth(), (float) getHeight(), load); }
};

// Knobs, toggles, buttons, a combo box, the meter, the load readout, icon buttons and an overlay,
// laid out in design units like the editor lays out its own.
class LookHarness : public juce::Component
{
public:
    // Setting lnf on the harness lets every child find it through its parent. u scales fonts here
    // and every bound in layOut.
    explicit LookHarness (float scale) : u (scale)
    {
        setLookAndFeel (&lnf);
        lnf.setUiScale (u);
        setOpaque (true);

        // Positions and knob types are paired by index: only the fifth knob uses type 2.
        const float positions[] = { 0.0f, 0.35f, 0.7f, 1.0f, 0.5f, 0.6f };
        const int types[] = { 1, 1, 1, 1, 2, 1 };
        for (int i = 0; i < 6; ++i)
        {
            auto& knob = *knobs.emplace_back (std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag,
                                                                               juce::Slider::NoTextBox));
            knob.setRange (0.0, 1.0);
            knob.setValue (positions[i], juce::dontSendNotification);
            knob.getProperties().set ("knobType", types[i]);
            addAndMakeVisible (knob);

            auto& caption = *captions.emplace_back (std::make_unique<juce::Label> ());
            // Every caption is numbered except the sixth, which is built from UTF-8 bytes followed
            // by "Drive".
            caption.setText (i == 5 ? juce::String::fromUTF8 ("\xe3\x83\x89\xe3\x83\xa9\xe3\x82\xa4\xe3\x83\x96 Drive") : "Tube Drive " + juce::String (i),
                             juce::dontSendNotification);
            caption.setColour (juce::Label::textColourId, Palette::text);
            caption.setJustificationType (juce::Justification::centred);
            addAndMakeVisible (caption);
        }
        // The sixth knob is marked visually disabled but stays enabled.
        knobs[5]->getProperties().set ("visuallyDisabled", true);

        twoWay.setLabels ("5.0Hz", "5.47Hz");
        twoWay.setIndex (1, false);
        threeWay.setLabels3 ("Standard", "Hybrid", "Professional");
        // The middle segment of the three-way toggle gets its own colour, and the third segment is
        // selected.
        threeWay.segmentColours[1] = juce::Colour (0xff4db6ac);
        threeWay.setIndex (2, false);
        sliding.setLabels ("Pre HPF", "Post HPF");
        // The position is set directly to 0.45, leaving the toggle between its two ends.
        sliding.position = 0.45f;
        disabledToggle.setLabels ("A", "B");
        // One segment is disabled on a toggle that is itself disabled.
        disabledToggle.segmentEnabled[1] = false;
        disabledToggle.setEnabled (false);
        for (auto* t : { &twoWay, &threeWay, &sliding, &disabledToggle })
        {
            // Label typeface and height follow the scale, so at 150 % labels are 18 high.
            t->labelTypeface = lnf.getPlayTypeface();
            t->labelFontHeight = 12.0f * u;
            addAndMakeVisible (*t);
        }

        // The second Bypass button is shown in its on state, with the alert colour for both
        // background and text.
        bypassOn.setClickingTogglesState (true);
        bypassOn.setToggleState (true, juce::dontSendNotification);
        bypassOn.setColour (juce::TextButton::buttonOnColourId, Palette::alert);
        bypassOn.setColour (juce::TextButton::textColourOnId, Palette::alert);
        for (auto* b : { &bypassOff, &bypassOn, &row2 })
        {
            b->setColour (juce::TextButton::buttonColourId, Palette::buttonBackground);
            b->setColour (juce::TextButton::textColourOffId, Palette::text);
            addAndMakeVisible (*b);
        }
        // The third button in the row has only a UTF-8 symbol as its text.
        row2.setButtonText (juce::String::fromUTF8 ("\xe2\x96\xb2"));

        box.addItem ("18.98kHz", 1);
        box.addItem ("37.95kHz", 2);
        box.setSelectedId (2, juce::dontSendNotification);
        box.setColour (juce::ComboBox::textColourId, Palette::text);
        addAndMakeVisible (box);

        // Levels are set once. The snapshot paints the meter a single time, so needles are drawn
        // partway toward these targets.
        meter.setLevels (0.5f, 0.3f, 0.12f, 0.05f);
        addAndMakeVisible (meter);
        load.load = 0.37f;
        addAndMakeVisible (load);

        for (int i = 0; i < 8; ++i)
        {
            auto& b = *iconButtons.emplace_back (std::make_unique<juce::TextButton>());
            b.setColour (juce::TextButton::buttonColourId, Palette::buttonBackground);
            addAndMakeVisible (b);
        }
        // The first two icon buttons are toggled on. The second also carries the visuallyDisabled
        // property, so its icon is drawn faded.
        iconButtons[0]->setToggleState (true, juce::dontSendNotification); // power on
        iconButtons[1]->setToggleState (true, juce::dontSendNotification); // polarity on
        iconButtons[1]->getProperties().set ("visuallyDisabled", true);

        dryWetKnob.setRange (0.0, 1.0);
        dryWetKnob.setValue (0.8, juce::dontSendNotification);
        dryWetLabel.setColour (juce::Label::textColourId, Palette::text);
        dryWetLabel.setJustificationType (juce::Justification::centred);
        // The dry/wet knob and label are attached to the overlay but not added as children. Only
        // the overlay is laid out and checked.
        overlay.attachTo (&dryWetKnob, &dryWetLabel);
        addAndMakeVisible (overlay);

        // At 150 % the harness is 1440×645.
        setSize (R (960), R (430));
        layOut();
    }

    // lnf is a member and is destroyed before the juce::Component base. The children and then the
    // harness drop their references to it first.
    ~LookHarness() override
    {
        for (int i = getNumChildComponents(); --i >= 0;)
            getChildComponent (i)->setLookAndFeel (nullptr);
        setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override { g.fillAll (Palette::editorBackground); }

    // Icons are drawn after the children so they sit on top of their buttons. The order of icons
    // matches the order of iconButtons.
    void paintOverChildren (juce::Graphics& g) override
    {
        const ButtonIcon icons[] = { ButtonIcon::power, ButtonIcon::polarity, ButtonIcon::undo, ButtonIcon::redo,
                                     ButtonIcon::save,  ButtonIcon::load,     ButtonIcon::home, ButtonIcon::settings };
        for (int i = 0; i < 8; ++i)
            drawButtonIcon (g, *iconButtons[(size_t) i], icons[i], g.getClipBounds(), u);
    }

    // The controls whose areas the test checks for ink. Captions and icon buttons are not
    // included.
    std::vector<juce::Component*> controls()
    {
        std::vector<juce::Component*> all { &twoWay, &threeWay, &sliding, &disabledToggle, &bypassOff, &bypassOn,
                                            &row2, &box, &meter, &load, &overlay };
        for (auto& k : knobs)
            all.push_back (k.get());
        return all;
    }

private:
    // Converts design units to pixels at the harness scale: at 75 %, R(100) is 75.
    int R (float designUnits) const { return juce::roundToInt (designUnits * u); }

    void layOut()
    {
        for (int i = 0; i < 6; ++i)
        {
            // Knobs are spaced 120 units apart, each with a caption 18 units tall below it.
            knobs[(size_t) i]->setBounds (R (10 + 120 * i), R (10), R (100), R (100));
            captions[(size_t) i]->setBounds (R (10 + 120 * i), R (110), R (100), R (18));
        }
        twoWay.setBounds (R (10), R (140), R (110), R (24));
        threeWay.setBounds (R (130), R (140), R (250), R (24));
        sliding.setBounds (R (390), R (140), R (130), R (24));
        disabledToggle.setBounds (R (530), R (140), R (70), R (24));
        // The Bypass buttons take their name from their text. row2 has no text name, so it is
        // named here for failure messages.
        row2.setName ("row2");
        bypassOff.setBounds (R (10), R (175), R (70), R (24));
        bypassOn.setBounds (R (90), R (175), R (70), R (24));
        row2.setBounds (R (170), R (175), R (30), R (24));
        box.setBounds (R (210), R (175), R (100), R (24));
        load.setBounds (R (320), R (175), R (48), R (24));
        // Eight icon buttons, 28 units wide and 34 units apart, from x 380 to x 666.
        for (int i = 0; i < 8; ++i)
            iconButtons[(size_t) i]->setBounds (R (380 + 34 * i), R (175), R (28), R (24));
        // The meter at its size in the editor.
        meter.setBounds (R (10), R (210), R (755), R (204));
        // The gap between the two dials is set in pixels, so it is scaled here as well.
        meter.setDialGap ((float) R (151));
        overlay.setBounds (R (780), R (210), R (166), R (156));
    }

    float u;
    CustomLookAndFeel lnf;
    std::vector<std::unique_ptr<juce::Slider>> knobs;
    std::vector<std::unique_ptr<juce::Label>> captions;
    SlideToggle twoWay, threeWay, sliding, disabledToggle;
    juce::TextButton bypassOff { "Bypass" }, bypassOn { "Bypass" }, row2;
    juce::ComboBox box;
    RmsMeter meter;
    CpuLoadView load;
    std::vector<std::unique_ptr<juce::TextButton>> iconButtons;
    juce::Slider dryWetKnob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
    juce::Label dryWetLabel { {}, "Dry/Wet" };
    DryWetOverlay overlay;
};

class LookHarnessAtScale : public testing::TestWithParam<int> {};

TEST_P (LookHarnessAtScale, EveryControlDraws)
{
    const int percent = GetParam();
    LookHarness harness ((float) percent / 100.0f);
    // Scale factor 1 keeps one image pixel per component pixel, so child bounds index the image
    // directly.
    const auto image = harness.createComponentSnapshot (harness.getLocalBounds(), true, 1.0f);

    for (auto* control : harness.controls())
    {
        const auto area = control->getBounds();
        // Counts every pixel that differs from the background inside the control's bounds.
        const int drawn = editortest::countPixels (image.getClippedImage (area),
                                                   [] (juce::Colour c) { return c != Palette::editorBackground; });
        // At least one pixel in 40 must be drawn. A 100×24 control therefore needs more than 60.
        EXPECT_GT (drawn, area.getWidth() * area.getHeight() / 40) << control->getName() << " at " << area.toString();
    }

    // When the variable is unset or empty, nothing is written and the test checks only the
    // drawing.
    const auto dir = juce::SystemStats::getEnvironmentVariable ("VELDMERE_SNAPSHOT_DIR", {});
    if (dir.isNotEmpty())
        EXPECT_TRUE (editortest::writePng (image, juce::File (dir).getChildFile ("look-" + juce::String (percent) + ".png")));
}

// Runs the harness at 75 %, 100 % and 150 %.
INSTANTIATE_TEST_SUITE_P (EditorScales, LookHarnessAtScale, testing::Values (75, 100, 150));
} // namespace
