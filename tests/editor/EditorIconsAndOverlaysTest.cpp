/*
 * Renders the editor into images and checks the pixels of its icon buttons and of its two knob
 * overlays. The icon tests run once for each scale percent, 75, 100 and 150. The percent is stored
 * in the processor settings before open() builds the editor, so each snapshot is taken at the
 * width that scale gives. Pixel predicates passed to editortest::countPixels decide which pixels
 * count as ink. When the environment names a snapshot directory, the rendered images are also
 * written there as PNG files; otherwise nothing is written.
 */
#include "EditorFixture.h"
#include "EditorImageSupport.h"
#include "editor/look/Palette.h"

namespace
{
// Joins the editor fixture with a gtest value parameter, so each TEST_P below runs once for each
// percent given to INSTANTIATE_TEST_SUITE_P.
class EditorIconsTest : public EditorFixture,
                        public testing::WithParamInterface<int>
{
protected:
    // Draws the whole editor, children included, at scale 1.0 into an image the size of its local
    // bounds; it dereferences editor, so it is only valid after open().
    juce::Image snapshot() { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

    // Clips to area first, so area is in editor coordinates as getBounds() returns them; green is
    // not tested, only red and blue.
    static int nearlyWhitePixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Palette::text has red 0xdd: anything brighter over the dark buttons can only be white ink.
        return editortest::countPixels (image.getClippedImage (area), [] (juce::Colour c) { return c.getRed() > 0xe6 && c.getBlue() > 0xe6; });
    }

    // Where two pictures differ, within area.
    static juce::Rectangle<int> changedArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        // Stays empty when no pixel differs, which callers read as no change. Otherwise it grows
        // to the smallest rectangle holding every differing pixel: differences at (3, 4) and (6,
        // 2) give x 3 to 6 and y 2 to 4, a 4 by 3 rectangle.
        juce::Rectangle<int> changed;
        // Compares whole colours, alpha included, at the same coordinates in both images.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    changed = changed.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : changed.getUnion ({ x, y, 1, 1 });
        return changed;
    }
};

// Takes one snapshot with both states at their defaults and one after turning bypass and polarity
// on, then compares the two inside each button.
TEST_P (EditorIconsTest, PowerAndPolarityIconsTurnWhiteInTheirSquare)
{
    const int percent = GetParam();
    processor->settings.editorScale = percent;
    auto& e = open();
    // u scales lengths with the editor's width: about 1.0 at 1078 wide and about 0.75 at 808. So
    // side, the icon square, is about 14 pixels at 100% and 10.5 at 75%.
    const float u = (float) e.getWidth() * 0.0009276438f;
    const float side = 14.0f * u;

    // No timer tick runs between the parameter changes and the second snapshot.
    const auto off = snapshot();
    setParameter ("bypass", 1.0f);
    setParameter ("invertPolarity", 1.0f);
    const auto on = snapshot();

    for (auto* button : { &e.masterBypassButton, &e.polarityButton })
    {
        const auto area = button->getBounds();
        EXPECT_EQ (nearlyWhitePixels (off, area), 0);
        // At 75% side is about 10.5, so more than 5 near-white pixels must appear when on, and
        // none at all when off.
        EXPECT_GT (nearlyWhitePixels (on, area), (int) side / 2);

        // Only the icon's colour changes with the state; button bodies keep theirs where the
        // accent fill does not reach, so compare against the square, grown by the pen.
        const auto square = juce::Rectangle<float> (side, side).withCentre (area.toFloat().getCentre());
        // Growing the square by 1.5 u takes in a pen stroke reaching past its edge; the
        // intersection keeps the search inside the button.
        const auto changed = changedArea (off, on, area.getIntersection (square.expanded (1.5f * u).getSmallestIntegerContainer()));
        EXPECT_FALSE (changed.isEmpty());
    }

    // With the variable unset or empty, no file is written and the test result depends only on the
    // pixel checks.
    const auto dir = juce::SystemStats::getEnvironmentVariable ("VELDMERE_SNAPSHOT_DIR", {});
    if (dir.isNotEmpty())
        EXPECT_TRUE (editortest::writePng (on, juce::File (dir).getChildFile ("editor-icons-" + juce::String (percent) + ".png")));
}

// Each listed icon must leave more than side light pixels, all channels above 0xb0, in a side by
// side square at its button's centre; at 100% that is more than 14 pixels.
TEST_P (EditorIconsTest, EveryIconIsStrokedInsideItsButton)
{
    processor->settings.editorScale = GetParam();
    auto& e = open();
    const auto image = snapshot();
    const float side = 14.0f * (float) e.getWidth() * 0.0009276438f;

    for (auto* button : { &e.masterBypassButton, &e.polarityButton, &e.undoButton, &e.redoButton, &e.savePresetButton,
                          &e.loadPresetButton, &e.homeButton, &e.settingsButton })
    {
        // Rounded to whole pixels so getClippedImage can take the square.
        const auto square = juce::Rectangle<float> (side, side).withCentre (button->getBounds().toFloat().getCentre()).toNearestInt();
        // The icon's pen is Palette::text; anything close to it in the square is the icon.
        const int inked = editortest::countPixels (image.getClippedImage (square), [] (juce::Colour c)
                                                   { return c.getRed() > 0xb0 && c.getGreen() > 0xb0 && c.getBlue() > 0xb0; });
        EXPECT_GT (inked, (int) side) << button->getName() << " at " << button->getBounds().toString();
    }
}

// Three scales, so every TEST_P in this suite runs three times.
INSTANTIATE_TEST_SUITE_P (Scales, EditorIconsTest, testing::Values (75, 100, 150));
} // namespace

namespace
{
class EditorOverlaysTest : public EditorFixture {};

// Forces both overlays fully shown without waiting for any fade, then checks each knob's parent
// and the panel fill beside it.
TEST_F (EditorOverlaysTest, ShownOverlaysCarryTheirKnobsOnAPanel)
{
    processor->settings.editorScale = 150;
    auto& e = open();
    for (auto* overlay : { &e.dryWetOverlay, &e.clipCeilingOverlay })
    {
        overlay->setVisible (true);
        overlay->setAlpha (1.0f);
    }
    // The editor's own alpha fields are set to 1 as well as the components' alpha, so both places
    // that hold the fade agree on a finished fade-in.
    e.dryWetOverlayAlpha = e.clipCeilingOverlayAlpha = 1.0f;
    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);

    for (auto* overlay : { &e.dryWetOverlay, &e.clipCeilingOverlay })
    {
        ASSERT_NE (overlay->knob, nullptr);
        EXPECT_TRUE (overlay->knob->isVisible());
        EXPECT_EQ (overlay->knob->getParentComponent(), overlay);
        // Inside the panel, beside the knob, the panel's own fill shows: controlBackground at 0.92.
        const auto panel = overlay->getBounds().reduced (18);
        const auto pixel = image.getPixelAt (panel.getX() + 3, panel.getCentreY());
        // Red and blue may differ by up to 12 steps, which allows for the 0.92 opacity over what
        // lies beneath.
        EXPECT_NEAR (pixel.getRed(), Palette::controlBackground.getRed(), 12);
        EXPECT_NEAR (pixel.getBlue(), Palette::controlBackground.getBlue(), 12);
    }

    const auto dir = juce::SystemStats::getEnvironmentVariable ("VELDMERE_SNAPSHOT_DIR", {});
    if (dir.isNotEmpty())
        EXPECT_TRUE (editortest::writePng (image, juce::File (dir).getChildFile ("editor-overlays-150.png")));
}
} // namespace
