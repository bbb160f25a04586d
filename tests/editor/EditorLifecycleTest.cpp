#include "editor/VeldmereEditor.h"

#include <gtest/gtest.h>

namespace
{
// The host opens and closes the window many times over a session; each editor must leave the
// processor as it found it. With no display the OpenGL context stays detached even when the
// setting asks for it (attaching there would crash in the driver). Windows always has a desktop:
// there the context takes the editor as its target, and makes its native part once a window shows it.
TEST (EditorLifecycle, OpensAndClosesAHundredTimesWithoutADisplay)
{
#if JUCE_WINDOWS
    const bool hasDesktop = true;
#else
    const bool hasDesktop = false;
#endif
    VeldmereProcessor processor { juce::String() };
    processor.settings.useOpenGL = true;
    ASSERT_EQ (juce::Desktop::getInstance().getDisplays().displays.size() > 0, hasDesktop)
        << "this test covers the headless case; the windowed case runs under Xvfb";
    for (int i = 0; i < 100; ++i)
    {
        auto* editor = dynamic_cast<VeldmereEditor*> (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_FALSE (editor->openGLContext.isAttached()) << "no native context without a window";
        EXPECT_EQ (editor->openGLContext.getTargetComponent() == editor, hasDesktop);
        editor->timerCallback();
        processor.editorBeingDeleted (editor);
        delete editor;
        ASSERT_EQ (processor.getActiveEditor(), nullptr);
    }
}
} // namespace
