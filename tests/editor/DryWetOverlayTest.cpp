/*
 * Tests for DryWetOverlay, which carries a knob and its caption as its own children. attachTo must
 * come before resizing, because only then does a resize lay out the carried pair. The tests also
 * cover hover tracking through mouseEnter and mouseExit, a shadow image that is rendered once and
 * reused until the size changes, and destruction that detaches the carried components but leaves
 * them alive.
 */
#include "EditorImageSupport.h"
#include "MouseEvents.h"
#include "editor/overlays/DryWetOverlay.h"

#include <gtest/gtest.h>

namespace
{
class DryWetOverlayTest : public testing::Test
{
protected:
    juce::Slider knob;
    juce::Label label { {}, "Dry/Wet" };
    // The overlay is declared after the knob and label, so it is destroyed first. Its destructor
    // therefore detaches components that still exist.
    DryWetOverlay overlay;
};

TEST_F (DryWetOverlayTest, AttachedKnobAndCaptionBecomeVisibleChildren)
{
    // The knob starts hidden to show that attaching makes it visible, not just reparents it.
    knob.setVisible (false);
    overlay.attachTo (&knob, &label);
    EXPECT_EQ (knob.getParentComponent(), &overlay);
    EXPECT_EQ (label.getParentComponent(), &overlay);
    EXPECT_TRUE (knob.isVisible());
}

TEST_F (DryWetOverlayTest, PlacesKnobAndCaptionAtTheDesignSize)
{
    overlay.attachTo (&knob, &label);
    overlay.setSize (166, 156);
    // At the 166 x 156 design size, knob and caption share the same x and width. The caption sits
    // 8 px below the knob's bottom edge (28 + 78 = 106, caption at 114).
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (26, 28, 114, 78));
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (26, 114, 114, 18));
}

TEST_F (DryWetOverlayTest, MarginsFollowTheWidth)
{
    overlay.attachTo (&knob, &label);

    // The x of 18 stays put when the width collapses to 0, so the left margin is fixed while the
    // usable width is clamped at zero.
    overlay.setSize (30, 100); // narrower than the shadow margins: nothing left to share
    EXPECT_EQ (knob.getX(), 18);
    EXPECT_EQ (knob.getWidth(), 0);
    EXPECT_EQ (label.getX(), 18);
    EXPECT_EQ (label.getWidth(), 0);

    overlay.setSize (101, 400); // tall and narrow: W = 65, a small caption and a tall knob
    EXPECT_EQ (label.getHeight(), 9);
    // The 9 subtracted here is the caption height checked just above. The knob takes the height
    // the caption and the gaps leave over.
    EXPECT_EQ (knob.getHeight(), 364 - 5 - 3 - 9 - 4);
}

TEST_F (DryWetOverlayTest, ResizeBeforeAttachingMovesNothing)
{
    knob.setBounds (1, 2, 3, 4);
    overlay.setSize (166, 156);
    // Without attached components, a resize must leave the knob's bounds as they were.
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

TEST_F (DryWetOverlayTest, HoverFollowsEnterAndExit)
{
    overlay.setSize (166, 156);
    overlay.mouseEnter (editortest::mouseAt (overlay, { 5.0f, 5.0f }));
    EXPECT_TRUE (overlay.hovered);
    overlay.mouseExit (editortest::mouseAt (overlay, { 5.0f, 5.0f }));
    EXPECT_FALSE (overlay.hovered);
}

TEST_F (DryWetOverlayTest, ShadowIsRenderedOncePerSize)
{
    overlay.attachTo (&knob, &label);
    overlay.setSize (166, 156);
    const auto first = overlay.createComponentSnapshot (overlay.getLocalBounds());
    // juce::Image equality compares the shared pixel data. An equal image after a second snapshot
    // therefore means the shadow was not rendered again.
    const auto shadow = overlay.getShadowImage();
    overlay.createComponentSnapshot (overlay.getLocalBounds());
    EXPECT_TRUE (overlay.getShadowImage() == shadow);

    // The shadow falls below the panel (offset 6 down): darker under it than above it.
    EXPECT_GT (first.getPixelAt (83, 150).getAlpha(), first.getPixelAt (83, 6).getAlpha());
    // The panel: controlBackground at 0.92 over its own shadow.
    const auto panel = first.getPixelAt (30, 24);
    EXPECT_GE (panel.getAlpha(), 235);
    EXPECT_NEAR (panel.getBlue(), 0x2a, 4);
    EXPECT_NEAR (panel.getRed(), 0x12, 3);

    overlay.setSize (249, 234);
    overlay.createComponentSnapshot (overlay.getLocalBounds());
    EXPECT_FALSE (overlay.getShadowImage() == shadow);
    // After a resize the next paint renders a new shadow that covers exactly the new local bounds.
    EXPECT_EQ (overlay.getShadowImage().getBounds(), overlay.getLocalBounds());
}

TEST_F (DryWetOverlayTest, LetsGoOfTheCarriedComponentsWithoutDeletingThem)
{
    {
        DryWetOverlay temporary;
        temporary.attachTo (&knob, &label);
    }
    // Leaving the scope destroys the overlay. The fixture-owned knob and label survive with no
    // parent, so they were detached rather than deleted.
    EXPECT_EQ (knob.getParentComponent(), nullptr);
    EXPECT_EQ (label.getParentComponent(), nullptr);
}
} // namespace
