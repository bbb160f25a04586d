#pragma once

#include "panels/FixedAlertWindow.h"

#include <functional>

// The "Professional Mode" warning asked before the first switch to the recurrent models. Its
// message mixes English and Japanese: JUCE 7 has no font fallback and breaks lines only at
// spaces, so the message is drawn by its own component in IBM Plex Sans JP, broken between
// Japanese characters at a measured width.
namespace ProfessionalWarning
{
juce::String title();
juce::String message();

// The lines of the message at its design width, in the font given.
juce::StringArray layoutLines (const juce::Font& font, float width);

// Opens the box over the editor (OK returns 1, Cancel 0); it deletes itself when dismissed,
// after onClosed. japaneseTypeface may be null (then the default typeface is used).
FixedAlertWindow* launch (juce::Component& editor, juce::LookAndFeel& editorLook, juce::Typeface::Ptr japaneseTypeface,
                          float unit, std::function<void (int)> onClosed);
} // namespace ProfessionalWarning
