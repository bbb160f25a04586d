/*
 * Opens the real editor as a desktop window under an X server and checks whether its OpenGL
 * context is attached for each renderer setting, closing it as a host does: editorBeingDeleted
 * first, then delete.
 */
#include "XServerTestSupport.h"
#include "../EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
void pumpMessages (int milliseconds)
{
    // The condition never holds, so this pumps for the whole time given.
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

class EditorWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { REQUIRE_X_SERVER(); }
};

// A desktop window with the OpenGL renderer, opened and closed as a host does it.
TEST_F (EditorWindowTest, OpensAndClosesAHundredTimesWithOpenGL)
{
    VeldmereProcessor processor { juce::String() };
    processor.settings.useOpenGL = true;
    for (int i = 0; i < 100; ++i)
    {
        auto* editor = dynamic_cast<VeldmereEditor*> (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Every tenth window gets 100 ms to map and draw before closing; the rest close after 10
        // ms.
        pumpMessages (i % 10 == 0 ? 100 : 10);
        EXPECT_TRUE (editor->openGLContext.isAttached());
        processor.editorBeingDeleted (editor);
        delete editor;
    }
}

TEST_F (EditorWindowTest, SoftwareRendererLeavesTheContextDetached)
{
    VeldmereProcessor processor { juce::String() };
    processor.settings.useOpenGL = false;
    auto* editor = dynamic_cast<VeldmereEditor*> (processor.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (0);
    editor->setVisible (true);
    pumpMessages (100);
    EXPECT_FALSE (editor->openGLContext.isAttached());
    processor.editorBeingDeleted (editor);
    delete editor;
}
} // namespace
