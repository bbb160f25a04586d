#include "AboutBox.h"

#include "FixedAlertWindow.h"
#include "../look/EmbeddedTypefaces.h"
#include "../look/Palette.h"

namespace
{
// The message, one drawn line per line of text. The alert window's own layout balances its last
// lines and so wraps the long description line; these lines are never wrapped.
class MessageLines : public juce::Component
{
public:
    MessageLines (const juce::String& message, juce::Font messageFont)
        : font (std::move (messageFont)), lines (juce::StringArray::fromLines (message))
    {
        float widest = 0.0f;
        for (const auto& line : lines)
            widest = juce::jmax (widest, font.getStringWidthFloat (line));
        // The alert window puts a custom component at a tenth of its width and makes itself at
        // least 350 wide: this width keeps the lines centred in it.
        const int width = juce::jmax ((int) std::ceil (widest) + 2, 280);
        setSize (width, (int) std::ceil ((float) lines.size() * font.getHeight()));
    }

    void paint (juce::Graphics& g) override
    {
        g.setFont (font);
        g.setColour (findColour (juce::AlertWindow::textColourId));
        const float h = font.getHeight();
        for (int i = 0; i < lines.size(); ++i)
            g.drawText (lines[i], juce::Rectangle<float> (0.0f, (float) i * h, (float) getWidth(), h),
                        juce::Justification::centred, false);
    }

private:
    juce::Font font;
    juce::StringArray lines;
};

// An alert window does not own its custom components; this one keeps its message.
class AboutWindow : public FixedAlertWindow
{
public:
    explicit AboutWindow (juce::Font messageFont)
        : FixedAlertWindow (aboutBoxTitle(), {}), message (aboutBoxMessage(), std::move (messageFont))
    {
        addCustomComponent (&message);
    }

private:
    MessageLines message;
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
