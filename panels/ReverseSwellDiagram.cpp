/*
 * Computes and paints the REVERSE page's swell picture from one Settings value, so every geometry
 * helper can be called on its own. fromRawValues clamps the parameters into a drawable range.
 * plotArea carves the plot out of the diagram's area, and curvePoint maps a phase from 0 to 2
 * across the plot's width, with shape giving the height. paint composes these in order: background
 * and header, beat lines, axes, the filled and stroked curve, the playhead, then the
 * HIT/PEAK/SILENT labels.
 */
#include "panels/ReverseSwellDiagram.h"

#include "panels/LabelledKnob.h"
#include "ui_kit/EmbeddedFonts.h"

#include <cmath>

namespace ReverseSwellDiagram
{
namespace
{
// 121 points give the phase a step of 2/120 = 1/60, with the peak at i = 60 landing exactly on
// phase 1.
constexpr int curvePoints = 121;
constexpr float peakHeight = 0.9f; // of the plot's height

juce::Colour accent (double alpha) { return PanelControls::colour (0.95, 0.55, 0.15, alpha); }

juce::Point<float> curvePoint (const Settings& s, juce::Rectangle<float> plot, float phase)
{
    // Phase 0 maps to the left edge, 1 to the middle and 2 to the right edge; the peak's level of
    // 1 sits at 90 % of the plot's height above its bottom.
    return { plot.getX() + phase * plot.getWidth() / 2.0f,
             plot.getBottom() - peakHeight * plot.getHeight() * shape (phase, s.curve) };
}
} // namespace

Settings fromRawValues (float bpm, float lengthBeats, float curve, float wetPercent, bool on, bool hitLit, float phase)
{
    Settings s;
    // A tempo of at least 1 keeps headerRight's division finite.
    s.bpm = juce::jmax (bpm, 1.0f);
    // A positive length keeps beatLines' divisor above zero.
    s.lengthBeats = juce::jmax (lengthBeats, 0.01f);
    // The exponent stays positive, so the curve still rises from 0 at the hit instead of
    // flattening to 1.
    s.curve = juce::jmax (curve, 0.05f);
    // A percentage becomes a fraction capped at 2: 150 gives 1.5 and 300 gives 2. The phase is
    // passed on unclamped; playheadDot screens it.
    s.wet = juce::jlimit (0.0f, 2.0f, wetPercent * 0.01f);
    s.on = on;
    s.hitLit = hitLit;
    s.phase = phase;
    return s;
}

juce::String headerRight (const Settings& s)
{
    // The length covers the rise and the fall. At 140 BPM and 0.85 beats: 60 / 140 × 0.85 × 2 ≈
    // 0.73 s.
    const double seconds = 60.0 / s.bpm * s.lengthBeats * 2.0;
    return "WET " + juce::String (juce::roundToInt (s.wet * 100.0f)) + " %   " + juce::String (seconds, 2) + " s";
}

juce::Rectangle<float> plotArea (juce::Rectangle<float> area)
{
    const float header = juce::jmin (area.getHeight(), 14.0f);
    const float width = juce::jmax (area.getWidth() - 16.0f, 0.0f);
    // For a height of 100: the header takes 14, the plot starts 18 down and is 100 − 14 − 8 − 12 =
    // 66 tall, leaving 16 below it for the labels.
    const float height = juce::jmax (juce::jmax (area.getHeight() - header - 8.0f, 0.0f) - 12.0f, 0.0f);
    return { area.getX() + 8.0f, area.getY() + header + 4.0f, width, height };
}

std::vector<int> beatLines (const Settings& s, juce::Rectangle<float> plot)
{
    std::vector<int> xs;
    if (plot.getHeight() <= 0.0f)
        return xs;
    const float beats = 2.0f * s.lengthBeats; // the axis spans two swell lengths
    // 0.85 beats gives an axis of 1.7 beats and one line at width / 1.7; lines stop below the
    // axis's end and are capped at 63.
    for (int i = 1; (float) i < beats && i < 64; ++i)
        xs.push_back ((int) (plot.getX() + (float) i * plot.getWidth() / beats));
    return xs;
}

float shape (float phase, float curve)
{
    // The fall mirrors the rise: with curve 2, phase 0.5 and phase 1.5 both fold to 0.5 and give
    // 0.25. Phases past 2 clamp to 0, and negative phases are floored at 0 by the jmax.
    const float fold = phase <= 1.0f ? phase : juce::jlimit (0.0f, 1.0f, 2.0f - phase);
    return std::pow (juce::jmax (0.0f, fold), curve);
}

std::optional<juce::Point<float>> playheadDot (const Settings& s, juce::Rectangle<float> plot)
{
    // A phase that is not a number draws as a swell that is over.
    if (!s.on || !std::isfinite (s.phase) || s.phase >= 2.0f)
        return std::nullopt;
    return curvePoint (s, plot, s.phase);
}

void paint (juce::Graphics& g, juce::Rectangle<float> area, const Settings& s)
{
    using PanelControls::white;
    g.setColour (PanelControls::colour (0.0, 0.0, 0.0, 0.35));
    g.fillRoundedRectangle (area, 4.0f);
    g.setColour (white (0.1));
    g.drawRoundedRectangle (area, 4.0f, 1.0f);

    const juce::Rectangle<float> header (area.getX() + 6.0f, area.getY(), juce::jmax (area.getWidth() - 12.0f, 0.0f),
                                         juce::jmax (juce::jmin (area.getHeight(), 14.0f), 0.0f));
    g.setFont (EmbeddedFonts::sans (8.5f));
    g.setColour (white (0.45));
    g.drawText ("SWELL AFTER EACH HIT", header, juce::Justification::centredLeft, false);
    g.drawText (headerRight (s), header, juce::Justification::centredRight, false);

    const auto plot = plotArea (area);
    const float left = plot.getX(), top = plot.getY(), M = plot.getWidth(), L = plot.getHeight();
    const float bottom = plot.getBottom();

    g.setColour (white (0.07));
    for (int x : beatLines (s, plot))
        g.fillRect ((float) x, top, 1.0f, L);

    g.setColour (white (0.18));
    // Truncating to whole pixels keeps the one-pixel baseline and peak line sharp.
    if (M > 0.0f)
        g.fillRect (left, (float) (int) bottom, M, 1.0f);
    if (L > 0.0f)
        g.fillRect ((float) (int) (left + M / 2.0f), top, 1.0f, L);

    juce::Path areaPath, linePath;
    areaPath.startNewSubPath (left, bottom);
    linePath.startNewSubPath (left, bottom);
    for (int i = 0; i < curvePoints; ++i)
    {
        const auto point = curvePoint (s, plot, 2.0f * (float) i / (float) (curvePoints - 1));
        areaPath.lineTo (point);
        linePath.lineTo (point);
    }
    // Closing along the bottom makes the area a shape that can be filled, while the line path
    // stays open for the stroke.
    areaPath.lineTo (left + M, bottom);
    areaPath.closeSubPath();
    if (L > 0.0f) // a gradient needs two distinct ends
    {
        const float centre = left + M / 2.0f;
        g.setGradientFill (
            juce::ColourGradient (accent (s.on ? 0.35 : 0.12), centre, top, accent (0.0), centre, bottom, false));
        g.fillPath (areaPath);
    }
    g.setColour (accent (s.on ? 0.9 : 0.35));
    g.strokePath (linePath, juce::PathStrokeType (1.6f));

    // The dot rides on the curve at the current phase, with a faint vertical line through it
    // across the plot.
    if (const auto dot = playheadDot (s, plot))
    {
        if (L > 0.0f)
        {
            g.setColour (white (0.6));
            g.fillRect ((float) (int) dot->x, top, 1.0f, L);
        }
        g.setColour (juce::Colours::white);
        g.fillEllipse (dot->x - 3.0f, dot->y - 3.0f, 6.0f, 6.0f);
    }

    const juce::Rectangle<float> labels (left, bottom + 1.0f, M, 11.0f);
    g.setFont (EmbeddedFonts::sans (8.0f));
    // HIT lights red while the trigger LED is lit.
    g.setColour (s.hitLit ? PanelControls::colour (1.0, 0.35, 0.25, 1.0) : white (0.4));
    g.drawText ("HIT", labels, juce::Justification::centredLeft, false);
    g.setColour (white (0.4));
    g.drawText ("PEAK", labels, juce::Justification::centred, false);
    g.drawText ("SILENT", labels, juce::Justification::centredRight, false);
}
} // namespace ReverseSwellDiagram
