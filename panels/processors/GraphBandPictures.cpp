// The MULTI and M/S pictures of the processors page's graph: five bands between four draggable
// crossovers, each with its target line, live meters and bypass dot.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/processors/GraphDrawing.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/ParameterBindings.h"

#include <algorithm>
#include <cmath>

namespace
{
using GraphDrawing::colour;
using GraphDrawing::white;

// These are indexed by band number 0 to 4, lowest band first.
const char* const bandNames[] = { "LOW", "LO-MID", "MID", "HI-MID", "HIGH" };

// A band's column: its left edge x0, its area from L, M wide.
struct BandColumn
{
    // x0 is the band's left frequency edge in pixels, L is 5 px to its right, and M is the
    // drawable width between the 5 px insets.
    float x0, L, M;
};

// A band runs from the crossover below it to the one above, with 20 Hz and 20 kHz at the outer
// ends. For crossovers {120, 500, 2000, 6000}, band 2 spans 500 Hz to 2 kHz. The width is clamped
// at 0 when the crossovers sit closer than 10 px.
BandColumn bandColumn (const std::array<float, 4>& xover, int band, float w)
{
    const float lo = band == 0 ? 20.0f : xover[(size_t) band - 1];
    const float hi = band == 4 ? 20000.0f : xover[(size_t) band];
    const float x0 = ResonancePanel::freqToX (lo, w), x1 = ResonancePanel::freqToX (hi, w);
    return { x0, x0 + 5.0f, std::max (x1 - x0 - 10.0f, 0.0f) };
}

// NaN and infinities give the fallback; every other value, however large, passes through.
float finiteOr (float value, float fallback) { return std::isfinite (value) ? value : fallback; }

juce::String crossoverLabel (float f)
{
    // From 1000 Hz up the label is in kHz with one decimal, so 2500 gives "2.5k". Below that the
    // value is rounded, so 999.6 gives "1000".
    return f >= 1000.0f ? juce::String (f / 1000.0f, 1) + "k" : juce::String (juce::roundToInt (f));
}

// Steps shared by both pages: the band area and the crossover at its left edge, hot while it is
// dragged or under the mouse. Returns the band's column.
BandColumn drawBandFrame (juce::Graphics& g, const std::array<float, 4>& xover, int band, int draggedCrossover,
                          int hoveredCrossover, float w, float h)
{
    const auto c = bandColumn (xover, band, w);
    // Crossover band - 1 is the left edge of band b, so this is the index that drag and hover are
    // compared against.
    const bool hot = band > 0 && (draggedCrossover == band - 1 || hoveredCrossover == band - 1);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0A));
    g.fillRect (c.L, 0.0f, c.M, h);
    // Band 0 starts at 20 Hz, which has no crossover, so only its area is filled.
    if (band == 0)
        return c;
    const float frequency = xover[(size_t) band - 1];
    const auto blue = colour (0.35, 0.75, 1.0, hot ? 0.95 : 0.55);
    g.setColour (blue);
    // The line is 3 px wide when hot and 2 px otherwise, starting 1 px left of the edge.
    g.fillRect (c.x0 - 1.0f, 0.0f, hot ? 3.0f : 2.0f, h);
    g.setFont (EmbeddedFonts::sans (8.0f));
    g.drawText (crossoverLabel (frequency), juce::Rectangle<float> (c.x0 - 20.0f, 2.0f, 40.0f, 10.0f),
                juce::Justification::centred);
    return c;
}

// The band's name with its change figure, then the veil or glow and the bypass dot.
void drawBandFooter (juce::Graphics& g, const BandColumn& c, int band, float change, bool bypassed, float h)
{
    juce::String name (bandNames[band]);
    // The figure appears only beyond ±0.05 dB and is signed, so -1.24 reads "HI-MID  -1.2".
    if (std::abs (change) > 0.05f)
        name << "  " << (change > 0.0f ? "+" : "") << juce::String (change, 1);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x8C));
    g.setFont (EmbeddedFonts::sans (9.0f, true));
    g.drawText (name, juce::Rectangle<float> (c.L, h - 26.0f, c.M, 12.0f), juce::Justification::centred);

    // Each branch only chooses the dot's colour: grey under a dark veil when bypassed, bright
    // green over a faint glow otherwise. The dot itself is filled after the branch.
    if (bypassed)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x73));
        g.fillRect (c.L, 0.0f, c.M, h);
        g.setColour (colour (0.35, 0.35, 0.35, 0.95));
    }
    else
    {
        g.setColour (colour (0.2, 1.0, 0.55, 0.35));
        g.fillEllipse (c.L + 1.5f, 13.5f, 14.0f, 14.0f);
        g.setColour (colour (0.25, 0.95, 0.55, 1.0));
    }
    g.fillEllipse (c.L + 4.0f, 16.0f, 9.0f, 9.0f);
}

void drawTargetLine (juce::Graphics& g, const BandColumn& c, float target, float y, bool hot)
{
    // When hot, the line is thicker (4 px against 3) and brighter; its value is printed with one
    // decimal just above it.
    g.setColour (hot ? colour (0.6, 1.0, 0.7, 1.0) : colour (0.35, 0.9, 0.5, 0.85));
    if (hot)
        g.fillRect (c.L, y - 2.0f, c.M, 4.0f);
    else
        g.fillRect (c.L, y - 1.5f, c.M, 3.0f);
    g.setFont (EmbeddedFonts::sans (8.0f));
    g.drawText (juce::String (target, 1), juce::Rectangle<float> (c.L + 2.0f, y - 12.0f, 40.0f, 10.0f),
                juce::Justification::centredLeft);
}
} // namespace

void ResonancePanel::Graph::drawMultiGraph (juce::Graphics& g, float w, float h)
{
    auto& processor = panel->processor;
    // The crossovers and parameters are read fresh on every paint, so the picture follows the
    // processor without any state kept here.
    const auto xover = processor.getMultiCrossovers();
    const bool on = ParameterBindings::readPlain (processor.apvts, "mbEnabled") > 0.5f;
    const float margin = ParameterBindings::readPlain (processor.apvts, "mbMargin");
    const auto y = [this] (float dB) { return targetDbToY (dB); };

    for (int b = 0; b < bandCount; ++b)
    {
        const auto c = drawBandFrame (g, xover, b, panel->draggedCrossover, hoveredCrossover, w, h);

        // Per-band parameter IDs end in the band number, so band 3 reads "mbTarget3" and
        // "mbBypass3".
        const juce::String digit (b);
        const float target = ParameterBindings::readPlain (processor.apvts, "mbTarget" + digit);
        g.setColour (colour (0.35, 0.9, 0.5, 0.08));
        // The faint zone spans target ± margin, drawn from the y of the upper value down to the y
        // of the lower one.
        g.fillRect (c.L, y (target + margin), c.M, y (target - margin) - y (target + margin));
        drawTargetLine (g, c, target, y (target), panel->draggedTarget == b || hoveredTarget == b);

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xD9));
        // The live level is a bar half the column wide and centred in it; a non-finite level is
        // drawn at -60 dB.
        g.fillRect (c.L + c.M / 4.0f, y (finiteOr (processor.getMultibandComp().getBandLevelDb (b), -60.0f)) - 1.5f,
                    c.M / 2.0f, 3.0f);

        // With mbEnabled off the change is forced to 0, so neither the arrow nor the footer figure
        // appears.
        const float change = on ? finiteOr (processor.getMultibandComp().getBandGainChangeDb (b), 0.0f) : 0.0f;
        if (std::abs (change) > 0.05f)
        {
            // Orange marks a cut and blue a boost. The arrow runs from the target line to target +
            // change.
            g.setColour (change < 0.0f ? colour (1.0, 0.55, 0.15, 0.9) : colour (0.35, 0.75, 1.0, 0.9));
            g.drawArrow ({ c.L + c.M / 2.0f, y (target), c.L + c.M / 2.0f, y (target + change) }, 2.5f, 7.0f, 7.0f);
        }

        drawBandFooter (g, c, b, change, ParameterBindings::readPlain (processor.apvts, "mbBypass" + digit) > 0.5f, h);
    }

    g.setFont (EmbeddedFonts::sans (8.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.drawText ("louder", juce::Rectangle<float> (w - 44.0f, 16.0f, 40.0f, 10.0f), juce::Justification::centredRight);
    g.drawText ("quieter", juce::Rectangle<float> (w - 44.0f, h - 40.0f, 40.0f, 10.0f),
                juce::Justification::centredRight);
}

void ResonancePanel::Graph::drawMsGraph (juce::Graphics& g, float w, float h)
{
    auto& processor = panel->processor;
    const auto xover = processor.getMsCrossovers();
    // The corrections are read once for all bands, unlike the per-band balance readings in the
    // loop.
    const auto corrections = processor.getMsBandCorrections();
    const bool on = ParameterBindings::readPlain (processor.apvts, "msEnabled") > 0.5f;
    const auto y = [this] (float dB) { return targetDbToY (dB); };

    for (int b = 0; b < bandCount; ++b)
    {
        const auto c = drawBandFrame (g, xover, b, panel->draggedCrossover, hoveredCrossover, w, h);

        const juce::String digit (b);
        const float send = ParameterBindings::readPlain (processor.apvts, "msVerb" + digit);
        const bool sendHot = panel->draggedVerb == b || hoveredVerb == b;
        // -39.95 dB and below counts as off, which covers the bottom of the send range.
        const bool sendOff = send <= -39.95f;
        // The send fills up from the bottom: -40 dB sits at h - 3, and each 34 dB above that rises
        // 0.35 h. So -6 dB sits at h - 3 - 0.35 h.
        const float yv = h - 3.0f - h * ((send + 40.0f) / 34.0f) * 0.35f;
        g.setColour (juce::Colours::white.withAlpha (sendHot ? 0.13f : 0.08f));
        g.fillRect (c.L, yv, c.M, h - yv);
        const auto edge = juce::Colours::white.withAlpha (sendHot ? 0.75f : 0.35f);
        g.setColour (edge);
        if (sendHot)
            g.fillRect (c.L, yv - 1.5f, c.M, 3.0f);
        else
            g.fillRect (c.L, yv - 1.0f, c.M, 2.0f);
        // The label shows whenever the send is on; when it is off, it shows "VERB OFF" only while
        // hot, so idle bands stay unlabelled.
        if (!sendOff || sendHot)
        {
            g.setFont (EmbeddedFonts::sans (8.0f));
            g.drawText ("VERB " + (sendOff ? juce::String ("OFF") : juce::String (send, 1) + " dB"),
                        juce::Rectangle<float> (c.L + c.M - 64.0f, yv - 11.0f, 62.0f, 10.0f),
                        juce::Justification::centredRight);
        }

        const float learned = ParameterBindings::readPlain (processor.apvts, "msLearned" + digit);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        // The grey line marks the learned level, which is the base both correction markers start
        // from.
        g.fillRect (c.L, y (learned) - 1.0f, c.M, 2.0f);

        const float target = ParameterBindings::readPlain (processor.apvts, "msTarget" + digit);
        drawTargetLine (g, c, target, y (target), panel->draggedTarget == b || hoveredTarget == b);

        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.fillRect (c.L + c.M / 4.0f, y (finiteOr (processor.getMsBalance().getSideLevelDb (b), -60.0f)) - 1.5f,
                    c.M / 2.0f, 3.0f);

        // Unlike MULTI's change, the correction is not zeroed when the page is off; only its arrow
        // dims. It also feeds the footer figure.
        const float correction = finiteOr (corrections[(size_t) b], 0.0f);
        if (std::abs (correction) > 0.05f)
        {
            g.setColour (colour (1.0, 0.55, 0.15, on ? 0.9 : 0.4));
            g.drawArrow ({ c.L + c.M / 2.0f, y (learned), c.L + c.M / 2.0f, y (learned + correction) }, 2.0f, 7.0f,
                         7.0f);
        }
        if (on)
        {
            // The applied correction is drawn only while msEnabled is on, as a violet bar at
            // learned + applied that takes the middle 30% of the column.
            const float applied = finiteOr (processor.getMsBalance().getAppliedCorrectionDb (b), 0.0f);
            g.setColour (colour (0.75, 0.55, 1.0, 0.95));
            g.fillRect (c.L + 0.35f * c.M, y (learned + applied) - 2.0f, 0.3f * c.M, 4.0f);
        }

        drawBandFooter (g, c, b, correction, ParameterBindings::readPlain (processor.apvts, "msBypass" + digit) > 0.5f,
                        h);
    }

    g.setFont (EmbeddedFonts::sans (8.0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.drawText ("wider", juce::Rectangle<float> (w - 40.0f, 16.0f, 36.0f, 10.0f), juce::Justification::centredRight);
    g.drawText ("mono", juce::Rectangle<float> (w - 40.0f, h - 40.0f, 36.0f, 10.0f), juce::Justification::centredRight);

    // The kick reading is clamped to 0 to 1 and mapped to an alpha between 0.25 and 1.0, so the
    // dot stays faintly visible at rest.
    const float kick = juce::jlimit (0.0f, 1.0f, finiteOr (processor.getMsBalance().getKickLevel(), 0.0f));
    g.setColour (colour (1.0, 0.3, 0.2, kick * 0.75 + 0.25));
    g.fillEllipse (w - 22.0f, 30.0f, 10.0f, 10.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
    g.drawText ("KICK", juce::Rectangle<float> (w - 60.0f, 30.0f, 34.0f, 10.0f), juce::Justification::centredRight);

    const float limit = ParameterBindings::readPlain (processor.apvts, "msWidthLimit");
    // The limit line is drawn only below 0.5. It is placed with the same y mapping as the targets
    // and dashed as 4 px on, 4 px off across the full width.
    if (limit < 0.5f)
    {
        g.setColour (colour (1.0, 0.35, 0.35, on ? 0.7 : 0.3));
        const float yl = y (limit) - 0.5f;
        for (float x = 0.0f; x < w; x += 8.0f)
            g.fillRect (x, yl, 4.0f, 1.0f);
        const float limitDb = finiteOr (processor.getMsBalance().getWidthLimitDb(), 0.0f);
        // The reading appears only when the limiter is pulling below -0.05 dB; otherwise it shows
        // a dash.
        g.drawText ("LIMIT " + (limitDb < -0.05f ? juce::String (limitDb, 1) + " dB" : juce::String ("-")),
                    juce::Rectangle<float> (w - 90.0f, 44.0f, 78.0f, 10.0f), juce::Justification::centredRight);
    }
}
