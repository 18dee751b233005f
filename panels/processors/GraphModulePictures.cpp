// The TRANS, VERB, NY and GLUE pictures of the processors page's graph: the modules over time
// (the page's 3 s histories) or over level (GLUE's transfer curve).

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/processors/GraphDrawing.h"
#include "panels/processors/VerbReflections.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/ParameterBindings.h"

#include <algorithm>
#include <cmath>

namespace
{
using GraphDrawing::colour;
using GraphDrawing::white;

// Returns 0 for an index past the end of the vector and for a NaN or infinite entry, so a history
// shorter than the page's length or holding a bad sample draws as a zero-level point instead of
// reading out of range.
float historyValue (const std::vector<float>& history, size_t i)
{
    return i < history.size() && std::isfinite (history[i]) ? history[i] : 0.0f;
}
} // namespace

// Three histories share one time axis: the lift is a filled green curve, and each time step can
// add an orange boost bar stacked on the lift and a red limiter bar over the top of that stack.
void ResonancePanel::Graph::drawTransGraph (juce::Graphics& g, float w, float h)
{
    // The level axis runs 0 to 24 dB from the baseline t (22 px above the bottom) up to y = 18.
    // For example, with h = 200, t = 178 and o = 160, so 12 dB sits at y = 98.
    const float t = h - 22.0f, o = t - 18.0f;
    const auto y = [t, o] (float dB) { return t - o * juce::jlimit (0.0f, 24.0f, dB) / 24.0f; };
    const auto& lift = panel->trans.liftHistory;
    const auto& boost = panel->trans.boostHistory;
    const auto& limiter = panel->trans.limitHistory;
    const size_t n = (size_t) historyLength;
    // Places sample i at i/(n-1) of the width, so the first sample lands on the left edge and the
    // last on the right edge.
    const auto x = [w, n] (size_t i) { return (float) i / (float) (n - 1) * w; };

    g.setFont (EmbeddedFonts::sans (8.0f));
    for (const int dB : { 6, 12, 18, 24 })
    {
        const float yd = y ((float) dB);
        g.setColour (white (0.07));
        // Truncating to a whole pixel keeps each 1 px grid line sharp instead of smeared over two
        // rows.
        g.fillRect (0.0f, (float) (int) yd, w, 1.0f);
        g.setColour (white (0.3));
        g.drawText ("+" + juce::String (dB), juce::Rectangle<float> (w - 26.0f, yd - 10.0f, 22.0f, 10.0f),
                    juce::Justification::centredRight);
    }
    g.setColour (white (0.12));
    g.fillRect (0.0f, (float) (int) t, w, 1.0f);

    juce::Path area, line;
    // The fill path starts and ends on the baseline at both edges and is then closed, so the green
    // area reaches down to the 0 dB line under the lift curve.
    area.startNewSubPath (0.0f, t);
    for (size_t i = 0; i < n; ++i)
    {
        const float yi = y (historyValue (lift, i));
        area.lineTo (x (i), yi);
        if (i == 0)
            line.startNewSubPath (x (i), yi);
        else
            line.lineTo (x (i), yi);
    }
    area.lineTo (w, t);
    area.closeSubPath();
    g.setColour (colour (0.35, 0.9, 0.5, 0.25));
    g.fillPath (area);
    g.setColour (colour (0.35, 0.9, 0.5, 0.9));
    g.strokePath (line, juce::PathStrokeType (1.3f));

    // Each sample gets a slot of w/n pixels minus a 1 px gap, and never less than 1 px. For
    // example, w = 600 and n = 150 give 3 px bars.
    const float bw = std::max (w / (float) n - 1.0f, 1.0f);
    for (size_t i = 0; i < n; ++i)
    {
        // Negative lift is treated as 0 so it cannot lower the base of the stack. The boost bar
        // then spans y(l) to y(l + b); for example, lift 6 and boost 4 fill from +6 to +10 dB.
        const float l = std::max (historyValue (lift, i), 0.0f), b = historyValue (boost, i);
        const float stackTop = y (l + std::max (b, 0.0f));
        if (b > 0.05f)
        {
            g.setColour (colour (1.0, 0.55, 0.15, 0.9));
            g.fillRect (x (i) - bw / 2.0f, stackTop, bw, std::max (y (l) - stackTop, 1.0f));
        }
        // The limiter history holds its cut as negative dB, so negating it gives a positive
        // amount. The red bar covers the top z dB of the lift-plus-boost stack and stops at the
        // baseline if z is larger. For example, a stack of 10 with z = 3 is painted red from +10
        // down to +7.
        const float z = -historyValue (limiter, i);
        if (z > 0.05f)
        {
            const float stack = l + std::max (b, 0.0f);
            g.setColour (colour (1.0, 0.25, 0.25, 0.85));
            g.fillRect (x (i) - bw / 2.0f, stackTop, bw, std::max (y (std::max (stack - z, 0.0f)) - stackTop, 1.0f));
        }
    }

    g.setFont (EmbeddedFonts::sans (9.0f));
    g.setColour (white (0.4));
    g.drawText ("COMP UP lift", juce::Rectangle<float> (4.0f, 18.0f, 90.0f, 11.0f), juce::Justification::centredLeft);
    g.setColour (colour (1.0, 0.55, 0.15, 0.7));
    g.drawText ("TRANSIENT boost", juce::Rectangle<float> (4.0f, 30.0f, 90.0f, 11.0f),
                juce::Justification::centredLeft);
}

// Time runs from 0 to 400 ms across the width, and gvSize (a percent) scales every reflection
// time. Left-channel reflections rise from the centre line, right-channel ones hang below it, and
// the decay tail is drawn as a mirrored pair of lines.
void ResonancePanel::Graph::drawVerbGraph (juce::Graphics& g, float w, float h)
{
    const float s = ParameterBindings::readPlain (panel->processor.apvts, "gvSize") * 0.01f;
    const float decay = ParameterBindings::readPlain (panel->processor.apvts, "gvDecay");
    const bool on = ParameterBindings::readPlain (panel->processor.apvts, "gvEnabled") > 0.5f;
    const float cy = h / 2.0f;

    g.setFont (EmbeddedFonts::sans (8.0f));
    for (const int ms : { 50, 100, 200, 300 })
    {
        // Each grid time maps to ms/400 of the width; for example, 100 ms at w = 800 falls at x =
        // 200.
        const float x = juce::jlimit (0.0f, w, (float) ms / 400.0f * w);
        g.setColour (white (0.06));
        g.drawVerticalLine ((int) x, 0.0f, h);
        g.setColour (white (0.3));
        g.drawText (juce::String (ms) + " ms", juce::Rectangle<float> (x + 2.0f, h - 12.0f, 40.0f, 10.0f),
                    juce::Justification::centredLeft);
    }
    g.setColour (white (0.15));
    g.fillRect (0.0f, (float) (int) cy, w, 1.0f);

    g.setColour (white (on ? 0.8 : 0.35));
    // An amplitude of 1 reaches 16 px short of the top or bottom edge.
    const float reach = cy - 16.0f;
    for (const auto& r : VerbReflections::left)
    {
        // The size factor stretches each reflection's time before it is mapped. For example, size
        // 50 % turns an 80 ms reflection into 40 ms, one tenth of the width.
        const float x = juce::jlimit (0.0f, w, s * r.timeMs / 400.0f * w);
        g.drawLine (x, cy, x, cy - r.amplitude * reach, 1.5f);
    }
    for (const auto& r : VerbReflections::right)
    {
        const float x = juce::jlimit (0.0f, w, s * r.timeMs / 400.0f * w);
        g.drawLine (x, cy, x, cy + r.amplitude * reach, 1.5f);
    }

    // The decay tail; a zero decay time falls at once.
    const float t0 = s * 29.7f;
    juce::Path upper, lower;
    // The tail starts at t0 (which grows with size), is mapped to pixels, and is sampled every 2
    // px from there to the right edge.
    const int firstX = (int) juce::jlimit (0.0f, w, t0 / 400.0f * w);
    for (int x = firstX; x <= (int) w; x += 2)
    {
        // This is the time since the tail began, in ms. The envelope falls linearly from 1 to 0
        // over the decay time in seconds; for example, a decay of 0.2 gives 0.5 at t = 100 ms. The
        // clamp keeps the envelope between 0 and 1 before and after that span.
        const float t = (float) x / w * 400.0f - t0;
        const float e = decay > 0.0f ? juce::jlimit (0.0f, 1.0f, 1.0f - t / (decay * 1000.0f)) : 0.0f;
        const float a = e * reach * 0.6f;
        if (x == firstX)
        {
            upper.startNewSubPath ((float) x, cy - a);
            lower.startNewSubPath ((float) x, cy + a);
        }
        else
        {
            upper.lineTo ((float) x, cy - a);
            lower.lineTo ((float) x, cy + a);
        }
    }
    // The tail, like the reflections above, is drawn dimmer while the module is switched off.
    g.setColour (colour (0.35, 0.9, 0.5, on ? 0.9 : 0.4));
    g.strokePath (upper, juce::PathStrokeType (1.5f));
    g.strokePath (lower, juce::PathStrokeType (1.5f));

    g.setColour (white (0.4));
    g.drawText ("L", juce::Rectangle<float> (4.0f, 18.0f, 20.0f, 11.0f), juce::Justification::centredLeft);
    g.drawText ("R", juce::Rectangle<float> (4.0f, h - 30.0f, 20.0f, 11.0f), juce::Justification::centredLeft);
}

// Gain reduction hangs down from the top: 0 dB sits at y = 18 and 24 dB at h - 8, clamped. For
// example, h = 200 puts 12 dB at y = 105.
void ResonancePanel::Graph::drawNyGraph (juce::Graphics& g, float w, float h)
{
    const auto y = [h] (float dB) { return (h - 26.0f) * juce::jlimit (0.0f, 24.0f, dB) / 24.0f + 18.0f; };
    const auto& history = panel->ny.nyGrHistory;

    g.setFont (EmbeddedFonts::sans (8.0f));
    for (const int dB : { 6, 12, 18 })
    {
        const float yd = y ((float) dB);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1A));
        g.fillRect (0.0f, (float) (int) yd, w, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        g.drawText ("-" + juce::String (dB), juce::Rectangle<float> (w - 26.0f, yd - 10.0f, 22.0f, 10.0f),
                    juce::Justification::centredRight);
    }

    // The empty check keeps the slot width below from dividing by zero. Each history entry gets
    // w/size pixels, with a 1 px gap between bars.
    if (!history.empty())
    {
        const float u = w / (float) history.size();
        g.setColour (colour (1.0, 0.55, 0.15, 0.8));
        for (size_t i = 0; i < history.size(); ++i)
        {
            const float v = historyValue (history, i);
            if (v > 0.05f)
                g.fillRect ((float) i * u, 18.0f, std::max (u - 1.0f, 1.0f), y (v) - 18.0f);
        }
    }

    // The target line is drawn even at 0 dB. Because y clamps the value, a target outside 0–24 dB
    // is pinned to the top or bottom of the axis, and its text sits just below the line.
    const float target = ParameterBindings::readPlain (panel->processor.apvts, "nyTargetGr");
    g.setColour (colour (0.35, 0.9, 0.5, 0.9));
    g.fillRect (0.0f, y (target) - 1.0f, w, 2.0f);
    g.setFont (EmbeddedFonts::sans (9.0f));
    g.drawText ("TARGET GR " + juce::String (target, 1) + " dB",
                juce::Rectangle<float> (w - 140.0f, y (target) + 3.0f, 110.0f, 11.0f),
                juce::Justification::centredRight);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
    g.drawText ("copy's gain reduction, last 3 s", juce::Rectangle<float> (4.0f, 18.0f, 200.0f, 11.0f),
                juce::Justification::centredLeft);
}

// A square in/out plot of side a sits at (34, 8) with both axes running from -60 to 0 dB, and the
// GAIN REDUCTION history box fills the width to its right.
void ResonancePanel::Graph::drawGlueGraph (juce::Graphics& g, float w, float h)
{
    const float a = h - 24.0f;
    // X is not clamped, but Y is clamped to the box, so output above 0 dB (for example, after
    // makeup) runs flat along the top edge. -60 dB maps to the bottom at a + 8.
    const auto X = [a] (float dB) { return (dB + 60.0f) / 60.0f * a + 34.0f; };
    const auto Y = [a] (float dB) { return a + 8.0f - juce::jlimit (0.0f, 1.0f, (dB + 60.0f) / 60.0f) * a; };
    const float threshold = ParameterBindings::readPlain (panel->processor.apvts, "glueThreshold");
    // Holding the ratio at 1 or more keeps the slope 1/ratio - 1 between -1 and 0, so the curve
    // never rises above the input line before makeup.
    const float ratio = std::max (ParameterBindings::readPlain (panel->processor.apvts, "glueRatio"), 1.0f);
    const float makeup = ParameterBindings::readPlain (panel->processor.apvts, "glueMakeup");
    const float target = ParameterBindings::readPlain (panel->processor.apvts, "glueTargetGr");
    const bool on = ParameterBindings::readPlain (panel->processor.apvts, "glueEnabled") > 0.5f;

    // A graph too short for the box draws only the history beside it.
    if (a > 0.0f)
    {
        GraphDrawing::drawGraphSubPanel (g, { 34.0f, 8.0f, a, a }, "IN -> OUT");
        g.setFont (EmbeddedFonts::sans (8.0f));
        for (const int dB : { -48, -36, -24, -12 })
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
            g.fillRect ((float) (int) X ((float) dB), 8.0f, 1.0f, a);
            g.fillRect (34.0f, (float) (int) Y ((float) dB), a, 1.0f);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
            g.drawText (juce::String (dB), juce::Rectangle<float> (4.0f, Y ((float) dB) - 5.0f, 26.0f, 10.0f),
                        juce::Justification::centredRight);
        }
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        // This grey diagonal is the unity line from (-60, -60) to (0, 0) that the curve bends away
        // from.
        g.drawLine (34.0f, a + 8.0f, a + 34.0f, 8.0f, 1.0f);
        g.setColour (colour (0.35, 0.9, 0.5, 0.6));
        // Because X is unclamped, a threshold outside -60..0 dB puts this marker outside the box.
        g.fillRect ((float) (int) X (threshold), 8.0f, 1.0f, a);

        juce::Path curve;
        // The curve is built from 121 points, from -60 to 0 dB in 0.5 dB steps.
        for (int k = 0; k <= 120; ++k)
        {
            const float in = -60.0f + 0.5f * (float) k;
            const float d = in - threshold;
            const float slope = 1.0f / ratio - 1.0f;
            // This is a 6 dB soft knee. The quadratic (d+3)²·slope/12 gives 0 at d = -3 and
            // 3·slope at d = 3, matching both straight parts. For example, ratio 4, threshold -20
            // and input -10 give d = 10, slope -0.75, and a change of -7.5 dB.
            const float change = d <= -3.0f ? 0.0f : d < 3.0f ? (d + 3.0f) * (d + 3.0f) * slope / 12.0f : slope * d;
            const float out = in + change + makeup;
            if (k == 0)
                curve.startNewSubPath (X (in), Y (out));
            else
                curve.lineTo (X (in), Y (out));
        }
        g.setColour (colour (1.0, 0.55, 0.15, on ? 0.95 : 0.45));
        g.strokePath (curve, juce::PathStrokeType (2.0f));

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x80));
        g.drawText ("THRESH " + juce::String (threshold, 1) + "   " + juce::String (ratio, 1) + ":1",
                    juce::Rectangle<float> (38.0f, a - 6.0f, std::max (a - 8.0f, 0.0f), 14.0f),
                    juce::Justification::centredRight);
    }

    // The history box starts 16 px right of the plot and leaves an 8 px right margin. When a ≤ 0
    // the area is empty or negative, and the sub-panel draws nothing.
    const juce::Rectangle<float> historyBox (a + 50.0f, 8.0f, w - a - 58.0f, a);
    GraphDrawing::drawGraphSubPanel (g, historyBox, "GAIN REDUCTION - LAST 3 S");
    GraphDrawing::drawGainReductionHistory (g, historyBox, panel->ny.glueGrHistory, 12.0f, target,
                                            "TARGET GR " + juce::String (target, 1) + " dB");
}
