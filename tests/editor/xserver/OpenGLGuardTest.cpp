#include "XServerTestSupport.h"
#include "../EditorFixture.h"
#include "editor/OpenGLGuard.h"

#include <gtest/gtest.h>

namespace
{
// A window with its own context behind the guard, as the editor has it.
struct GuardedWindow : XServerTestSupport::EditorWindow
{
    juce::OpenGLContext context;
    int fallBacks = 0;
    OpenGLGuard guard { context, *this, [this] { ++fallBacks; } };

    ~GuardedWindow() override { guard.detach(); }
};

TEST (OpenGLGuardWindow, AContextThatDrawsStaysAttachedPastTheJudgement)
{
    REQUIRE_X_SERVER();
    GuardedWindow window;
    ASSERT_TRUE (window.guard.attach());
    pumpMessagesUntil ([] { return false; }, OpenGLGuard::judgeAfterMs + 1000);
    EXPECT_EQ (window.fallBacks, 0);
    EXPECT_TRUE (window.context.isAttached());
}
} // namespace
