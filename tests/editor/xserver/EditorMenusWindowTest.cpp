#include "XServerTestSupport.h"
#include "../PanelTestSupport.h"
#include "editor/VeldmereEditor.h"
#include "editor/panels/FixedAlertWindow.h"

using PanelTestSupport::pumpMessages;

namespace
{
class EditorMenusWindow : public ::testing::Test
{
protected:
    std::unique_ptr<VeldmereProcessor> processor;
    VeldmereEditor* editor = nullptr;

    void SetUp() override
    {
        REQUIRE_X_SERVER();
        processor = std::make_unique<VeldmereProcessor> (juce::String());
    }

    void openEditor()
    {
        editor = dynamic_cast<VeldmereEditor*> (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pumpMessages (100);
    }

    void TearDown() override
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
        pumpMessages (50);
        if (editor != nullptr)
        {
            processor->editorBeingDeleted (editor);
            delete editor;
        }
    }

    static void click (OptionsPanel& panel, const juce::String& text) { PanelTestSupport::clickRow (panel, text); }
};
} // namespace

TEST_F (EditorMenusWindow, OpenGLRowDetachesAndReattachesTheContext)
{
    processor->settings.useOpenGL = true;
    openEditor();
    ASSERT_TRUE (editor->openGLContext.isAttached());

    editor->toggleSettingsPanel();
    click (editor->settingsPanel, "OpenGL Renderer");
    pumpMessages (50);
    EXPECT_FALSE (editor->openGLContext.isAttached());
    EXPECT_FALSE (processor->settings.useOpenGL.load());

    click (editor->settingsPanel, "OpenGL Renderer");
    pumpMessages (50);
    EXPECT_TRUE (editor->openGLContext.isAttached());
    EXPECT_TRUE (processor->settings.useOpenGL.load());

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    VeldmereProcessor restored { juce::String() };
    restored.settings.useOpenGL = false;
    restored.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_TRUE (restored.settings.useOpenGL.load());
}

TEST_F (EditorMenusWindow, AboutRowClosesTheMenuAndOpensTheBoxCentredWhileTheEditorResizes)
{
    processor->settings.useOpenGL = false;
    openEditor();
    editor->toggleSettingsPanel();
    click (editor->settingsPanel, "About");
    EXPECT_FALSE (editor->settingsPanel.isVisible());
    EXPECT_FALSE (editor->settingsPanelOpen);

    auto* box = dynamic_cast<FixedAlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    editor->applyWindowScale (150);
    editor->timerCallback();
    EXPECT_NEAR (box->getScreenBounds().getCentreX(), editor->getScreenBounds().getCentreX(), 1);
    EXPECT_NEAR (box->getScreenBounds().getCentreY(), editor->getScreenBounds().getCentreY(), 1);
}

TEST_F (EditorMenusWindow, PanelKeepsFocusAndClosesWhenAnotherControlTakesIt)
{
    processor->settings.useOpenGL = false;
    openEditor();
    editor->toggleSettingsPanel();
    pumpMessages ((int) OptionsPanel::focusGraceMs + 100);
    ASSERT_TRUE (editor->settingsPanel.isVisible());
    EXPECT_TRUE (editor->settingsPanel.hasKeyboardFocus (true));

    // Hovering a header opens its rows without taking the focus away.
    editor->settingsPanel.openSubPanel (PanelTestSupport::rowIndex (editor->settingsPanel, "Window Size"));
    ASSERT_NE (editor->settingsPanel.getSubPanel(), nullptr);
    pumpMessages (50);
    EXPECT_TRUE (editor->settingsPanel.isVisible());

    editor->undoButton.grabKeyboardFocus();
    pumpMessages (50);
    EXPECT_FALSE (editor->settingsPanel.isVisible());
    EXPECT_FALSE (editor->settingsPanel.getSubPanel()->isVisible());
    EXPECT_FALSE (editor->settingsPanelOpen);
}
