#include "OpenGLGuard.h"

#include <optional>

#if JUCE_WINDOWS
    #include <windows.h>
#endif

namespace
{
constexpr int tickMs = 250;

bool hasDisplay() { return juce::Desktop::getInstance().getDisplays().displays.size() > 0; }

#if JUCE_WINDOWS
// The editor's pixels on the screen at a point in its own coordinates, or nothing when the point
// lies off every screen.
std::optional<juce::Colour> screenPixel (const juce::Component& editor, juce::Point<int> local)
{
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (editor.localPointToGlobal (local));
    HDC screen = GetDC (nullptr);
    const auto pixel = GetPixel (screen, physical.x, physical.y);
    ReleaseDC (nullptr, screen);
    if (pixel == CLR_INVALID)
        return std::nullopt;
    return juce::Colour (GetRValue (pixel), GetGValue (pixel), GetBValue (pixel));
}
#endif
} // namespace

OpenGLGuard::OpenGLGuard (juce::OpenGLContext& c, juce::Component& e, std::function<void()> fellBack)
    : context (c), editor (e), onFellBack (std::move (fellBack))
{
}

OpenGLGuard::~OpenGLGuard() { stopTimer(); }

bool OpenGLGuard::attach()
{
    // Attaching with no display to draw on crashes inside the GL driver.
    if (! hasDisplay())
        return false;
    // Windows makes the native context only once the editor shows: the target tells attached.
    if (context.getTargetComponent() != &editor)
    {
        frames = 0;
        msShowing = 0;
        context.setRenderer (this);
        context.attachTo (editor);
    }
    startTimer (tickMs);
    return true;
}

void OpenGLGuard::detach()
{
    stopTimer();
    context.detach();
}

void OpenGLGuard::timerCallback()
{
    if (context.getTargetComponent() != &editor)
        return stopTimer();
    if (! editor.isShowing())
    {
        msShowing = 0;
        return;
    }
    msShowing += tickMs;
    if (msShowing < judgeAfterMs)
        return;
    stopTimer();
    if (frames.load() == 0 || screenShowsNothing())
        fallBack();
}

bool OpenGLGuard::showsNothing (const std::vector<Sample>& samples)
{
    int dark = 0, lit = 0;
    for (const auto& s : samples)
    {
        // Black in the editor's own picture, or off-screen: proves nothing either way.
        if (s.painted.getPerceivedBrightness() < 0.08f || ! s.shown.has_value())
            continue;
        (s.shown->getARGB() & 0xffffffu) == 0 ? ++dark : ++lit;
    }
    return dark >= 5 && lit == 0;
}

// Samples a 5 x 5 grid of the editor on the screen (Windows' GDI reads what is shown there).
bool OpenGLGuard::screenShowsNothing() const
{
#if JUCE_WINDOWS
    const auto painted = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    std::vector<Sample> samples;
    for (int row = 1; row <= 5; ++row)
        for (int column = 1; column <= 5; ++column)
        {
            const juce::Point<int> p { editor.getWidth() * column / 6, editor.getHeight() * row / 6 };
            samples.push_back ({ painted.getPixelAt (p.x, p.y), screenPixel (editor, p) });
        }
    return showsNothing (samples);
#else
    return false; // GLX presents what it renders: a context that renders frames shows them.
#endif
}

void OpenGLGuard::fallBack()
{
    context.detach();
    if (onFellBack)
        onFellBack();
}
