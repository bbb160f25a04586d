/*
 * Checks OpenGLGuard::showsNothing, which takes sampled pairs of what the editor painted and what
 * the screen showed at that point, and judges whether OpenGL output reaches the screen. grid
 * builds identical samples and operator+ joins two lists, so each case reads as counts.
 */
#include "editor/OpenGLGuard.h"

#include <gtest/gtest.h>

namespace
{
using Sample = OpenGLGuard::Sample;

std::vector<Sample> grid (int count, juce::Colour painted, std::optional<juce::Colour> shown)
{
    return std::vector<Sample> ((size_t) count, Sample { painted, shown });
}

std::vector<Sample> operator+ (std::vector<Sample> a, const std::vector<Sample>& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

// What the screen shows where the editor paints decides whether the OpenGL output reaches it.
TEST (OpenGLGuardJudgement, BlackScreenWhereTheEditorPaintsMeansNothingIsShown)
{
    const auto grey = juce::Colour (0xff3a3d42), black = juce::Colours::black, white = juce::Colours::white;
    // An empty optional marks a point that lies off every screen.
    const std::optional<juce::Colour> offScreen;
    struct Case
    {
        const char* what;
        std::vector<Sample> samples;
        bool nothingShown;
    };
    // Only exact black on the screen counts, as the 0xff010101 case shows. Points the editor
    // itself paints black are left out. The cases pin four usable points as too few to decide and
    // five as enough.
    const Case cases[] = {
        { "black everywhere the editor paints", grid (25, grey, black), true },
        { "the editor's picture on the screen", grid (25, grey, grey), false },
        { "one point shows the editor", grid (24, grey, black) + grid (1, white, white), false },
        { "too few points to tell", grid (4, grey, black) + grid (21, grey, offScreen), false },
        { "points the editor paints black prove nothing", grid (20, black, black) + grid (5, grey, black), true },
        { "only black in the editor's picture", grid (25, black, black), false },
        { "off every screen", grid (25, grey, offScreen), false },
        { "nearly black is still something shown", grid (25, grey, juce::Colour (0xff010101)), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (OpenGLGuard::showsNothing (c.samples), c.nothingShown) << c.what;
}
} // namespace
