/*
 * Tests the linked-bypass rules: the bypassLinked group switch turns on the bypass of each section
 * whose link parameter is set. The filterLink parameter governs hpfBypass, and hysteresisLink
 * governs nothing. Each scenario starts from a fresh processor with all nine bypasses off, applies
 * its setup and then its action steps in order, and compares every bypass against an exact
 * expected list. A separate test raises suppressLinkSync so the rules stay silent, then checks
 * that syncLinkedBypasses alone applies them: it bypasses linked sections only while the group is
 * on.
 */
#include "ProcessorTestSupport.h"

using namespace ProcessorTestSupport;

namespace
{
// Every scenario checks all nine of these, so a section missing from this list would go unchecked.
const char* const bypassIds[] = { "tubeBypass", "transBypass", "expansionBypass", "clipBypass", "hpfBypass",
                                  "lpfBypass", "lowShelfBypass", "highShelfBypass", "hysteresisBypass" };

struct Step
{
    const char* id;
    float value;
};

struct LinkScenario
{
    const char* name;
    // Setup and actions are applied the same way, one after the other; the split only marks which
    // steps are preconditions.
    std::vector<Step> setup; // applied before the group bypass rules are exercised
    std::vector<Step> actions;
    // Any bypass not listed must end up off.
    std::vector<const char*> bypassedAfter; // exactly these section bypasses end up on
};

// Starts from a state with every section active, so each scenario lists what it bypasses.
std::unique_ptr<VeldmereProcessor> allSectionsActive()
{
    // A new processor for each scenario keeps one scenario's parameter state from reaching the
    // next.
    auto p = std::make_unique<VeldmereProcessor>();
    for (auto* id : bypassIds)
        set (*p, id, 0.0f);
    return p;
}

class BypassLinkRules : public FreshHome, public ::testing::WithParamInterface<LinkScenario>
{
};

TEST_P (BypassLinkRules, EndWithExactlyTheExpectedSectionsBypassed)
{
    const auto& scenario = GetParam();
    auto p = allSectionsActive();
    for (const auto& s : scenario.setup)
        set (*p, s.id, s.value);
    // Order matters. In LinkingWhileGroupedBypassesAtOnce the group is on before lowShelfLink is
    // set, and the bypass must follow straight away.
    for (const auto& s : scenario.actions)
        set (*p, s.id, s.value);

    for (auto* id : bypassIds)
    {
        // Compared by string content rather than by pointer, because the scenario literals and
        // bypassIds need not share addresses.
        const bool expected = std::find_if (scenario.bypassedAfter.begin(), scenario.bypassedAfter.end(),
                                            [id] (const char* b) { return juce::String (b) == id; })
                              != scenario.bypassedAfter.end();
        // The id is streamed so that a failure names the section.
        EXPECT_EQ (on (*p, id), expected) << id;
    }
}

// As a worked case, GroupOffBringsLinkedSectionsBackEvenIfBypassedBefore bypasses tube and hpf by
// hand, links both, then turns the group on and off. All nine bypasses end off, because turning
// the group off clears linked bypasses whatever their earlier state.
const LinkScenario linkScenarios[] = {
    { "GroupOnBypassesOnlyLinkedSections", { { "tubeLink", 1 }, { "filterLink", 1 } }, { { "bypassLinked", 1 } },
      { "tubeBypass", "hpfBypass" } },
    { "GroupOffBringsLinkedSectionsBackEvenIfBypassedBefore",
      { { "tubeBypass", 1 }, { "hpfBypass", 1 }, { "tubeLink", 1 }, { "filterLink", 1 } },
      { { "bypassLinked", 1 }, { "bypassLinked", 0 } }, {} },
    { "GroupOffLeavesUnlinkedSectionsAlone", { { "transBypass", 1 }, { "tubeLink", 1 } },
      { { "bypassLinked", 1 }, { "bypassLinked", 0 } }, { "transBypass" } },
    { "AllEightPairsFollowTheGroup",
      { { "tubeLink", 1 }, { "transLink", 1 }, { "expansionLink", 1 }, { "clipLink", 1 }, { "filterLink", 1 },
        { "lpfLink", 1 }, { "lowShelfLink", 1 }, { "highShelfLink", 1 } },
      { { "bypassLinked", 1 } },
      { "tubeBypass", "transBypass", "expansionBypass", "clipBypass", "hpfBypass", "lpfBypass", "lowShelfBypass",
        "highShelfBypass" } },
    { "LinkingWhileGroupedBypassesAtOnce", { { "bypassLinked", 1 } }, { { "lowShelfLink", 1 } }, { "lowShelfBypass" } },
    { "UnlinkingWhileGroupedKeepsTheBypass", { { "bypassLinked", 1 } }, { { "lowShelfLink", 1 }, { "lowShelfLink", 0 } },
      { "lowShelfBypass" } },
    { "LinkingEachPairWhileGroupedUsesItsOwnBypass", { { "bypassLinked", 1 } },
      { { "transLink", 1 }, { "expansionLink", 1 }, { "clipLink", 1 }, { "lpfLink", 1 }, { "highShelfLink", 1 } },
      { "transBypass", "expansionBypass", "clipBypass", "lpfBypass", "highShelfBypass" } },
    { "LinkedHpfSnapsBackOn", { { "filterLink", 1 }, { "bypassLinked", 1 } }, { { "hpfBypass", 0 } }, { "hpfBypass" } },
    { "LinkedLpfAndShelvesSnapBackOn",
      { { "lpfLink", 1 }, { "lowShelfLink", 1 }, { "highShelfLink", 1 }, { "bypassLinked", 1 } },
      { { "lpfBypass", 0 }, { "lowShelfBypass", 0 }, { "highShelfBypass", 0 } },
      { "lpfBypass", "lowShelfBypass", "highShelfBypass" } },
    { "UnlinkedHpfStaysOff", { { "bypassLinked", 1 }, { "hpfBypass", 1 } }, { { "hpfBypass", 0 } }, {} },
    // Tube, transformer, expansion and clipper bypasses are not watched: they can be switched back in.
    { "LinkedTubeCanBeSwitchedBackIn", { { "tubeLink", 1 }, { "bypassLinked", 1 } }, { { "tubeBypass", 0 } }, {} },
    { "NothingHappensWhileGroupIsOff", {},
      { { "tubeLink", 1 }, { "filterLink", 1 }, { "lowShelfLink", 1 }, { "hpfBypass", 1 }, { "hpfBypass", 0 },
        { "lowShelfLink", 0 } },
      {} },
    { "HysteresisLinkHasNoEffect", { { "bypassLinked", 1 } },
      { { "hysteresisLink", 1 }, { "bypassLinked", 0 }, { "bypassLinked", 1 }, { "hysteresisLink", 0 } }, {} },
    { "HysteresisLinkedBeforeGroupingStaysActive", { { "hysteresisLink", 1 } }, { { "bypassLinked", 1 } }, {} },
};

// Scenario names become the test names, so each must be unique and contain only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Scenarios, BypassLinkRules, ::testing::ValuesIn (linkScenarios),
                          [] (const auto& info) { return std::string (info.param.name); });

class BypassLinkSync : public FreshHome
{
};

TEST_F (BypassLinkSync, BypassesEveryLinkedSectionOnlyWhileGroupIsOn)
{
    auto p = allSectionsActive();
    p->suppressLinkSync = true; // as during a load: the rules stay quiet
    set (*p, "tubeLink", 1);
    set (*p, "highShelfLink", 1);
    set (*p, "bypassLinked", 1);
    p->suppressLinkSync = false;
    EXPECT_FALSE (on (*p, "tubeBypass"));
    EXPECT_FALSE (on (*p, "highShelfBypass"));

    // With the group on, and tube and high shelf linked, one sync bypasses exactly those two, and
    // transformer stays active.
    p->syncLinkedBypasses();
    EXPECT_TRUE (on (*p, "tubeBypass"));
    EXPECT_TRUE (on (*p, "highShelfBypass"));
    EXPECT_FALSE (on (*p, "transBypass"));

    auto q = allSectionsActive();
    q->suppressLinkSync = true;
    set (*q, "tubeLink", 1);
    q->suppressLinkSync = false;
    // Here tube is linked but the group is off, so the sync leaves tube active.
    q->syncLinkedBypasses();
    EXPECT_FALSE (on (*q, "tubeBypass"));
}
} // namespace
