/*
 * Checks the A/B comparison slots through a processor built on the FreshHome fixture: which state
 * each switch brings back, that copies snapshot a slot without touching the live parameters, that
 * settings and mute flags stay out of the slots, and that a switch reapplies the bypass links.
 */
#include "ProcessorTestSupport.h"

using namespace ProcessorTestSupport;

namespace
{
class ABSlots : public FreshHome
{
protected:
    VeldmereProcessor p;
};

TEST_F (ABSlots, FirstSwitchKeepsTheSoundAndSwitchingBackRestoresA)
{
    set (p, "tubeDrive", 20.0f);
    p.switchABSlot (true);
    EXPECT_TRUE (p.slotBActive.load());
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 20.0f);

    set (p, "tubeDrive", 90.0f);
    set (p, "hysteresis", 7.0f);
    // Switching back restores A as it was when B was first entered, so the B-only edit to
    // hysteresis is gone too, and the switch leaves nothing to undo.
    p.switchABSlot (false);
    EXPECT_FALSE (p.slotBActive.load());
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 20.0f);
    EXPECT_FLOAT_EQ (value (p, "hysteresis"), 2.5f);
    EXPECT_FALSE (p.undoManager.canUndo());

    p.switchABSlot (true);
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 90.0f);
    EXPECT_FLOAT_EQ (value (p, "hysteresis"), 7.0f);
}

TEST_F (ABSlots, CopyAToBTakesTheStateAtTheMomentOfTheCopy)
{
    set (p, "tubeDrive", 30.0f);
    p.copySlotAToB();
    set (p, "tubeDrive", 60.0f);
    // B holds the 30 copied earlier, not the 60 set afterwards.
    p.switchABSlot (true);
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 30.0f);
    p.switchABSlot (false);
    EXPECT_FLOAT_EQ (value (p, "tubeDrive"), 60.0f);
}

TEST_F (ABSlots, CopyBToAMirrorsAndNeitherCopyChangesTheLiveState)
{
    p.switchABSlot (true);
    set (p, "transTolerance", 80.0f);
    p.copySlotBToA();
    EXPECT_TRUE (p.slotBActive.load());
    EXPECT_FLOAT_EQ (value (p, "transTolerance"), 80.0f);
    set (p, "transTolerance", 10.0f);
    p.switchABSlot (false);
    EXPECT_FLOAT_EQ (value (p, "transTolerance"), 80.0f);

    // A copy from an empty slot does nothing.
    VeldmereProcessor q;
    q.switchABSlot (true); // A stored, B empty and active
    q.copySlotAToB();      // A is not active: it is not refreshed, but holds a state
    EXPECT_TRUE (q.slotB.isValid());
    // A fresh processor has stored neither slot, so copying B to A leaves A invalid.
    VeldmereProcessor r;
    r.copySlotBToA();
    EXPECT_FALSE (r.slotA.isValid());
}

TEST_F (ABSlots, SettingsAndMuteFlagsAreNotPartOfTheComparison)
{
    set (p, "tubeDrive", 5.0f);
    p.switchABSlot (true);
    setUnusualSettings (p);
    const auto settingsBefore = snapshot (p).settings;
    set (p, "tubeDrive", 95.0f);
    p.switchABSlot (false);
    p.copySlotAToB();
    p.switchABSlot (true);
    p.copySlotBToA();
    EXPECT_EQ (snapshot (p).settings, settingsBefore);
}

TEST_F (ABSlots, SwitchSyncsLinks)
{
    set (p, "bypassLinked", 1.0f);
    set (p, "clipLink", 1.0f);
    ASSERT_TRUE (on (p, "clipBypass"));
    set (p, "clipBypass", 0.0f); // clipper bypass is not snapped back
    // The two switches reapply the links, so the clipper bypass that clipLink turned on is on
    // again.
    p.switchABSlot (true);
    p.switchABSlot (false);
    EXPECT_TRUE (on (p, "clipBypass"));
}
} // namespace
