#pragma once

#include "../processor/VeldmereProcessor.h"

#include <juce_graphics/juce_graphics.h>

// The seven model modes as the selector shows them: three segments ("Standard", "Hybrid",
// "Professional"), the variants each segment stands for, and whether a mode's models loaded.
namespace ModelModes
{
struct Mode
{
    const char* name;
    int segment;
    juce::uint32 colour;
};

// The entry of a mode value 0..6 ("modelMode" choice index); others are clamped.
const Mode& info (int mode) noexcept;

// 1 for the three convolution sizes (modes 1, 5, 6), else the mode clamped to 0..2.
int segmentOf (int mode) noexcept;

// "Standard" and "Professional" always; the others when the tube or the transformer models of
// their family loaded.
bool isReady (const VeldmereProcessor& processor, int mode) noexcept;

// Whether any convolution family loaded, so the "Hybrid" segment can be chosen at all.
bool anyHybridReady (const VeldmereProcessor& processor) noexcept;
} // namespace ModelModes
