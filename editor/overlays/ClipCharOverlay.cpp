/*
 * Draws the soft clipper's panel. updateFromControls copies knob values and the reduction when
 * they move past small thresholds and decides whether to rerun computeHarmonics, which sends one
 * sine period through shape with the knee, gain and asymmetry of computeCurveParameters and takes
 * a direct DFT to get harmonics 2 to 5 against the fundamental. paint lets the frame draw first,
 * then splits its width between drawTransfer, which plots the same curve, and drawBars, which
 * shows the reduction and the stored harmonic levels.
 */
#include "ClipCharOverlay.h"

#include "editor/look/LevelColours.h"

#include <cmath>
#include <complex>

namespace
{
constexpr int sineLength = 256;

// 0 to 6 dB of reduction spans the whole level scale: 3 dB reads as -18 dB, 6 dB or more as 0 dB.
juce::Colour reductionColour (float reductionDb)
{
    return levelToColour (juce::jlimit (0.0f, 1.0f, reductionDb / 6.0f) * 36.0f - 36.0f);
}

void drawDashedVertical (juce::Graphics& g, float x, float top, float bottom, float dash, float gap)
{
    const float pattern[] { dash, gap };
    // Two entries, dash then gap, repeat along the line; 0.5 is the line thickness.
    g.drawDashedLine ({ x, top, x, bottom }, pattern, 2, 0.5f);
}
} // namespace

ClipCharOverlay::ClipCharOverlay()
{
    setInterceptsMouseClicks (false, false);
}

ClipCharOverlay::~ClipCharOverlay() = default;

bool ClipCharOverlay::updateFromControls (const Inputs& in)
{
    // Each knob has its own dead band, so jitter below it neither repaints nor recomputes; the
    // reduction needs a 0.1 dB change.
    const bool knobMoved = std::abs (in.character - character) >= 0.001f || std::abs (in.driveDb - driveDb) >= 0.01f
                        || std::abs (in.ceiling - ceiling) >= 0.01f || std::abs (in.symmetry - symmetry) >= 0.01f;
    const bool reductionMoved = std::abs (in.reductionDb - reductionDb) >= 0.1f;
    // While harmonicsStale is set, a call with nothing moved still goes on, so the pending
    // recompute runs.
    if (! knobMoved && ! reductionMoved && ! harmonicsStale)
        return false;

    if (knobMoved || reductionMoved)
    {
        character = in.character;
        driveDb = in.driveDb;
        ceiling = in.ceiling;
        symmetry = in.symmetry;
        reductionDb = in.reductionDb;
    }
    // The transform is cheap but not free; a knob drag needs only every third step of it. Once
    // the knobs rest, the bars catch up with the last step.
    const bool computeNow = knobMoved ? ++updateCounter % 3 == 0 : harmonicsStale;
    // updateCounter starts at 2, so the first moved knob takes it to 3 and computes at once.
    if (computeNow)
        computeHarmonics();
    // Stays set only when a knob moved and this step was skipped; the next call, even a
    // reduction-only one, computes and clears it.
    harmonicsStale = knobMoved && ! computeNow;
    repaint();
    return true;
}

ClipCharOverlay::CurveParameters ClipCharOverlay::computeCurveParameters() const noexcept
{
    float knee;
    // The negated test also sends NaN and negative character (the member starts at -1) to the
    // lowest knee.
    if (! (character >= 0.0f))
        knee = std::pow (10.0f, -0.3f);
    else if (character * 0.6f > 5.99f)
        knee = 1.0f;
    else
        knee = std::pow (10.0f, -0.3f + 0.03f * character);

    // driveDb 0 with ceiling 100 gives 10^0 = 1, a sine peaking exactly at full scale; each +20 dB
    // of drive multiplies gain by 10.
    const auto gain = std::pow (10.0f, 0.05f * driveDb - 0.006f * ceiling + 0.6f);
    return { knee, gain, 1.0f + symmetry * 0.0009433997f };
}

float ClipCharOverlay::shape (float v, float knee, float asymmetry) noexcept
{
    auto a = std::abs (v);
    if (a > knee)
        a = 1.0f - knee >= 1e-6f ? knee + (1.0f - knee) * std::tanh ((a - knee) / (1.0f - knee)) : 1.0f;
    return v >= 0.0f ? a : -a / asymmetry;
}

void ClipCharOverlay::computeHarmonics()
{
    const auto p = computeCurveParameters();
    // Gain is capped at 4; below 0.01 the output is too small to measure, so every harmonic shows
    // the floor.
    const auto g = juce::jmin (p.gain, 4.0f);
    if (g < 0.01f)
    {
        harmonicDb.fill (harmonicFloorDb);
        return;
    }

    std::array<float, sineLength> x;
    for (int n = 0; n < sineLength; ++n)
        x[(size_t) n] = shape (g * std::sin (juce::MathConstants<float>::twoPi * (float) n / sineLength), p.knee, p.asymmetry);

    auto binMagnitude = [&x] (int k) {
        std::complex<float> sum;
        for (int n = 0; n < sineLength; ++n)
            sum += x[(size_t) n] * std::polar (1.0f, -juce::MathConstants<float>::twoPi * (float) (k * n % sineLength) / sineLength);
        return std::abs (sum);
    };

    // Floored so that a silent output does not divide by zero.
    const auto fundamental = juce::jmax (binMagnitude (1), 1e-10f);
    for (int k = 2; k <= 5; ++k)
    {
        const auto r = binMagnitude (k) / fundamental;
        // Stored in dB relative to the fundamental, never below harmonicFloorDb; harmonic 2 goes
        // to index 0.
        harmonicDb[(size_t) k - 2] = juce::jmax (harmonicFloorDb, r > 1e-10f ? 20.0f * std::log10 (r) : harmonicFloorDb);
    }
}

void ClipCharOverlay::paint (juce::Graphics& g)
{
    // The x and y of what frame.paint returns serve as width and height. Example: x 218 gives h0
    // 200, a 116-wide transfer plot and five bars (GR, H2 to H5) of (84 − 8) × 0.2 = 15.2 each.
    const auto panel = frame.paint (g, getWidth(), getHeight());
    const auto h0 = panel.x - 18.0f;
    const auto transferWidth = 0.58f * h0;
    const auto barWidth = (0.42f * h0 - 8.0f) * 0.2f;

    drawTransfer (g, computeCurveParameters(), transferWidth, panel.y - 22.0f);
    drawBars (g, transferWidth + 12.0f, barWidth, panel.y);
}

void ClipCharOverlay::drawTransfer (juce::Graphics& g, const CurveParameters& p, float width, float plotHeight) const
{
    const auto plotWidth = width - 4.0f, L = plotHeight, yc = 16.0f + L / 2.0f;
    // xOf maps inputs -2..2 onto 8..8 + plotWidth; yOf puts output +2 at the top (16) and -2 at 16
    // + L, so ±1 lies a quarter of L from the centre.
    auto xOf = [plotWidth] (float v) { return 8.0f + plotWidth * (0.25f * v + 0.5f); };
    auto yOf = [L] (float y) { return 16.0f + L / 2.0f - 0.25f * L * y; };

    OverlayFrame::drawCaption (g, "Transfer", { 6.0f, 6.0f, width, 10.0f });

    g.setColour (juce::Colour (0x20ffffff));
    g.drawLine (8.0f, yc, 8.0f + plotWidth, yc, 0.5f);
    g.drawLine (8.0f + plotWidth / 2.0f, 16.0f, 8.0f + plotWidth / 2.0f, 16.0f + L, 0.5f);

    g.setColour (juce::Colour (0x18ffffff));
    // The faint diagonal is y = x, the curve without clipping.
    g.drawLine (8.0f, yc + L / 2.0f, 8.0f + plotWidth, yc - L / 2.0f, 0.5f);

    g.setColour (juce::Colour (0x30ff6060));
    // The red line marks output +1, the curve's positive limit; with asymmetry the negative limit,
    // -1/asymmetry, gets a dashed line.
    g.drawLine (8.0f, yc - L / 4.0f, 8.0f + plotWidth, yc - L / 4.0f, 0.5f);
    if (p.asymmetry > 1.001f)
    {
        const float dashes[] { 3.0f, 3.0f };
        const auto y = yc + 0.25f * L / p.asymmetry;
        g.drawDashedLine ({ 8.0f, y, 8.0f + plotWidth, y }, dashes, 2, 0.5f);
    }

    g.setColour (juce::Colour (0x10ffcc00));
    // The knee zone runs from knee to 2 − knee on both sides; a knee of 1 leaves it empty and
    // nothing is filled.
    const auto zoneEnd = juce::jmin (2.0f - p.knee, 2.0f);
    if (zoneEnd > p.knee)
    {
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (xOf (p.knee), 16.0f, xOf (zoneEnd), 16.0f + L));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (xOf (-zoneEnd), 16.0f, xOf (-p.knee), 16.0f + L));
    }

    juce::Path curve;
    for (int i = 0; i <= 128; ++i)
    {
        const auto v = (float) i / 32.0f - 2.0f;
        // 129 points at steps of 1/32 cover -2 to 2; an asymmetry within 0.001 of 1 is drawn as 1,
        // matching the dashed-line test above.
        const juce::Point<float> pt { xOf (v), yOf (shape (v, p.knee, p.asymmetry > 1.001f ? p.asymmetry : 1.0f)) };
        if (i == 0)
            curve.startNewSubPath (pt);
        else
            curve.lineTo (pt);
    }
    g.setColour (reductionColour (reductionDb));
    g.strokePath (curve, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved));

    // Markers at ±gain show where a full-scale sine peaks, clamped to the plot's edges and left
    // out at gain 4 and above or 0.01 and below.
    if (p.gain > 0.01f && p.gain < 4.0f)
    {
        g.setColour (juce::Colour (0x60ffffff));
        drawDashedVertical (g, xOf (juce::jmin (p.gain, 2.0f)), 16.0f, 16.0f + L, 2.0f, 2.0f);
        drawDashedVertical (g, xOf (juce::jmax (-p.gain, -2.0f)), 16.0f, 16.0f + L, 2.0f, 2.0f);
    }
}

void ClipCharOverlay::drawBars (juce::Graphics& g, float bx, float b, float panelHeight) const
{
    // Every bar runs from y 16 down to 16 + G, with its label just below at G + 17.
    const auto G = panelHeight - 34.0f;
    const juce::Colour labelColour (0x90ddddee), background (0x20ffffff);
    auto bar = [&g, G, background] (float x, float width, float proportion, juce::Colour colour) {
        g.setColour (background);
        g.fillRect (x, 16.0f, width, G);
        const auto h = juce::jlimit (0.0f, 1.0f, proportion) * G;
        g.setColour (colour.withAlpha ((juce::uint8) 217));
        g.fillRect (x, 16.0f + G - h, width, h);
    };

    OverlayFrame::drawCaption (g, "GR", { bx, 6.0f, b, 10.0f });
    // The GR bar is full at 12 dB of reduction; its number shows only above 0.1 dB.
    bar (bx, b, reductionDb > 0.01f ? reductionDb / 12.0f : 0.0f, reductionColour (reductionDb));
    if (reductionDb > 0.1f)
        OverlayFrame::drawText (g, juce::String (reductionDb, 1), { bx - 2.0f, G + 17.0f, b + 4.0f, 10.0f }, labelColour, 7.5f);

    const auto hx = bx + b + 2.0f;
    OverlayFrame::drawCaption (g, "Harmonics", { hx, 6.0f, 4.0f * b + 6.0f, 10.0f });
    for (int j = 0; j < 4; ++j)
    {
        const auto x = hx + (float) j * (b + 2.0f);
        // 1 + dB/60 makes the -60 dB floor an empty bar and 0 dB a full one; -30 dB fills half.
        bar (x, b, 1.0f + harmonicDb[(size_t) j] / 60.0f, levelToColour (harmonicDb[(size_t) j]));
        OverlayFrame::drawText (g, "H" + juce::String (j + 2), { x, G + 17.0f, b, 10.0f }, labelColour, 7.5f);
    }
}
