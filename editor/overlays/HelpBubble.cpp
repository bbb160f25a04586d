/*
 * Sizes, lays out, times and paints the help bubble. Text before the first newline is set in the
 * Latin font and the rest in the Japanese font. Each part is broken into lines by
 * JapaneseLineBreak before going into one TextLayout. boundsFor and paint take their margins from
 * metricsFor and lay out at the same text width, so the painted text fills the measured height.
 * findText picks the text to show, and advance, called once per timer tick, drives the delay and
 * the fade.
 */
#include "HelpBubble.h"

#include "editor/look/EmbeddedTypefaces.h"
#include "editor/look/JapaneseLineBreak.h"
#include "editor/look/Palette.h"

namespace HelpBubble
{
namespace
{
// A missing typeface falls back to the embedded one of the same kind, never to a machine font.
juce::Font fontOf (const juce::Typeface::Ptr& typeface, const juce::Typeface::Ptr& fallback, float height)
{
    return juce::Font (typeface != nullptr ? typeface : fallback).withHeight (height);
}

juce::String brokenIntoLines (const juce::String& text, const juce::Font& font, float width)
{
    return JapaneseLineBreak::breakLines (text, font, width).joinIntoString ("\n");
}
} // namespace

Fonts fontsFor (const juce::Typeface::Ptr& latin, const juce::Typeface::Ptr& japanese, float unit)
{
    return { fontOf (latin, EmbeddedTypefaces::latin(), 13.0f * unit),
             fontOf (japanese, EmbeddedTypefaces::japanese(), 15.0f * unit) };
}

Metrics metricsFor (float unit)
{
    // Example: unit 1 gives outer 18, innerX 12, innerY 8 and panel 300, hence text width 276 and
    // bubble width 336.
    return { juce::roundToInt (18.0f * unit), juce::roundToInt (12.0f * unit), juce::roundToInt (8.0f * unit),
             juce::roundToInt (300.0f * unit) };
}

juce::TextLayout layoutText (const juce::String& text, const Fonts& fonts, float width, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::topLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (0.0f);

    // Text without a newline is set wholly in the Latin font.
    const int firstBreak = text.indexOfChar ('\n');
    if (firstBreak < 0)
    {
        s.append (brokenIntoLines (text, fonts.latin, width), fonts.latin, colour);
    }
    else
    {
        // The English paragraph and the blank line in the Latin font; everything after the first
        // line break (it starts with the second one) in the Japanese font.
        s.append (brokenIntoLines (text.substring (0, firstBreak), fonts.latin, width) + "\n\n", fonts.latin, colour);
        s.append (brokenIntoLines (text.substring (firstBreak + 1), fonts.japanese, width), fonts.japanese, colour);
    }

    juce::TextLayout layout;
    // The height limit is effectively unbounded, so the layout's height counts every line.
    layout.createLayout (s, width, 1.0e7f);
    return layout;
}

juce::Rectangle<int> boundsFor (const juce::String& text, int editorWidth, int anchorY, const Fonts& fonts)
{
    // The design width is 1078. Example: a 1078-px editor gives unit 1 and a bubble 336 wide at x
    // 371.
    const auto m = metricsFor ((float) editorWidth / 1078.0f);
    const auto layout = layoutText (text, fonts, (float) m.textWidth(), juce::Colours::white);
    // Rounded up to whole pixels. The bubble is the text height plus the inner margin and the
    // outer margin above and below.
    const int h = (int) std::ceil (layout.getHeight());
    return { (editorWidth - m.bubbleWidth()) / 2, anchorY - m.outer, m.bubbleWidth(), 2 * m.outer + h + 2 * m.innerY };
}

void paint (juce::Graphics& g, juce::Rectangle<int> bounds, const juce::String& text, float alpha, float unit,
            const Fonts& fonts, juce::Image& shadowCache)
{
    // One shadow for every editor of the process, as the overlays use.
    static const juce::DropShadow shadow { juce::Colours::black.withAlpha ((juce::uint8) 76), 12, { 0, 6 } };

    const auto m = metricsFor (unit);
    const auto panel = bounds.reduced (m.outer).toFloat();

    // Comparing against the zero-origin bounds means moving the bubble reuses the cache; only a
    // size change re-renders it.
    if (shadowCache.isNull() || shadowCache.getBounds() != bounds.withZeroOrigin())
    {
        shadowCache = juce::Image (juce::Image::ARGB, juce::jmax (1, bounds.getWidth()), juce::jmax (1, bounds.getHeight()), true);
        juce::Graphics sg (shadowCache);
        juce::Path p;
        // The panel is moved into the image's own coordinates.
        p.addRoundedRectangle (panel - bounds.getPosition().toFloat(), 6.0f);
        shadow.drawForPath (sg, p);
    }

    {
        // The saved state confines the opacity to the shadow image; the fill and the text carry
        // alpha in their colours.
        juce::Graphics::ScopedSaveState state (g);
        g.setOpacity (alpha);
        g.drawImageAt (shadowCache, bounds.getX(), bounds.getY());
    }

    g.setColour (Palette::controlBackground.withAlpha (0.85f * alpha));
    g.fillRoundedRectangle (panel, 6.0f);

    // The same whole-pixel margins as the measurement, so the text area is the measured one.
    const auto textArea = bounds.reduced (m.outer + m.innerX, m.outer + m.innerY).toFloat();
    // The layout is rebuilt on each paint because its colour carries the current alpha.
    layoutText (text, fonts, (float) m.textWidth(), Palette::text.withAlpha (alpha)).draw (g, textArea);

    g.setColour (Palette::accent.withAlpha (0.3f * alpha));
    g.drawRoundedRectangle (panel.reduced (0.5f), 6.0f, 1.0f);
}

const juce::String* findText (bool helpMode, juce::Slider* knob, juce::Component* target,
                              const KnobTexts& knobTexts, const ComponentTexts& componentTexts)
{
    if (! helpMode)
        return nullptr;
    // A hovered knob without an entry gives null; it does not fall back to the target's text.
    if (knob != nullptr)
    {
        const auto it = knobTexts.find (knob);
        return it != knobTexts.end() ? &it->second : nullptr;
    }
    if (target != nullptr)
    {
        const auto it = componentTexts.find (target);
        return it != componentTexts.end() ? &it->second : nullptr;
    }
    return nullptr;
}

bool advance (int& hoverTicks, float& alpha, bool textFound) noexcept
{
    bool shown = false;
    // A tick without text resets the count. The count stops at 15, and the bubble shows once it is
    // there, which is the 16th consecutive tick.
    if (! textFound)
        hoverTicks = 0;
    else if (hoverTicks < 15)
        ++hoverTicks;
    else
        shown = true;

    const float target = shown ? 1.0f : 0.0f;
    // Alpha moves 1/6 per tick towards the target and clamps there. Example: 0.9 rising becomes
    // 1.0, not 1.067.
    alpha = alpha < target ? juce::jmin (target, alpha + 1.0f / 6.0f) : juce::jmax (target, alpha - 1.0f / 6.0f);
    return shown;
}
} // namespace HelpBubble
