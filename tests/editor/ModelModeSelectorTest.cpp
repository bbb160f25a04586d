/*
 * Checks how the model-mode selector's three segments map onto modelMode values 0 to 6, and how
 * the editor keeps the standardMode parameter in step. Segment 0 stands for mode 0, segment 1 for
 * modes 1, 5 and 6, and segment 2 for modes 2, 3 and 4. The editor remembers the last mode used in
 * segments 1 and 2. Tests open the editor from a chosen mode and drive the selector through
 * onSegmentClicked or a mouse press. They call unload to mark models as not loaded and then see
 * which modes are passed over.
 */
#include "EditorFixture.h"

#include "editor/ModelModes.h"

namespace
{
// Marks a mode's models as not loaded, as a failed document load would leave them. Test-only:
// the plug-in sets these flags once while it is constructed.
void unload (VeldmereProcessor& processor, int mode)
{
    auto& bank = processor.engine.modelBank;
    const auto film = [] (auto& group) { group.tubeLoaded = group.transLoaded = false; };
    switch (mode)
    {
        case 1: film (bank.filmHybrid); break;
        case 5: film (bank.filmHybridPlus); break;
        case 6: film (bank.filmHybridMinus); break;
        case 3: bank.lstmTube64.loaded = bank.lstmTrans64.loaded = false; break;
        case 4: bank.lstmTube96.loaded = bank.lstmTrans96.loaded = false; break;
        // Modes 0 and 2 fail the calling test here. FAIL returns only from this function, so the
        // test itself goes on.
        default: FAIL() << "mode " << mode << " has no models of its own";
    }
}

class ModelModeSelectorTest : public EditorFixture
{
protected:
    // Adding 0.5 before the cast rounds the stored float to the nearest mode, so 5.9999 reads as
    // 6.
    int mode() { return (int) (parameter ("modelMode") + 0.5f); }
    bool standardMode() { return parameter ("standardMode") > 0.5f; }
    // Calls the segment handler directly, skipping the hit test that the selector's mouseDown
    // would do.
    void click (int segment) { editor->modelModeSelector.onSegmentClicked (segment); }
};

TEST_F (ModelModeSelectorTest, EmbeddedModelsAreAllReady)
{
    for (int m = 0; m <= 6; ++m)
        EXPECT_TRUE (ModelModes::isReady (*processor, m)) << m;
}

TEST_F (ModelModeSelectorTest, ConstructionShowsTheModesSegmentAndSetsStandardMode)
{
    const struct
    {
        int mode, segment, lastHybrid, lastProfessional;
        bool standard;
    } cases[] { { 0, 0, 6, 2, true }, { 3, 2, 6, 3, false }, { 5, 1, 5, 2, false }, { 6, 1, 6, 2, false } };
    for (const auto& c : cases)
    {
        setParameter ("modelMode", (float) c.mode);
        auto& e = open();
        EXPECT_EQ (e.modelModeSelector.currentIndex, c.segment) << c.mode;
        EXPECT_EQ (e.lastHybridMode, c.lastHybrid) << c.mode;
        EXPECT_EQ (e.lastProfessionalMode, c.lastProfessional) << c.mode;
        EXPECT_EQ (standardMode(), c.standard) << c.mode;
    }
}

TEST_F (ModelModeSelectorTest, SwitchingToHybridUsesTheRememberedVariantWhenItLoaded)
{
    setParameter ("modelMode", 0.0f);
    open();
    click (1);
    EXPECT_EQ (mode(), 6);
    EXPECT_FALSE (standardMode());
    click (0);
    EXPECT_EQ (mode(), 0);
    EXPECT_TRUE (standardMode());
    // With mode 6 unloaded, the remembered variant is passed over and segment 1 falls back to mode
    // 1.
    unload (*processor, 6);
    click (1);
    EXPECT_EQ (mode(), 1);
}

TEST_F (ModelModeSelectorTest, CyclingSkipsWhatIsNotEnabledOrNotLoaded)
{
    // The cycle order shown below is 6, 1, 5, 6. With proPlusEnabled off, mode 5 is left out, so
    // two clicks go 6, 1, 6.
    setParameter ("modelMode", 6.0f);
    auto& e = open();
    processor->settings.proPlusEnabled = false;
    click (1);
    EXPECT_EQ (mode(), 1);
    click (1);
    EXPECT_EQ (mode(), 6) << "Hybrid+ needs Secret Mode";
    processor->settings.proPlusEnabled = true;
    click (1);
    EXPECT_EQ (mode(), 1);
    click (1);
    EXPECT_EQ (mode(), 5);
    click (1);
    EXPECT_EQ (mode(), 6);
    // With mode 1 unloaded, a click from mode 6 leaves mode 6, and the remembered hybrid variant
    // stays 6.
    unload (*processor, 1);
    click (1);
    EXPECT_EQ (mode(), 6) << "Hybrid did not load";
    EXPECT_EQ (e.lastHybridMode, 6);

    // Professional cycles only with Secret Mode, through what loaded.
    e.professionalWarningAcknowledged = true;
    // With the warning already acknowledged, the first click on segment 2 from hybrid selects the
    // remembered professional mode, 2.
    click (2);
    EXPECT_EQ (mode(), 2);
    processor->settings.proPlusEnabled = false;
    click (2);
    EXPECT_EQ (mode(), 2);
    processor->settings.proPlusEnabled = true;
    // While proPlusEnabled is on, professional cycles 2, 3, 4, 2.
    click (2);
    EXPECT_EQ (mode(), 3);
    click (2);
    EXPECT_EQ (mode(), 4);
    click (2);
    EXPECT_EQ (mode(), 2);
    // With mode 3 unloaded, a click from mode 2 stays at 2.
    unload (*processor, 3);
    click (2);
    EXPECT_EQ (mode(), 2);
}

TEST_F (ModelModeSelectorTest, HybridSegmentRefusesClicksWhenNoNetworkLoaded)
{
    setParameter ("modelMode", 0.0f);
    auto& e = open();
    for (int m : { 1, 5, 6 })
        unload (*processor, m);
    // One tick lets the editor refresh segmentEnabled from the unloaded models before it is read.
    ticks (1);
    EXPECT_FALSE (e.modelModeSelector.segmentEnabled[1]);
    // The toggle itself ignores a click on a refused segment.
    const auto centre = juce::Point<float> ((float) e.modelModeSelector.getWidth() / 2.0f, 5.0f);
    e.modelModeSelector.mouseDown (mouse (e.modelModeSelector, juce::ModifierKeys::leftButtonModifier, 1, centre));
    EXPECT_EQ (mode(), 0);
}

TEST_F (ModelModeSelectorTest, HostChangesMoveTheSelectorAndStandardModeWithinOneTick)
{
    setParameter ("modelMode", 1.0f);
    auto& e = open();
    // Each host change below is followed by exactly one tick, and that is all the editor gets to
    // update both the selector and standardMode.
    ticks (1);
    setParameter ("modelMode", 0.0f);
    ticks (1);
    EXPECT_TRUE (standardMode());
    EXPECT_EQ (e.modelModeSelector.currentIndex, 0);
    setParameter ("modelMode", 3.0f);
    ticks (1);
    EXPECT_FALSE (standardMode());
    EXPECT_EQ (e.modelModeSelector.currentIndex, 2);
    // Mode 3 makes segment 2 show the Professional+ label and colour.
    EXPECT_EQ (e.modelModeSelector.labels[2], "Professional+");
    EXPECT_EQ (e.modelModeSelector.segmentColours[2], juce::Colour (0xffe91e70));
    EXPECT_EQ (e.modelModeSelector.labels[1], "Hybrid-") << "the remembered hybrid variant";
}

TEST_F (ModelModeSelectorTest, AcknowledgedWarningSwitchesToTheRememberedProfessionalVariant)
{
    setParameter ("modelMode", 4.0f);
    auto& e = open();
    click (1);
    EXPECT_EQ (mode(), 6);
    e.professionalWarningAcknowledged = true;
    click (2);
    EXPECT_EQ (mode(), 4);
    // Mode 4 was remembered, so unloading it makes the next visit to segment 2 fall back to mode
    // 2. The click on segment 0 first means the click after it enters segment 2 instead of cycling
    // within it.
    unload (*processor, 4);
    click (0);
    click (2);
    EXPECT_EQ (mode(), 2);
}
} // namespace
