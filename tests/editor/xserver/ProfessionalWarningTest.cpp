/*
 * Checks the confirmation box the editor shows before the model mode selector switches to its
 * third segment, on an editor in a desktop window with software rendering. Each test starts with
 * modelMode at 5, which the selector shows at index 1; clickProfessional presses segment 2 and
 * returns the box, if any, and answer dismisses it with a result and waits until it has deleted
 * itself. A confirmed switch sets mode 2 and is not asked again for that editor.
 */
#include "XServerTestSupport.h"
#include "../EditorFixture.h"
#include "editor/ProfessionalWarning.h"

namespace
{
class ProfessionalWarningTest : public EditorFixture
{
protected:
    void SetUp() override
    {
        REQUIRE_X_SERVER();
        // Set before the editor opens, so it starts on this mode.
        setParameter ("modelMode", 5.0f);
        processor->settings.useOpenGL = false;
        auto& e = open();
        e.addToDesktop (0);
        e.setVisible (true);
    }

    // Rounds the parameter to the nearest whole mode, e.g. 4.9 + 0.5 = 5.4 gives 5.
    int mode() { return (int) (parameter ("modelMode") + 0.5f); }

    FixedAlertWindow* clickProfessional()
    {
        editor->modelModeSelector.onSegmentClicked (2);
        // Null when the click switched at once without asking.
        return editor->professionalWarning.getComponent();
    }

    static void answer (FixedAlertWindow* box, int result)
    {
        juce::Component::SafePointer<FixedAlertWindow> watched (box);
        ASSERT_EQ (box->getNumCustomComponents(), 1);
        // Taken before dismissing, so the message's own deletion can be checked too.
        juce::Component::SafePointer<juce::Component> message (box->getCustomComponent (0));
        box->exitModalState (result);
        // Waits for the box to go, since it deletes itself only after being dismissed.
        pumpMessagesUntil ([&watched] { return watched == nullptr; });
        ASSERT_EQ (watched, nullptr) << "the box deletes itself when dismissed";
        EXPECT_EQ (message, nullptr) << "the message goes with the box";
    }
};

TEST_F (ProfessionalWarningTest, CancelKeepsTheModeAndOkSwitchesWithoutAskingAgain)
{
    auto* box = clickProfessional();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isCurrentlyModal());
    EXPECT_EQ (box->getName(), "Professional Mode");
    EXPECT_EQ (editor->modelModeSelector.currentIndex, 1) << "the selector stays on Hybrid while asking";

    // Result 0 cancels: the mode stays at 5 and nothing is acknowledged.
    answer (box, 0);
    EXPECT_EQ (mode(), 5);
    EXPECT_FALSE (editor->professionalWarningAcknowledged);

    box = clickProfessional();
    ASSERT_NE (box, nullptr);
    answer (box, 1);
    EXPECT_EQ (mode(), 2);
    EXPECT_TRUE (editor->professionalWarningAcknowledged);
    EXPECT_EQ (editor->modelModeSelector.currentIndex, 2);

    // Going back to index 1 switches without a box.
    editor->modelModeSelector.onSegmentClicked (1);
    EXPECT_EQ (mode(), 5);
    EXPECT_EQ (clickProfessional(), nullptr) << "asked once per editor";
    EXPECT_EQ (mode(), 2);
}

// The box outlives a closed editor: it must not keep the editor's look-and-feel, and its answer
// then changes nothing.
TEST_F (ProfessionalWarningTest, ClosingTheEditorWhileTheWarningIsOpen)
{
    auto* box = clickProfessional();
    ASSERT_NE (box, nullptr);
    juce::Component::SafePointer<FixedAlertWindow> watched (box);
    // The editor is destroyed while the box stays open; unlike the About box, this one outlives
    // it.
    editor.reset();
    ASSERT_NE (watched, nullptr);
    EXPECT_NE (&watched->getLookAndFeel(), nullptr);
    watched->repaint();
    pumpMessagesUntil ([] { return false; }, 50);
    // Answering yes after the editor has gone must leave the mode at 5.
    answer (watched.getComponent(), 1);
    EXPECT_EQ (mode(), 5);
}

// JUCE breaks lines only at spaces; the message is broken between Japanese characters so every
// line fits, and drawn in the Japanese typeface, which has the Latin letters too.
TEST_F (ProfessionalWarningTest, MessageLinesFitTheirWidthInTheJapaneseTypeface)
{
    const auto typeface = editor->customLookAndFeel.getJapaneseTypeface();
    ASSERT_NE (typeface, nullptr);
    const auto font = juce::Font (typeface).withHeight (14.0f);
    // The message is laid out in lines no wider than 420 pixels at 14 px height.
    const auto lines = ProfessionalWarning::layoutLines (font, 420.0f);
    EXPECT_GT (lines.size(), 5);
    int japaneseLines = 0;
    for (const auto& line : lines)
    {
        EXPECT_LE (font.getStringWidthFloat (line), 420.0f) << line;
        japaneseLines += containsJapanese (line) ? 1 : 0;
        // No line may begin with either of these two characters.
        for (const auto* forbiddenStart : { "\xe3\x80\x82", "\xe3\x80\x81" })
            EXPECT_FALSE (line.startsWith (juce::String::fromUTF8 (forbiddenStart))) << line;
    }
    EXPECT_GE (japaneseLines, 2);
    // With spaces and newlines removed, the joined lines equal the message, so the layout only
    // inserts breaks and never drops or adds text.
    EXPECT_EQ (lines.joinIntoString ("").removeCharacters (" \n"),
               ProfessionalWarning::message().removeCharacters (" \n"));
}
} // namespace
