// The CRUSH page of the processors page's graph: the FET stage's transfer curves and the stage's
// quiet-signal response, computed from the module's constants at 48 kHz.

#include "panels/processors/CrushGraph.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/processors/GraphDrawing.h"
#include "panels/processors/ResonancePanel.h"
#include "ui_kit/EmbeddedFonts.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
using Complex = std::complex<double>;

// A section {b0, b1, b2, a0, a1, a2} at z^-1 and z^-2.
Complex evaluateSection (const std::array<double, 6>& s, Complex z1, Complex z2)
{
    // Numerator over denominator, each a quadratic in z^-1, which is the section's complex gain at
    // the frequency that z1 and z2 were built for.
    return (s[0] + s[1] * z1 + s[2] * z2) / (s[3] + s[4] * z1 + s[5] * z2);
}
} // namespace

// This looks up the band's knee and negative gain and passes u through crushSaturate with them.
// The pre and post gains are applied by the caller, as drawCrushGraph does.
double crushFetShape (int band, double u) noexcept
{
    const auto& k = crushBandConstants (band);
    return crushSaturate (u, k.knee, k.negativeGain);
}

double crushStageResponseDb (const CrushSettings& settings, double frequencyHz) noexcept
{
    // This is the digital frequency at a fixed 48 kHz rate, whatever the host rate is; 1 kHz gives
    // about 0.131 rad.
    const double omega = juce::MathConstants<double>::twoPi * frequencyHz / 48000.0;
    // z1 = e^{-jω} and z2 = e^{-2jω} are computed once and shared by every section of both bands.
    const Complex z1 (std::cos (omega), -std::sin (omega)), z2 (std::cos (2.0 * omega), -std::sin (2.0 * omega));

    // The sum starts at 1, the dry path. Each band that is on adds its driven and output sections
    // and takes away its band section, so with both bands off the result is exactly 0 dB.
    Complex response (1.0, 0.0);
    const bool on[] = { settings.hiMidOn, settings.highOn };
    const double drive[] = { settings.hiMidDrive, settings.highDrive };
    const double level[] = { settings.hiMidLevel, settings.highLevel };
    for (int band = 0; band < Crusher::numBands; ++band)
    {
        if (!on[band])
            continue;
        const auto& k = crushBandConstants (band);
        const auto gains = crushBandGains (band, drive[band], level[band]);
        // The saturator is replaced by a linear gain: the average of 1 and negativeGain, times the
        // pre and post gains. For example, pre 2, post 0.5 and negativeGain 0.6 give 2 × 0.5 × 1.6
        // / 2 = 0.8.
        const double slope = gains.pre * gains.post * (1.0 + k.negativeGain) / 2.0;
        response += slope * evaluateSection (k.driveSection, z1, z2) * evaluateSection (k.outputSection, z1, z2)
                    - evaluateSection (k.bandSection, z1, z2);
    }
    // The 1e-9 floor keeps log10 finite when the terms cancel to zero; the level then bottoms out
    // near -180 dB.
    return 20.0 * std::log10 (std::abs (response) + 1.0e-9);
}

void ResonancePanel::Graph::drawCrushGraph (juce::Graphics& g, float w, float h)
{
    using GraphDrawing::colour;
    const auto settings = panel->processor.getCrushSettings();
    // a is the side of the square FET panel, the height less 24 px. It also sets where the
    // response box starts and how tall it is, so h = 150 gives a 126 px square at x 34 to 160.
    const float a = h - 24.0f;
    // A band is drawn bright only when both the stage and that band are on; otherwise its colour
    // drops to 0.3 alpha.
    const bool bandOn[] = { settings.enabled && settings.hiMidOn, settings.enabled && settings.highOn };
    const juce::Colour bandColours[] = { colour (0.95, 0.55, 0.15, bandOn[0] ? 0.95 : 0.3),
                                         colour (0.35, 0.8, 1.0, bandOn[1] ? 0.95 : 0.3) };
    const double drive[] = { settings.hiMidDrive, settings.highDrive };
    const double level[] = { settings.hiMidLevel, settings.highLevel };

    // At a ≤ 0 the square is skipped. The response box below also gets no height, so in that case
    // nothing at all is drawn.
    if (a > 0.0f)
    {
        GraphDrawing::drawGraphSubPanel (g, { 34.0f, 8.0f, a, a }, "FET STAGE");

        // Both bands share one scale, on or off, so that switching one does not rescale the other.
        double scale = 0.05;
        // The scale is the largest |output| at the two ends of the plotted input range (±0.5),
        // never below 0.05, plus 10% headroom.
        std::array<CrushBandGains, Crusher::numBands> gains{};
        for (int band = 0; band < Crusher::numBands; ++band)
        {
            gains[(size_t) band] = crushBandGains (band, drive[band], level[band]);
            for (const double x : { -0.5, 0.5 })
                scale = std::max (
                    scale, std::abs (gains[(size_t) band].post * crushFetShape (band, gains[(size_t) band].pre * x)));
        }
        scale *= 1.1;

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
        // These are the centre axes; casting to int snaps each line onto a whole pixel.
        g.fillRect (34.0f, (float) (int) (a / 2.0f + 8.0f), a, 1.0f);
        g.fillRect ((float) (int) (a / 2.0f + 34.0f), 8.0f, 1.0f, a);

        for (int band = 0; band < Crusher::numBands; ++band)
        {
            juce::Path curve;
            // 121 samples span inputs -0.5 to 0.5 across the square's width. For example, k = 60
            // gives x = 0, which lands on the vertical axis at px = a/2 + 34.
            for (int k = 0; k <= 120; ++k)
            {
                const double x = k / 120.0 - 0.5;
                const double out = gains[(size_t) band].post * crushFetShape (band, gains[(size_t) band].pre * x);
                // Output is divided by the shared scale and inverted so that positive output
                // rises. Output equal to scale reaches the top edge at y = 8.
                const float px = (float) (x * a + a / 2.0 + 34.0), py = (float) (a / 2.0 + 8.0 - out / scale * a / 2.0);
                if (k == 0)
                    curve.startNewSubPath (px, py);
                else
                    curve.lineTo (px, py);
            }
            g.setColour (bandColours[band]);
            g.strokePath (curve, juce::PathStrokeType (2.0f));
        }

        g.setFont (EmbeddedFonts::sans (8.0f));
        // The label strip is as wide as the square less 12 px, and up to 12 px tall. It ends at y
        // = K + 14, which is 6 px above the square's bottom edge.
        const float K = std::max (a - 12.0f, 0.0f), lh = std::min (K, 12.0f);
        const juce::Rectangle<float> labels (40.0f, K + 14.0f - lh, K, lh);
        g.setColour (bandColours[0]);
        g.drawText ("HIMID", labels, juce::Justification::centredLeft);
        g.setColour (bandColours[1]);
        g.drawText ("HIGH", labels, juce::Justification::centredRight);
    }

    // The response box fills the width to the right of the square, from x = a + 50 to 8 px short
    // of w, and is as tall as the square.
    GraphDrawing::drawGraphSubPanel (g, { a + 50.0f, 8.0f, w - a - 58.0f, a },
                                     "RESPONSE (quiet signal; harmonics come on top)");
    const float x0 = a + 54.0f, pw = std::max (w - a - 66.0f, 0.0f);
    // The plot starts 20 px below the box's top and has the box height less 26 px, clamped at 0;
    // yc is its middle row.
    const float ph = std::max (std::max (a - 14.0f, 0.0f) - 12.0f, 0.0f), yc = 28.0f + ph / 2.0f;
    // No plot where the box leaves no width or height for it.
    if (pw <= 0.0f || ph <= 0.0f)
        return;
    // dB is clamped to ±18, and ±18 reaches the plot's top and bottom edges; for example, +9 dB
    // sits a quarter of the plot height above yc.
    const auto y = [yc, ph] (double dB) { return (float) (yc - juce::jlimit (-18.0, 18.0, dB) / 18.0 * ph / 2.0); };

    g.setFont (EmbeddedFonts::sans (8.0f));
    for (const int f : { 50, 100, 500, 1000, 5000, 10000 })
    {
        const float x = freqToX ((float) f, pw) + x0;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
        g.fillRect ((float) (int) x, 28.0f, 1.0f, ph);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
        g.drawText (GraphDrawing::frequencyLabel (f), juce::Rectangle<float> (x + 2.0f, ph + 18.0f, 30.0f, 10.0f),
                    juce::Justification::centredLeft);
    }
    for (const int dB : { -12, 0, 12 })
    {
        const float yd = y (dB);
        g.setColour (GraphDrawing::white (dB == 0 ? 0.18 : 0.07));
        g.fillRect (x0, (float) (int) yd, pw, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
        g.drawText ((dB > 0 ? "+" : "") + juce::String (dB),
                    juce::Rectangle<float> (x0 + pw - 22.0f, yd - 10.0f, 20.0f, 10.0f),
                    juce::Justification::centredRight);
    }

    juce::Path response;
    // Every second pixel is sampled on a log axis, f = 20 × 1000^t with t running from 0 to 1,
    // covering 20 Hz to 20 kHz. The midpoint t = 0.5 gives about 632 Hz.
    for (int l = 0; l <= (int) pw; l += 2)
    {
        const double frequency = 20.0 * std::pow (1000.0, juce::jlimit (0.0, 1.0, l / (double) pw));
        const float py = y (crushStageResponseDb (settings, frequency));
        if (l == 0)
            response.startNewSubPath (x0 + (float) l, py);
        else
            response.lineTo (x0 + (float) l, py);
    }
    // The computed curve ignores the enable switch, so a disabled stage is shown only by dimming
    // the line.
    g.setColour (GraphDrawing::white (settings.enabled ? 0.9 : 0.35));
    g.strokePath (response, juce::PathStrokeType (2.0f));
}
