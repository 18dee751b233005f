/*
 * Shared drawing helpers for the processors page's graphs: colour shortcuts that pass through to
 * PanelControls, a label formatter for grid frequencies, a dash converter for paths, a titled
 * sub-panel box and a bar chart of gain-reduction history. The box and chart routines return
 * without drawing when their area has no width or height, so callers can pass sizes that have
 * shrunk to zero.
 */
#include "panels/processors/GraphDrawing.h"

#include "panels/LabelledKnob.h"
#include "ui_kit/EmbeddedFonts.h"

#include <algorithm>

namespace GraphDrawing
{
juce::Colour colour (double red, double green, double blue, double alpha)
{
    return PanelControls::colour (red, green, blue, alpha);
}

juce::Colour white (double alpha) { return PanelControls::white (alpha); }

// Thousands are divided as integers, so 5000 gives "5k" and 1500 gives "1k"; anything below 1000
// is printed in full, such as "500".
juce::String frequencyLabel (int hz) { return hz < 1000 ? juce::String (hz) : juce::String (hz / 1000) + "k"; }

juce::Path dashed (const juce::Path& path, float length)
{
    juce::Path dashes;
    const float lengths[] = { length, length };
    // The pattern has two entries, dash and gap, both set to length, and the dashes are stroked at
    // width 1 with no transform.
    juce::PathStrokeType (1.0f).createDashedStroke (dashes, path, lengths, 2, juce::AffineTransform(), 1.0f);
    return dashes;
}

void drawGraphSubPanel (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f)
        return;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0D));
    g.fillRect (area);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x26));
    g.drawRect (area, 1.0f);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x73));
    g.setFont (EmbeddedFonts::sans (8.5f, true));
    g.drawText (title, juce::Rectangle<float> (area.getX() + 4.0f, area.getY() + 2.0f, area.getWidth(), 12.0f),
                juce::Justification::centredLeft);
}

// Gain reduction is drawn growing downward from the top inset: d dB sits at d / rangeDb of the
// inner height. A non-positive range returns before any of this, since it would be a divisor.
void drawGainReductionHistory (juce::Graphics& g, juce::Rectangle<float> area, const std::vector<float>& history,
                               float rangeDb, float targetDb, const juce::String& targetText)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || rangeDb <= 0.0f)
        return;
    // The inner area is inset 4 px at the sides and starts 20 px below the top. ih is the height
    // less 24, clamped at 0, so the chart ends 4 px above the box's bottom.
    const float x0 = area.getX() + 4.0f, iw = area.getWidth() - 8.0f, y0 = area.getY() + 20.0f;
    const float ih = std::max (std::max (area.getHeight() - 16.0f, 0.0f) - 8.0f, 0.0f);

    g.setFont (EmbeddedFonts::sans (8.0f));
    // Grid lines fall every 3 dB strictly inside the range, so a 12 dB range gets lines at 3, 6
    // and 9 but none at 12.
    for (int d = 3; (float) d < rangeDb; d += 3)
    {
        const float y = (float) (int) ((float) d / rangeDb * ih + y0);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
        g.fillRect (x0, y, iw, 1.0f);
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4C));
        g.drawText ("-" + juce::String (d), juce::Rectangle<float> (x0 + iw - 22.0f, y - 10.0f, 20.0f, 10.0f),
                    juce::Justification::centredRight);
    }

    if (!history.empty())
    {
        g.setColour (colour (1.0, 0.55, 0.15, 0.8));
        // The history's entries share the width evenly, oldest at the left. Each bar leaves a 1 px
        // gap but stays at least 1 px wide.
        const float bw = iw / (float) history.size();
        for (size_t i = 0; i < history.size(); ++i)
        {
            const float v = history[i];
            // Values up to 0.05 dB draw no bar, and larger ones are clamped to the range, so a bar
            // never runs past the chart's bottom.
            if (v > 0.05f)
                g.fillRect (x0 + (float) i * bw, y0, std::max (bw - 1.0f, 1.0f),
                            juce::jlimit (0.0f, rangeDb, v) / rangeDb * ih);
        }
    }

    if (targetDb > 0.0f)
    {
        // The target line is capped at the range, so a target deeper than the chart sits on its
        // bottom edge.
        const float yT = std::min (rangeDb, targetDb) / rangeDb * ih + y0;
        g.setColour (colour (0.35, 0.9, 0.5, 0.9));
        g.fillRect (x0, yT - 1.0f, iw, 2.0f);
        g.setFont (EmbeddedFonts::sans (9.0f));
        g.drawText (targetText, juce::Rectangle<float> (x0 + 4.0f, yT + 3.0f, 140.0f, 11.0f),
                    juce::Justification::centredLeft);
    }
}
} // namespace GraphDrawing
