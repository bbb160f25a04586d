#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

// Attaches the editor's OpenGL context only where it can draw, and hands the editor back to the
// software renderer when the context shows nothing: when no frame is rendered within a few seconds
// of the editor showing (no context could be made), or, on Windows, when the screen stays black
// where the editor paints (a driver that renders but never presents, as Wine does for child windows).
class OpenGLGuard : private juce::OpenGLRenderer,
                    private juce::Timer
{
public:
    // fellBack runs on the message thread after the guard has detached a context that showed nothing.
    OpenGLGuard (juce::OpenGLContext& context, juce::Component& editor, std::function<void()> fellBack);
    ~OpenGLGuard() override;

    // Attaches when there is a display to draw on; returns whether the context is attached.
    bool attach();
    void detach();

    // How long the editor must have been showing before the guard judges the context.
    static constexpr int judgeAfterMs = 2000;

    // A point of the editor: what it paints there, and what the screen shows (nothing when the
    // point lies off every screen).
    struct Sample
    {
        juce::Colour painted;
        std::optional<juce::Colour> shown;
    };
    // True when the screen is black at several points where the editor paints something else, and
    // shows nothing else at any of them.
    static bool showsNothing (const std::vector<Sample>& samples);

private:
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override { frames.fetch_add (1); }
    void openGLContextClosing() override {}
    void timerCallback() override;

    bool screenShowsNothing() const;
    void fallBack();

    juce::OpenGLContext& context;
    juce::Component& editor;
    std::function<void()> onFellBack;
    std::atomic<int> frames { 0 };
    int msShowing = 0;
};
