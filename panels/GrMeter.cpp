/*
 * Shows gain reduction as a caption, a filled bar and a value text. setValue folds each update
 * into a held value that jumps up at once and falls by a quarter of the gap per call. It asks for
 * a repaint only when that value has moved more than 0.02 dB from the one last drawn. paint splits
 * the width between caption, bar and text, and fills the bar so that 12 dB fills it.
 */
#include "panels/GrMeter.h"

#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/OrvelPalette.h"

#include <cmath>

namespace
{
constexpr float meterFullScaleDb = 12.0f;
constexpr float redrawStepDb = 0.02f;
// Each falling update closes a quarter of the gap: from 8 dB toward 0 the value reads 6, then 4.5,
// then 3.375.
constexpr float fallPerUpdate = 0.25f;

// Colours, their bytes rounded from the design's float components with ties to even.
constexpr juce::uint32 barColour = 0xE6FF8C26; // 1, 0.55, 0.15, 0.9
constexpr juce::uint8 captionAlpha = 0x99;     // 0.6
constexpr juce::uint8 backgroundAlpha = 0x66;  // 0.4 (black)
constexpr juce::uint8 tickAlpha = 0x26;        // 0.15
constexpr juce::uint8 valueAlpha = 0xBF;       // 0.75
} // namespace

void GrMeter::setValue (float gainReductionDb)
{
    // One bad block must not leave the meter stuck on NaN (which no later value could pull back)
    // or pinned at infinity.
    const float x = std::isfinite (gainReductionDb) ? gainReductionDb : 0.0f;

    if (x > value)
        value = x;
    else
        value += (x - value) * fallPerUpdate;

    // lastDrawn starts at -1, so a first update of 0 is 1 dB away and draws at once.
    if (std::abs (value - lastDrawn) > redrawStepDb)
    {
        lastDrawn = value;
        repaint();
    }
}

juce::String GrMeter::getValueText() const { return "-" + juce::String (value, 1) + " dB"; }

void GrMeter::paint (juce::Graphics& g)
{
    const int width = getWidth(), height = getHeight();
    const int captionWidth = juce::jmin (width, 26);
    const int textWidth = juce::jmin (width - captionWidth, 56);
    // The bar takes what the caption (up to 26 px) and the text (up to 56 px) leave: 118 px at
    // width 200, and 0 at width 60.
    const int barWidth = width - captionWidth - textWidth;

    g.setColour (OrvelPalette::white (captionAlpha));
    g.setFont (EmbeddedFonts::sans (9.0f, true));
    g.drawText (caption, 0, 0, captionWidth, height, juce::Justification::centredLeft, true);

    g.setColour (OrvelPalette::black (backgroundAlpha));
    g.fillRoundedRectangle ((float) captionWidth, 0.0f, (float) barWidth, (float) height, 3.0f);

    const float fill = (float) barWidth * juce::jlimit (0.0f, 1.0f, value / meterFullScaleDb);
    g.setColour (juce::Colour (barColour));
    g.fillRoundedRectangle ((float) captionWidth, 0.0f, juce::jmax (0.0f, fill), (float) height, 3.0f);

    if (height > 0)
    {
        g.setColour (OrvelPalette::white (tickAlpha));
        // Ticks mark 2, 4, 6, 8 and 10 dB; on a 120 px bar they fall 20, 40, 60, 80 and 100 px
        // past the caption.
        for (int i = 2; i <= 10; i += 2)
            g.fillRect ((int) ((float) (i * barWidth) / meterFullScaleDb + (float) captionWidth), 0, 1, height);
    }

    g.setColour (OrvelPalette::white (valueAlpha));
    g.setFont (EmbeddedFonts::sans (10.0f));
    g.drawText (getValueText(), captionWidth + barWidth, 0, textWidth, height, juce::Justification::centredRight, true);
}
