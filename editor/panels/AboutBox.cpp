#include "AboutBox.h"

#include "CentredLines.h"
#include "FixedAlertWindow.h"
#include "../look/EmbeddedTypefaces.h"
#include "../look/Palette.h"

namespace
{
// The message, one drawn line per line of text. The alert window's own layout balances its last
// lines and so wraps the long description line; these lines are never wrapped.
std::unique_ptr<CentredLines> messageLines (const juce::String& message, juce::Font font)
{
    auto lines = juce::StringArray::fromLines (message);
    // The alert window puts a custom component at a tenth of its width and makes itself at
    // least 350 wide: this width keeps the lines centred in it.
    const int width = juce::jmax ((int) std::ceil (CentredLines::widestLine (lines, font)) + 2, 280);
    return std::make_unique<CentredLines> (std::move (lines), std::move (font), width);
}

// An alert window does not own its custom components; this one keeps its message.
class AboutWindow : public FixedAlertWindow
{
public:
    explicit AboutWindow (juce::Font messageFont)
        : FixedAlertWindow (aboutBoxTitle(), {}), message (messageLines (aboutBoxMessage(), std::move (messageFont)))
    {
        addCustomComponent (message.get());
    }

private:
    std::unique_ptr<CentredLines> message;
};

juce::Font messageFontOf (juce::LookAndFeel& look)
{
    if (auto* alertLook = dynamic_cast<juce::AlertWindow::LookAndFeelMethods*> (&look))
        return alertLook->getAlertWindowMessageFont();
    return EmbeddedTypefaces::latinFont (14.0f);
}
} // namespace

juce::String aboutBoxTitle()
{
    return "QLX-404 Veldmere";
}

juce::String aboutBoxMessage()
{
    return juce::String ("Version ") + JucePlugin_VersionString + "\n\n"
         + "Analog Line Amplifier Emulation Plugin\n"
         + "Standard / Professional LSTM processing engine\n\n"
         + "Tamsel Works";
}

FixedAlertWindow* launchAboutBox (juce::Component& editor, juce::LookAndFeel& editorLook)
{
    auto* box = new AboutWindow (messageFontOf (editorLook));
    box->addButton ("OK", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    box->applyEditorStyle (editorLook);
    box->launchOver (editor, {});
    return box;
}
