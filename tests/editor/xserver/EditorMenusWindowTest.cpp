/*
 * Drives the real editor in a desktop window under an X server and checks how its menus, panels
 * and About box open, close and hold the keyboard focus. SetUp builds a fresh processor; each test
 * sets its settings before openEditor creates and shows the editor, and TearDown ends any modal
 * state, pumps messages, then tells the processor before deleting the editor. Clicks go either
 * through the window's peer as raw mouse events, so the framework moves focus as a real click
 * does, or straight to a panel row through PanelTestSupport::clickRow.
 */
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
    // Owned by the test: deleted in TearDown, unless a test has already deleted it and set it back
    // to null.
    VeldmereEditor* editor = nullptr;

    void SetUp() override
    {
        REQUIRE_X_SERVER();
        processor = std::make_unique<VeldmereProcessor> (juce::String());
    }

    void openEditor()
    {
        // createEditorIfNeeded hands back the base editor type; the cast gives null for any other
        // type, which the assertion below stops on.
        editor = dynamic_cast<VeldmereEditor*> (processor->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // Flag 0 gives a plain top-level window with its own peer, which sendThroughWindow needs.
        editor->addToDesktop (0);
        editor->setVisible (true);
        // Gives the new window time to be mapped and painted before the test touches it.
        pumpMessages (100);
    }

    void TearDown() override
    {
        // A box a test leaves open, such as the About box, is taken out of its modal state so it
        // does not stay modal past the test.
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
        pumpMessages (50);
        if (editor != nullptr)
        {
            // The processor is told first, then the editor deleted, the same order a host uses.
            processor->editorBeingDeleted (editor);
            delete editor;
        }
    }

    static void click (OptionsPanel& panel, const juce::String& text) { PanelTestSupport::clickRow (panel, text); }

    // A press and release of the left button on target, sent through the editor's window as the
    // X server's events arrive, so the framework moves the keyboard focus as a real click does.
    // The button is held for a while, as a hand holds it, so posted messages run in between.
    void sendThroughWindow (juce::Point<float> positionInEditor, juce::ModifierKeys mods)
    {
        // Null until the editor is on the desktop, so openEditor must have run.
        auto* peer = editor->getPeer();
        ASSERT_NE (peer, nullptr);
        // The editor is the top-level component, so its local coordinates are the peer's; mods
        // gives the buttons held at this event, so no buttons means a move and the left-button
        // flag means a press.
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, positionInEditor, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    }

    static juce::Point<float> centreInEditor (VeldmereEditor& e, juce::Component& target)
    {
        // Maps the target's centre from its own coordinates into the editor's, e.g. a 20 x 20
        // button at (100, 50) in the editor gives (110, 60).
        return e.getLocalPoint (&target, target.getLocalBounds().getCentre()).toFloat();
    }

    void clickThroughWindow (juce::Component& target)
    {
        const auto p = centreInEditor (*editor, target);
        // A move with no buttons first, so the pointer has entered the target before the press.
        sendThroughWindow (p, {});
        pumpMessages (30);
        sendThroughWindow (p, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
        // The 120 ms hold lets messages posted by the press run before the release.
        pumpMessages (120);
        sendThroughWindow (p, {});
        pumpMessages (30);
    }
};
} // namespace

// Opening and closing by the same control, with the focus moving as the clicks move it.
TEST_F (EditorMenusWindow, SecondClickOnTheOpenerClosesItsPanel)
{
    // Software rendering, so no OpenGL context takes part in these clicks.
    processor->settings.useOpenGL = false;
    openEditor();
    struct Case
    {
        const char* name;
        juce::Component& opener;
        OptionsPanel& panel;
    };
    // The cases hold references to the editor's members, valid for as long as the editor lives.
    const Case cases[] { { "gear", editor->settingsButton, editor->settingsPanel },
                         { "preset box", editor->presetBox, editor->presetPanel } };
    for (const auto& c : cases)
    {
        clickThroughWindow (c.opener);
        // Waits past the panel's focus grace, so any focus loss during it has been acted on before
        // the checks.
        pumpMessages ((int) OptionsPanel::focusGraceMs + 100);
        ASSERT_TRUE (c.panel.isVisible()) << c.name << ": the first click opens";
        EXPECT_TRUE (c.panel.hasKeyboardFocus (true)) << c.name;

        // The press on the opener takes the focus from the open panel; the panel must end up
        // closed rather than reopened.
        clickThroughWindow (c.opener);
        pumpMessages ((int) OptionsPanel::focusGraceMs + 100);
        EXPECT_FALSE (c.panel.isVisible()) << c.name << ": the second click closes";
    }
}

// The displays let clicks through, so the window's mouse moves reach the editor behind them.
TEST_F (EditorMenusWindow, HoveringTheDisplaysInTheWindowShowsTheirHelp)
{
    processor->settings.useOpenGL = false;
    // The second row is expanded so the displays are showing, and help mode makes hovering show
    // help.
    processor->settings.row2Expanded = true;
    processor->settings.helpMode = true;
    openEditor();
    ASSERT_TRUE (editor->eqResponseOverlay.isShowing());
    // Events of the X server's own pointer (which rests somewhere over the window) arrive while
    // messages are pumped: pump first, then move and count the ticks without pumping.
    pumpMessages (200);
    for (auto* display : { static_cast<juce::Component*> (&editor->eqResponseOverlay),
                           static_cast<juce::Component*> (&editor->clipCharOverlay) })
    {
        sendThroughWindow (centreInEditor (*editor, *display), {});
        // The timer is ticked by hand sixteen times with no messages pumped in between, so no
        // event from the real pointer can move the hover before the bubble is checked.
        for (int i = 0; i < 16; ++i)
            editor->timerCallback();
        ASSERT_TRUE (editor->helpBubbleLabel.isVisible());
        // componentHelpTexts is keyed by component; at() throws if a display has no entry.
        EXPECT_EQ (editor->helpBubbleLabel.getText(), editor->componentHelpTexts.at (display));
    }
}

TEST_F (EditorMenusWindow, AboutBoxClosesWithTheEditor)
{
    processor->settings.useOpenGL = false;
    openEditor();
    editor->showAboutBox();
    // The SafePointer turns null once the box is deleted, which the checks below rely on.
    juce::Component::SafePointer<FixedAlertWindow> box (dynamic_cast<FixedAlertWindow*> (juce::Component::getCurrentlyModalComponent()));
    ASSERT_NE (box.getComponent(), nullptr);

    processor->editorBeingDeleted (editor);
    delete editor;
    editor = nullptr;
    // Checked right after the delete, before any pumping, so the box must go with the editor at
    // once.
    EXPECT_EQ (box.getComponent(), nullptr) << "no box outlives its editor and the look it draws with";
    pumpMessages (100);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}

TEST_F (EditorMenusWindow, OpenGLRowDetachesAndReattachesTheContext)
{
    // With OpenGL on, the context is attached as soon as the editor opens.
    processor->settings.useOpenGL = true;
    openEditor();
    ASSERT_TRUE (editor->openGLContext.isAttached());

    editor->toggleSettingsPanel();
    // Clicking the row toggles the renderer; both the context and the setting must follow within
    // 50 ms of pumping.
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
    // Starts at false, so a true value after loading can only have come from the saved state.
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
    // Both the panel's visibility and the editor's open flag are cleared.
    EXPECT_FALSE (editor->settingsPanelOpen);

    auto* box = dynamic_cast<FixedAlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr);
    editor->applyWindowScale (150);
    // One timer tick after the scale change must leave the box centred on the resized editor to
    // within a pixel.
    editor->timerCallback();
    EXPECT_NEAR (box->getScreenBounds().getCentreX(), editor->getScreenBounds().getCentreX(), 1);
    EXPECT_NEAR (box->getScreenBounds().getCentreY(), editor->getScreenBounds().getCentreY(), 1);
}

TEST_F (EditorMenusWindow, PanelKeepsFocusAndClosesWhenAnotherControlTakesIt)
{
    processor->settings.useOpenGL = false;
    openEditor();
    editor->toggleSettingsPanel();
    // Opened directly rather than by a click, then held past the grace so the panel has taken the
    // focus.
    pumpMessages ((int) OptionsPanel::focusGraceMs + 100);
    ASSERT_TRUE (editor->settingsPanel.isVisible());
    EXPECT_TRUE (editor->settingsPanel.hasKeyboardFocus (true));

    // Hovering a header opens its rows without taking the focus away.
    editor->settingsPanel.openSubPanel (PanelTestSupport::rowIndex (editor->settingsPanel, "Window Size"));
    ASSERT_NE (editor->settingsPanel.getSubPanel(), nullptr);
    pumpMessages (50);
    EXPECT_TRUE (editor->settingsPanel.isVisible());

    // The panel is past its grace, so another control taking the focus closes it, its sub-panel
    // and the editor's open flag.
    editor->undoButton.grabKeyboardFocus();
    pumpMessages (50);
    EXPECT_FALSE (editor->settingsPanel.isVisible());
    EXPECT_FALSE (editor->settingsPanel.getSubPanel()->isVisible());
    EXPECT_FALSE (editor->settingsPanelOpen);
}
