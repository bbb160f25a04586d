/*
 * Builds the warning box from parts: message holds both paragraphs, layoutLines breaks them with
 * the Japanese-aware breaker at a pixel width, and launch turns the design sizes into pixels with
 * the editor's unit, puts the broken lines into a CentredLines view owned by a WarningBox, adds
 * the two buttons, styles the box and shows it over the editor. The box's own message stays empty,
 * so all of the text is drawn by the view.
 */
#include "ProfessionalWarning.h"

#include "look/EmbeddedTypefaces.h"
#include "panels/CentredLines.h"
#include "look/JapaneseLineBreak.h"
#include "look/Palette.h"

namespace ProfessionalWarning
{
namespace
{
// Multiplied by the unit at launch; the same pixel width is used both to break the lines and to
// size the view, so the two agree.
constexpr float messageWidth = 420.0f; // design units
constexpr float messageHeight = 14.0f; // design units, the alert message size

// An alert window does not own its custom components; this one keeps its message view.
class WarningBox : public FixedAlertWindow
{
public:
    // addCustomComponent gets a raw pointer while the member unique_ptr keeps ownership, so the
    // view is freed together with the box.
    WarningBox (std::unique_ptr<CentredLines> messageView)
        : FixedAlertWindow (title(), {}), view (std::move (messageView))
    {
        addCustomComponent (view.get());
    }

private:
    std::unique_ptr<CentredLines> view;
};
} // namespace

juce::String title()
{
    return "Professional Mode";
}

juce::String message()
{
    return juce::String::fromUTF8 (
        "Dynamic real-time processing performs inference that differs from conventional DSP processing. "
        "Depending on your computer's CPU performance, you may not be able to run multiple instances within "
        "the same session.\n\n"
        "\xe3\x83\xaa\xe3\x82\xa2\xe3\x83\xab\xe3\x82\xbf\xe3\x82\xa4\xe3\x83\xa0\xe3\x81\xae\xe5\x8b\x95\xe7\x9a\x84"
        "\xe5\x87\xa6\xe7\x90\x86\xe3\x81\xaf\xe9\x80\x9a\xe5\xb8\xb8\xe3\x81\xae DSP \xe5\x87\xa6\xe7\x90\x86\xe3\x81"
        "\xa8\xe3\x81\xaf\xe7\x95\xb0\xe3\x81\xaa\xe3\x82\x8b\xe6\x8e\xa8\xe8\xab\x96\xe3\x82\x92\xe8\xa1\x8c\xe3\x81"
        "\x86\xe3\x81\x9f\xe3\x82\x81\xe3\x80\x81\xe3\x81\x8a\xe4\xbd\xbf\xe3\x81\x84\xe3\x81\xae\xe3\x82\xb3\xe3\x83"
        "\xb3\xe3\x83\x94\xe3\x83\xa5\xe3\x83\xbc\xe3\x82\xbf\xe3\x81\xae CPU \xe6\x80\xa7\xe8\x83\xbd\xe3\x81\xab"
        "\xe3\x82\x88\xe3\x81\xa3\xe3\x81\xa6\xe3\x81\xaf\xe5\x90\x8c\xe4\xb8\x80\xe3\x82\xbb\xe3\x83\x83\xe3\x82\xb7"
        "\xe3\x83\xa7\xe3\x83\xb3\xe4\xb8\x8a\xe3\x81\xa7\xe8\xa4\x87\xe6\x95\xb0\xe3\x81\xae\xe3\x82\xa4\xe3\x83\xb3"
        "\xe3\x82\xb9\xe3\x82\xbf\xe3\x83\xb3\xe3\x82\xb9\xe3\x82\x92\xe7\xab\x8b\xe3\x81\xa1\xe4\xb8\x8a\xe3\x81\x92"
        "\xe3\x82\x89\xe3\x82\x8c\xe3\x81\xaa\xe3\x81\x84\xe5\x8f\xaf\xe8\x83\xbd\xe6\x80\xa7\xe3\x81\x8c\xe3\x81\x82"
        "\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82");
}

juce::StringArray layoutLines (const juce::Font& font, float width)
{
    return JapaneseLineBreak::breakLines (message(), font, width);
}

FixedAlertWindow* launch (juce::Component& editor, juce::LookAndFeel& editorLook, juce::Typeface::Ptr japaneseTypeface,
                          float unit, std::function<void (int)> onClosed)
{
    // The text goes in the custom component; the box's own message (drawn in Play) stays empty.
    const auto font = juce::Font (japaneseTypeface != nullptr ? japaneseTypeface : EmbeddedTypefaces::japanese())
                          .withHeight (messageHeight * unit);
    // The width is rounded up for the view's integer width: at a unit of 0.93 the lines break at
    // 390.6 px and the view is 391 px wide.
    auto* box = new WarningBox (std::make_unique<CentredLines> (layoutLines (font, messageWidth * unit), font,
                                                            (int) std::ceil (messageWidth * unit), Palette::text));
    // These ids are the result onClosed receives; the return key presses OK and escape presses
    // Cancel.
    box->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    box->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    box->applyEditorStyle (editorLook);
    box->launchOver (editor, std::move (onClosed));
    return box;
}
} // namespace ProfessionalWarning
