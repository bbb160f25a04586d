/*
 * Computes the magnitude responses of two shelves, a low-pass and a high-pass on a logarithmic
 * grid of 128 frequencies, and paints their sum as a filled curve coloured point by point.
 * updateFromSettings folds the bypass switches into the shelf gains and compares every input with
 * the stored copy. Only when something moved does it store the new values, derive each filter's
 * colour, run computeResponse and repaint. computeResponse designs each filter with JUCE's IIR
 * coefficient makers at the rate that filter runs at, then evaluates it at every point. paint only
 * reads the stored arrays: it draws the frame, a 0 dB line, the labelled frequency grid and the
 * curve.
 */
#include "EQResponseOverlay.h"

#include "editor/look/LevelColours.h"
#include "engine/analog/ShelvingEq.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>

namespace
{
using Coefficients = juce::dsp::IIR::Coefficients<double>;

// Shelf gains of 0.05 dB or less draw flat.
constexpr float flatShelfDb = 0.05f;


// 10 log10 (|N|^2 / |D|^2) of a biquad at frequency f, with the floors that keep silence finite.
float magnitudeDb (const Coefficients& c, double f, double rate)
{
    const auto* k = c.coefficients.begin(); // b0 b1 b2 a1 a2, normalised by a0
    // z1 is e^(-j 2 pi f / rate), and the biquad's H(z) is N/D evaluated there. Example: at f =
    // rate / 4, z1 = -j and z2 = -1.
    const auto z1 = std::polar (1.0, -juce::MathConstants<double>::twoPi * f / rate);
    const auto z2 = z1 * z1;
    const auto n = k[0] + k[1] * z1 + k[2] * z2;
    const auto d = 1.0 + k[3] * z1 + k[4] * z2;
    // The denominator's power is floored at 1e-40 against division by zero, and the ratio is
    // floored at 1e-40, so a deep notch reads -400 dB instead of minus infinity.
    return (float) (10.0 * std::log10 (juce::jmax (std::norm (n) / juce::jmax (std::norm (d), 1e-40), 1e-40)));
}

template <typename Design>
void fill (EQResponseOverlay::Curve& out, const EQResponseOverlay::Curve& freqs, bool active, double rate, Design&& design)
{
    // Cleared first, so an inactive filter adds 0 dB to the total and keeps no stale values.
    out.fill (0.0f);
    if (! active)
        return;
    const auto c = design (rate);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = magnitudeDb (*c, (double) freqs[i], rate);
}

juce::Colour amountColour (float proportion)
{
    // Maps a 0..1 amount onto -36..0 dB for levelToColour. Example: 0.5 becomes -18.
    return levelToColour (juce::jlimit (0.0f, 1.0f, proportion) * 36.0f - 36.0f);
}

float levelToY (float db, float plotHeight)
{
    // Clamps to ±12 dB: +12 maps to y 16 (the plot top), -12 to 16 + plotHeight, and 0 to the
    // middle. Example: plotHeight 100 puts 0 dB at y 66.
    return 16.0f + plotHeight - plotHeight * (juce::jlimit (-12.0f, 12.0f, db) + 12.0f) / 24.0f;
}
} // namespace

EQResponseOverlay::EQResponseOverlay()
{
    setInterceptsMouseClicks (false, false);
}

EQResponseOverlay::~EQResponseOverlay() = default;

float EQResponseOverlay::topFrequency (float rate) noexcept
{
    // Rates below 44.1 kHz are treated as 44.1 kHz. Example: 48000 gives 20000 Hz, and 44100 gives
    // 18375 Hz.
    return 0.41666666f * juce::jmax (rate, 44100.0f);
}

float EQResponseOverlay::frequencyToX (float f, float top, float plotWidth) noexcept
{
    // Log position between 3 Hz and top. Frequencies below 3 Hz clamp to the left edge at x 6, and
    // those above top clamp to the right edge.
    const auto position = std::log (f / 3.0f) / std::log (top / 3.0f);
    return 6.0f + plotWidth * juce::jlimit (0.0f, 1.0f, position);
}

std::vector<EQResponseOverlay::GridLine> EQResponseOverlay::gridLines (float rate)
{
    static constexpr GridLine all[] { { 10.0f, "10" }, { 100.0f, "100" }, { 1000.0f, "1k" },
                                      { 10000.0f, "10k" }, { 20000.0f, "20k" }, { 40000.0f, "40k" } };
    // Relies on `all` being ascending so it can stop at the first line over the limit. Example: at
    // 48 kHz the limit is 19000, so 10 Hz to 10k are drawn; at 96 kHz it is 38000, which adds 20k.
    const auto limit = 0.95f * topFrequency (rate);
    std::vector<GridLine> lines;
    for (const auto& line : all)
    {
        if (line.frequency > limit)
            break;
        lines.push_back (line);
    }
    return lines;
}

bool EQResponseOverlay::movedPastThresholds (float effLow, float effHigh, const Settings& s) const noexcept
{
    // The -999 and -1 starting values of the stored gains and resonances make a first call with
    // ordinary settings count as a change.
    return std::abs (effLow - lowShelfGain) >= 0.05f || std::abs (effHigh - highShelfGain) >= 0.05f
        || s.lpfOn != lpfOn || s.hpfOn != hpfOn
        || std::abs (s.lpfFrequency - lpfFrequency) >= 0.1f || std::abs (s.lpfQ - lpfQ) >= 0.001f
        || std::abs (s.hpfFrequency - hpfFrequency) >= 0.01f || std::abs (s.hpfQ - hpfQ) >= 0.001f
        || std::abs (s.lpfResonance - lpfResonance) >= 0.1f || std::abs (s.hpfResonance - hpfResonance) >= 0.1f
        || std::abs (s.filterRate - filterRate) >= 1.0f || std::abs (s.hostRate - hostRate) >= 1.0f;
}

bool EQResponseOverlay::updateFromSettings (const Settings& s)
{
    // A bypassed shelf counts as 0 dB, so toggling bypass registers as a gain change and flattens
    // that shelf's curve.
    const auto effLow = s.lowShelfBypassed ? 0.0f : s.lowShelfGain;
    const auto effHigh = s.highShelfBypassed ? 0.0f : s.highShelfGain;
    if (! movedPastThresholds (effLow, effHigh, s))
        return false;

    lowShelfGain = effLow;
    highShelfGain = effHigh;
    lpfOn = s.lpfOn;
    hpfOn = s.hpfOn;
    lpfFrequency = s.lpfFrequency;
    lpfQ = s.lpfQ;
    hpfFrequency = s.hpfFrequency;
    hpfQ = s.hpfQ;
    lpfResonance = s.lpfResonance;
    hpfResonance = s.hpfResonance;
    filterRate = s.filterRate;
    hostRate = s.hostRate;

    // Full scale is ±6 dB for the shelves and 100 % for the resonances. Example: a 3 dB shelf
    // gives 0.5, which becomes -18 dB in amountColour.
    lowColour = amountColour (std::abs (effLow) / 6.0f);
    highColour = amountColour (std::abs (effHigh) / 6.0f);
    lpfColour = amountColour (lpfResonance * 0.01f);
    hpfColour = amountColour (hpfResonance * 0.01f);

    // computeResponse reads the members stored above, so it must come after them.
    computeResponse();
    repaint();
    return true;
}

void EQResponseOverlay::computeResponse()
{
    // A non-positive filter rate falls back to 96 kHz, and a non-positive host rate falls back to
    // that same rate for the low-pass.
    const double fs = filterRate > 0.0f ? (double) filterRate : 96000.0;
    // The low-pass runs after the downsampler, at the host rate.
    const double lowPassRate = hostRate > 0.0f ? (double) hostRate : fs;
    // 3 x span equals topFrequency for the same rate, so the last point lands on the right edge.
    // Evenly spaced indices then match frequencyToX. Example: at 48 kHz, span is about 6666.7,
    // point 0 is 3 Hz and point 127 is 20000 Hz.
    const double span = 0.1388889 * juce::jmax ((double) hostRate, 44100.0);
    for (int i = 0; i < numPoints; ++i)
        frequencies[(size_t) i] = (float) (3.0 * std::pow (span, i / 127.0));

    const auto lowGain = lowShelfGain, highGain = highShelfGain;
    // A shelf within 0.05 dB of flat is skipped. The gain in dB becomes a linear amplitude (6 dB
    // gives about 1.995), and the corner comes from ShelvingEq for that gain.
    fill (lowDb, frequencies, std::abs (lowGain) > flatShelfDb, fs, [lowGain] (double rate) {
        return Coefficients::makeLowShelf (rate, ShelvingEq::lowShelfCornerHz (lowGain), ShelvingEq::lowShelfQ, std::pow (10.0, lowGain / 20.0));
    });
    fill (highDb, frequencies, std::abs (highGain) > flatShelfDb, fs, [highGain] (double rate) {
        return Coefficients::makeHighShelf (rate, ShelvingEq::highShelfCornerHz (highGain), ShelvingEq::highShelfQ, std::pow (10.0, highGain / 20.0));
    });
    // The low-pass needs to be on with a positive corner. Its Q is floored at 0.001, so a zero Q
    // never reaches the designer.
    fill (lpfDb, frequencies, lpfOn && lpfFrequency > 0.0f, lowPassRate, [this] (double rate) {
        return Coefficients::makeLowPass (rate, (double) lpfFrequency, (double) juce::jmax (lpfQ, 0.001f));
    });
    fill (hpfDb, frequencies, hpfOn && hpfFrequency > 0.0f, fs, [this] (double rate) {
        return Coefficients::makeHighPass (rate, (double) hpfFrequency, (double) juce::jmax (hpfQ, 0.001f));
    });

    // Adding dB values multiplies the magnitudes, which is the response of the four filters in
    // series.
    for (size_t i = 0; i < totalDb.size(); ++i)
        totalDb[i] = lowDb[i] + highDb[i] + lpfDb[i] + hpfDb[i];
}

juce::Colour EQResponseOverlay::getPointColour (int index) const
{
    const Curve* curves[] { &lowDb, &highDb, &lpfDb, &hpfDb };
    const juce::Colour colours[] { lowColour, highColour, lpfColour, hpfColour };
    float weights[4] {};
    float sum = 0.0f;
    // Each filter's weight, smoothed over the five neighbouring points.
    for (int c = 0; c < 4; ++c)
    {
        // The window is clamped to the array, so the ends average fewer points. Example: index 0
        // averages points 0 to 2.
        const int first = juce::jmax (index - 2, 0), last = juce::jmin (index + 2, numPoints - 1);
        for (int j = first; j <= last; ++j)
            weights[c] += juce::square (juce::jlimit (0.0f, 6.0f, std::abs ((*curves[c])[(size_t) j]) - 0.3f));
        weights[c] /= (float) (last - first + 1);
        sum += weights[c];
    }
    // When every filter is close to flat, a translucent white is used.
    if (sum < 0.01f)
        return juce::Colour (0x60ffffff);

    float r = 0.0f, g = 0.0f, b = 0.0f;
    for (int c = 0; c < 4; ++c)
    {
        // The colour is a weighted average. Example: weights 3 and 1 blend 75 % of one colour with
        // 25 % of the other.
        const auto share = weights[c] / sum;
        r += share * colours[c].getFloatRed();
        g += share * colours[c].getFloatGreen();
        b += share * colours[c].getFloatBlue();
    }
    return juce::Colour::fromFloatRGBA (r, g, b, 1.0f);
}

void EQResponseOverlay::paint (juce::Graphics& g)
{
    const auto panel = frame.paint (g, getWidth(), getHeight());
    // The frame's returned point serves as the panel's width and height. The plot is inset 6 px on
    // each side and runs from y 16 down to 6 px above the bottom.
    const auto plotWidth = panel.x - 12.0f, plotHeight = panel.y - 22.0f;

    OverlayFrame::drawCaption (g, "EQ Response", { 6.0f, 6.0f, plotWidth, 10.0f });

    // This line matches where levelToY puts 0 dB.
    const auto y0 = 16.0f + plotHeight / 2.0f;
    g.setColour (juce::Colour (0x40ffffff));
    g.drawLine (6.0f, y0, 6.0f + plotWidth, y0, 0.5f);

    drawGrid (g, plotWidth, panel.y);
    drawCurve (g, plotWidth, plotHeight);
}

void EQResponseOverlay::drawGrid (juce::Graphics& g, float plotWidth, float panelHeight) const
{
    // Uses the host rate, the same rate that sets the curve's span, so the grid lines up with the
    // curve.
    const auto top = topFrequency (hostRate);
    for (const auto& line : gridLines (hostRate))
    {
        const auto x = frequencyToX (line.frequency, top, plotWidth);
        g.setColour (juce::Colour (0x20ffffff));
        g.drawLine (x, 16.0f, x, panelHeight - 6.0f, 0.5f);
        OverlayFrame::drawText (g, line.label, { x - 12.0f, panelHeight - 16.0f, 24.0f, 10.0f }, juce::Colour (0x40ffffff), 7.0f);
    }
}

void EQResponseOverlay::drawCurve (juce::Graphics& g, float plotWidth, float plotHeight) const
{
    const auto y0 = 16.0f + plotHeight / 2.0f;
    // 128 points give 127 segments. Each segment is filled towards the 0 dB line at low alpha,
    // then stroked in its left point's colour.
    for (int j = 0; j < numPoints - 1; ++j)
    {
        const auto x1 = 6.0f + plotWidth * (float) j / 127.0f, x2 = 6.0f + plotWidth * (float) (j + 1) / 127.0f;
        const auto y1 = levelToY (totalDb[(size_t) j], plotHeight), y2 = levelToY (totalDb[(size_t) j + 1], plotHeight);
        const auto colour = getPointColour (j);

        juce::Path area;
        area.startNewSubPath (x1, y0);
        area.lineTo (x1, y1);
        area.lineTo (x2, y2);
        area.lineTo (x2, y0);
        area.closeSubPath();
        g.setColour (colour.withAlpha ((juce::uint8) 20));
        g.fillPath (area);

        g.setColour (colour);
        g.drawLine (x1, y1, x2, y2, 2.0f);
    }
}
