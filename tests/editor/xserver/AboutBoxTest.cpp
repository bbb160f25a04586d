/*
 * Checks the About box that launchAboutBox opens as a modal FixedAlertWindow over an editor window
 * on a live X server. Each test pumps the message loop so that showing, closing and deleting the
 * box take effect before the checks, and TearDown exits any modal component still open. The tests
 * cover the message text, one line per text row at several UI scales, the Palette colours, closing
 * by Escape or OK, ignoring title drags, and recentring through centreCurrentBoxOn.
 */
#include "XServerTestSupport.h"
#include "../PanelTestSupport.h"
#include "editor/look/CustomLookAndFeel.h"
#include "editor/look/Palette.h"
#include "editor/panels/AboutBox.h"
#include "editor/panels/FixedAlertWindow.h"

using PanelTestSupport::mouseAt;
using PanelTestSupport::pumpMessages;

namespace
{
// editor is the window the box is centred on; editorLook is a plain LookAndFeel_V4 used to check
// that the box takes the look passed to it.
struct AboutBoxFixture : ::testing::Test
{
    XServerTestSupport::EditorWindow editor;
    juce::LookAndFeel_V4 editorLook;

    void SetUp() override
    {
        REQUIRE_X_SERVER();
        pumpMessages (50);
    }

    void TearDown() override
    {
        // Keeps a box left open by a failed assertion from reaching the next test.
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
            modal->exitModalState (0);
        pumpMessages (50);
    }

    // Returns nullptr when nothing is modal or the modal component is not a FixedAlertWindow.
    static FixedAlertWindow* openBox() { return dynamic_cast<FixedAlertWindow*> (juce::Component::getCurrentlyModalComponent()); }

    void expectCentredOnEditor (const juce::Component& box) const
    {
        // One pixel of slack allows for integer rounding of the centres.
        EXPECT_NEAR (box.getScreenBounds().getCentreX(), editor.getScreenBounds().getCentreX(), 1);
        EXPECT_NEAR (box.getScreenBounds().getCentreY(), editor.getScreenBounds().getCentreY(), 1);
    }
};

juce::TextButton* findButton (juce::Component& box)
{
    // Returns the first TextButton child; the box is checked elsewhere to have one button.
    for (auto* child : box.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            return button;
    return nullptr;
}

// Rows of the picture that hold light text (title and message; the button's text is the accent
// colour), merged into bands: one band per line of text drawn.
int lightTextBands (const juce::Image& image)
{
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        bool light = false;
        for (int x = 0; x < image.getWidth() && ! light; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // A row counts as light once one pixel has every channel above the threshold, and the
            // inner loop stops there.
            light = c.getRed() > 0x99 && c.getGreen() > 0x99 && c.getBlue() > 0x99;
        }
        // A band is counted only on the step from a dark row to a light row, so a line of text
        // several rows tall counts once.
        if (light && ! inBand)
            ++bands;
        inBand = light;
    }
    return bands;
}

// Drags the window's title area through its own mouse handlers, as the peer would deliver them.
void dragTitle (juce::Component& window)
{
    // Presses at (30, 10) and drags to (130, 90), 100 px right and 80 px down.
    window.mouseDown (mouseAt (window, 30.0f, 10.0f));
    auto drag = mouseAt (window, 130.0f, 90.0f).withNewPosition (juce::Point<float> (130.0f, 90.0f));
    window.mouseDrag (drag);
}
} // namespace

TEST_F (AboutBoxFixture, MessageReadsLineByLine)
{
    // The empty strings are the blank lines of the message.
    const juce::StringArray expected { "Version 1.1.2", "", "Analog Line Amplifier Emulation Plugin",
                                       "Standard / Professional LSTM processing engine", "", "Tamsel Works" };
    EXPECT_EQ (juce::StringArray::fromLines (aboutBoxMessage()), expected);
    EXPECT_EQ (aboutBoxTitle(), "QLX-404 Veldmere");
}

// The title and the four lines of text each take one line: the long description line is not
// wrapped, at the smallest and the largest window size.
TEST_F (AboutBoxFixture, EveryMessageLineReadsOnOneLine)
{
    CustomLookAndFeel look;
    for (const float scale : { 0.75f, 1.0f, 1.5f })
    {
        // 0.75, 1.0 and 1.5 cover the smallest, default and largest scales.
        look.setUiScale (scale);
        // The SafePointer turns null once the box is deleted, which the last check of each pass
        // relies on.
        juce::Component::SafePointer<FixedAlertWindow> box (launchAboutBox (editor, look));
        pumpMessages (50);
        const auto picture = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
        EXPECT_EQ (lightTextBands (picture), 5) << "scale " << scale;
        box->exitModalState (0);
        pumpMessages (50);
        ASSERT_EQ (box.getComponent(), nullptr);
    }
}

TEST_F (AboutBoxFixture, OpensModalCentredStyledAndWithoutBlocking)
{
    // The launch returns while the box is still open and modal, so it does not block the test.
    auto* box = launchAboutBox (editor, editorLook);
    ASSERT_EQ (openBox(), box);
    EXPECT_TRUE (box->isShowing());
    EXPECT_EQ (&box->getLookAndFeel(), &editorLook);
    // The background is the dialog colour at alpha 224.
    EXPECT_EQ (box->findColour (juce::AlertWindow::backgroundColourId), Palette::dialogBackground.withAlpha ((juce::uint8) 224));
    EXPECT_EQ (box->findColour (juce::AlertWindow::textColourId), Palette::text);
    EXPECT_EQ (box->findColour (juce::AlertWindow::outlineColourId), Palette::border);
    ASSERT_EQ (box->getNumButtons(), 1);
    auto* ok = findButton (*box);
    ASSERT_NE (ok, nullptr);
    EXPECT_EQ (ok->getButtonText(), "OK");
    EXPECT_EQ (ok->findColour (juce::TextButton::buttonColourId), Palette::buttonBackground);
    EXPECT_EQ (ok->findColour (juce::TextButton::textColourOffId), Palette::accent);
    expectCentredOnEditor (*box);
}

TEST_F (AboutBoxFixture, EscapeAndOkCloseAndDeleteTheBox)
{
    for (const bool useEscape : { true, false })
    {
        juce::Component::SafePointer<FixedAlertWindow> box (launchAboutBox (editor, editorLook));
        pumpMessages (50);
        if (useEscape)
            EXPECT_TRUE (static_cast<juce::Component&> (*box).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        else
            findButton (*box)->triggerClick();
        // Pumped so that deletion after leaving the modal state has run before the pointer is
        // checked.
        pumpMessages (100);
        EXPECT_EQ (box.getComponent(), nullptr) << (useEscape ? "Escape" : "OK");
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    }
}

TEST_F (AboutBoxFixture, DraggingDoesNotMoveTheBoxThoughAPlainAlertWindowWouldMove)
{
    // A plain AlertWindow serves as a control: it shows that the drag helper does move an ordinary
    // window, so the equality below means something.
    juce::AlertWindow plain ("plain", "message", juce::MessageBoxIconType::NoIcon);
    plain.addButton ("OK", 0);
    plain.setVisible (true);
    const auto plainBefore = plain.getScreenPosition();
    dragTitle (plain);
    EXPECT_NE (plain.getScreenPosition(), plainBefore) << "the drag would move an ordinary alert window";

    auto* box = launchAboutBox (editor, editorLook);
    pumpMessages (50);
    const auto before = box->getScreenPosition();
    dragTitle (*box);
    EXPECT_EQ (box->getScreenPosition(), before);
}

TEST_F (AboutBoxFixture, StaysCentredWhileTheEditorResizes)
{
    auto* box = launchAboutBox (editor, editorLook);
    // The editor is moved and resized, and the box is then recentred on it.
    editor.setBounds (50, 60, 1348, 738);
    FixedAlertWindow::centreCurrentBoxOn (editor);
    expectCentredOnEditor (*box);

    // Another instance's editor leaves it where it is.
    XServerTestSupport::EditorWindow otherEditor;
    // Centring on a different editor leaves the box where it is.
    otherEditor.setBounds (600, 300, 1078, 590);
    const auto before = box->getScreenPosition();
    FixedAlertWindow::centreCurrentBoxOn (otherEditor);
    EXPECT_EQ (box->getScreenPosition(), before);

    // Another modal component is not moved.
    box->exitModalState (0);
    pumpMessages (50);
    juce::Component other;
    other.setBounds (0, 0, 100, 100);
    // A plain component made modal, not a FixedAlertWindow, is left at (0, 0).
    other.enterModalState (false);
    FixedAlertWindow::centreCurrentBoxOn (editor);
    EXPECT_EQ (other.getPosition(), juce::Point<int> (0, 0));
    other.exitModalState (0);
}
