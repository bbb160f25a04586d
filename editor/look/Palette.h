#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's shared colours, one definition each. Components never read colours from a theme
// or a settings file; alpha variants are made where they are used, with juce::Colour::withAlpha.
namespace Palette
{
inline const juce::Colour dialogBackground { 0xff0e0e16 };
inline const juce::Colour controlBackground { 0xff12122a };
inline const juce::Colour panelBackground { 0xff121220 };
inline const juce::Colour buttonBackground { 0xff2a2a4a };
inline const juce::Colour border { 0xff333355 };
inline const juce::Colour accent { 0xff4fc3f7 };
inline const juce::Colour text { 0xffddddee };
inline const juce::Colour textDim { 0xff888899 };
inline const juce::Colour alert { 0xffff6060 };
inline const juce::Colour knobPointer { 0xff00e5ff };
inline const juce::Colour controlBody { 0xff1a1c24 };
inline const juce::Colour controlOutline { 0xff2a2c36 };
inline const juce::Colour menuBackground { 0xff1a1d21 };
inline const juce::Colour menuOutline { 0xff32373e };
inline const juce::Colour levelMid { 0xfffdd835 };
inline const juce::Colour levelHigh { 0xffe53935 };
inline const juce::Colour levelClip { 0xffff4444 };
inline const juce::Colour editorBackground { 0xff101018 };
// Besides these: juce::Colours white, black, grey (disabled text), darkgrey (disabled knob
// pointer) and transparentBlack (the clear end of gradients).
} // namespace Palette
