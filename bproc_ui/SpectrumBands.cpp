/*
 * Paints the spectrum view's per-band overlay for the current module kind. paintBands walks the
 * bands on a grid of pitch p plus 6 px. For each band it draws the applied marker first and the
 * value bar over it. It then draws the centre line, the compressor sidechain arrows, the hovered
 * band's readout from paintHoveredBand and, last, the Q and sidechain drag feedback. Every value
 * is read from the model while painting; the view's hover and drag fields only choose what is
 * drawn. Several branches compare kind numbers with < and >, so they depend on the order of
 * BprocKind.
 */
#include "bproc_ui/BprocDrawing.h"
#include "bproc_ui/SpectrumView.h"

#include <cmath>
#include <limits>

// The spectrum view's bars, applied-value markers, sidechain arrows, hovered-band readout and
// drag feedback, drawn over the analyzer.
namespace BandProcUi
{
namespace SpectrumDrawing
{
// Draws a bar of the given height upward or downward from centreY, with a 2 px cap at its far end;
// the width of pitch minus 1 leaves a 1 px gap between neighbours. With centreY 100 and height 30,
// an up bar spans 70 to 100 with its cap at 70 to 72; a down bar spans 100 to 130 with its cap at
// 128 to 130.
void drawValueBar (juce::Graphics& g, float x, float centreY, float pitch, float height, bool up, juce::Colour fill,
                   juce::Colour cap)
{
    g.setColour (fill);
    g.fillRect (juce::Rectangle<float> (x, up ? centreY - height : centreY, pitch - 1.0f, height));
    g.setColour (cap);
    g.fillRect (juce::Rectangle<float> (x, up ? centreY - height : centreY + height - 2.0f, pitch - 1.0f, 2.0f));
}

// Horizontal only: runs from x1 to x2 at y, alternating dash and gap lengths.
void drawDashedLine (juce::Graphics& g, float x1, float y, float x2, float thickness, float dash, float gap)
{
    const float pattern[] = { dash, gap };
    g.drawDashedLine (juce::Line<float> (x1, y, x2, y), pattern, 2, thickness);
}

// Cuts the rectangle's outline into a path of 1 px dash pieces and fills that path with the
// current colour.
void drawDashedRect (juce::Graphics& g, juce::Rectangle<float> rect, float dash, float gap)
{
    juce::Path outline, dashed;
    outline.addRectangle (rect);
    const float pattern[] = { dash, gap };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, outline, pattern, 2);
    g.fillPath (dashed);
}

// The tip is at (x, y) and the base lies 7 px behind it, 7 px tall; direction 1 points right and
// -1 points left.
void drawArrowHead (juce::Graphics& g, float x, float y, float direction)
{
    juce::Path head;
    head.addTriangle (x, y, x - 7.0f * direction, y - 3.5f, x - 7.0f * direction, y + 3.5f);
    g.fillPath (head);
}

// No unit is added: 440 gives "440" and 2400 gives "2.4k".
juce::String targetFrequencyText (float hz)
{
    return hz < 1000.0f ? juce::String (juce::roundToInt (hz)) : juce::String (hz / 1000.0f, 1) + "k";
}
} // namespace SpectrumDrawing

namespace
{
using namespace SpectrumDrawing;

struct SignedColours
{
    juce::uint8 r, g, b;
};

// The bar colours of the module kinds drawn as bars, by sign: body up, body down, cap up, cap down.
struct BarColours
{
    SignedColours bodyUp, bodyDown, capUp, capDown;
};

// Rev uses one colour for either sign, Sat uses one colour chosen by exciter, and any kind not
// listed gets the default set.
BarColours barColours (int kind, bool exciter)
{
    switch (kind)
    {
        case (int) BprocKind::Haas: return { { 0, 200, 255 }, { 200, 80, 255 }, { 0, 200, 255 }, { 200, 80, 255 } };
        case (int) BprocKind::Fill: return { { 255, 180, 40 }, { 255, 90, 70 }, { 255, 210, 60 }, { 255, 120, 90 } };
        case (int) BprocKind::Tran: return { { 255, 140, 30 }, { 70, 150, 255 }, { 255, 175, 50 }, { 100, 175, 255 } };
        case (int) BprocKind::Rev: return { { 52, 211, 153 }, { 52, 211, 153 }, { 52, 211, 153 }, { 52, 211, 153 } };
        case (int) BprocKind::Sat:
        {
            const SignedColours c = exciter ? SignedColours{ 255, 70, 70 } : SignedColours{ 255, 170, 60 };
            return { c, c, c, c };
        }
        default: return { { 0, 220, 140 }, { 255, 80, 60 }, { 0, 220, 140 }, { 255, 100, 60 } };
    }
}

juce::Colour colourOf (SignedColours c, float alpha) { return rgba (c.r, c.g, c.b, alpha); }

// Depends on BprocKind order: each kind up to CompSide holds a dB value, which is scaled by
// adjustRangeDb when drawn.
bool isLevelKind (int kind) { return kind <= (int) BprocKind::CompSide; }
} // namespace

void SpectrumView::paintBands (juce::Graphics& g, float w, float, float areaH, float p)
{
    const float half = areaH / 2.0f;
    const float cY = valueAreaTop + half;
    const float step = p + 6.0f;
    const int k = moduleKind();
    const float crossover = BprocUi::Model::read (model->satCrossoverGetter);

    for (int b = 0; b < numBands; ++b)
    {
        const float xb = (float) b * step;
        float v = model->getValue (k, b);
        // Wide is shifted so that 1 becomes 0 and the sign separates widening from narrowing.
        if (k == (int) BprocKind::Wide)
            v -= 1.0f;

        paintAppliedMarker (g, xb, cY, p, areaH, k, b);

        if (k == (int) BprocKind::Wide)
        {
            // Wide tints the whole column instead of drawing a bar, with opacity 0.4 times the
            // offset, capped at 0.5; a width of 1.5 gives 0.2, and values within 0.05 of 1 draw
            // nothing.
            if (std::abs (v) >= 0.05f)
            {
                g.setColour (v > 0.0f ? rgba (60, 140, 255, juce::jmin (0.4f * std::abs (v), 0.5f))
                                      : rgba (255, 160, 40, juce::jmin (0.4f * std::abs (v), 0.5f)));
                g.fillRect (juce::Rectangle<float> (xb, valueAreaTop, p - 1.0f, areaH));
            }
        }
        else
        {
            // A band counts as exciter when its frequency is at or above the saturation crossover;
            // only Sat's colour depends on this.
            const bool exciter = crossover <= model->getValue ((int) BprocKind::BandFrequency, b);
            const auto colours = barColours (k, exciter);
            // Rev and Sat use the raw value as magnitude, so a negative value never passes the
            // threshold and their bars always point up.
            const bool oneSided = k == (int) BprocKind::Rev || k == (int) BprocKind::Sat;
            const float threshold = isLevelKind (k) ? 0.3f : 0.02f;
            const float magnitude = oneSided ? v : std::abs (v);
            if (magnitude >= threshold)
            {
                // A level value equal to adjustRangeDb fills the full half-height; other kinds use
                // the value directly, so 0.5 fills half of it.
                const float height = isLevelKind (k) ? magnitude / adjustRangeDb * half : magnitude * half;
                const bool up = oneSided || v > 0.0f;
                drawValueBar (g, xb, cY, p, height, up, colourOf (up ? colours.bodyUp : colours.bodyDown, 0.45f),
                              colourOf (up ? colours.capUp : colours.capDown, 0.9f));
            }
        }

        // The pump line follows the preview value, and when that is near zero it uses the applied
        // value; a falls back to v when no applied value is available.
        if (k == (int) BprocKind::Haas && model->getHaasPump (b))
        {
            float a = v;
            if (std::abs (v) < 0.02f && !model->getAppliedValue ((int) BprocKind::Haas, b, a))
                a = v;
            if (std::abs (a) >= 0.02f)
            {
                const float d = model->getHaasPumpLevel (b) * juce::jmin (std::abs (a), 1.0f) * half;
                const float y = a > 0.0f ? cY - d : cY + d;
                g.setColour (juce::Colour (0xffffd060));
                g.fillRect (juce::Rectangle<float> (xb, y - 1.0f, p - 1.0f, 2.0f));
            }
        }
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 20));
    g.fillRect (juce::Rectangle<float> (0.0f, cY - 0.5f, w, 1.0f));

    // Sidechain arrows run 72% of the way down the value area.
    const float arrowY = 0.72f * areaH + valueAreaTop;
    if (moduleKey.startsWith ("COMP"))
    {
        for (int i = 0; i < numBands; ++i)
        {
            const float comp = model->getValue ((int) BprocKind::Comp, i);
            // Only bands whose compressor amount is at least 0.5 in either direction get an arrow.
            if (std::abs (comp) < 0.5f)
                continue;
            // The nearest band is found by distance in log(f + 1), so bands are compared by
            // frequency ratio rather than hertz, and 0 Hz stays defined. On a tie the lower band
            // wins because the test is strict.
            const float target = std::log (model->getValue ((int) BprocKind::SidechainTarget, i) + 1.0f);
            int j = 0;
            float nearest = std::numeric_limits<float>::max();
            for (int c = 0; c < numBands; ++c)
            {
                const float distance =
                    std::abs (std::log (model->getValue ((int) BprocKind::BandFrequency, c) + 1.0f) - target);
                if (distance < nearest)
                {
                    nearest = distance;
                    j = c;
                }
            }
            // A band whose target falls on itself draws no arrow.
            if (j == i)
                continue;
            const float xci = (float) i * step + p / 2.0f, xcj = (float) j * step + p / 2.0f;
            // The arrow's colour follows the sign of the compressor amount, and a fainter dashed
            // box outlines the target column.
            const juce::Colour colour (comp <= 0.0f ? 0xd900d278 : 0xd9ff643c);
            g.setColour (colour);
            drawDashedLine (g, xci, arrowY, xcj, 1.5f, 3.0f, 3.0f);
            drawArrowHead (g, xcj, arrowY, xci <= xcj ? 1.0f : -1.0f);
            g.setColour (colour.withAlpha ((juce::uint8) 0x66));
            drawDashedRect (g, { (float) j * step + 0.5f, valueAreaTop + 0.5f, p - 2.0f, areaH - 1.0f }, 2.0f, 3.0f);
        }
    }

    // Drawn after the bars and arrows so the readout stays on top.
    if (hoveredBand >= 0)
        paintHoveredBand (g, w, (float) getHeight(), areaH, p);

    if (qDragActive && qDragBand >= 0)
    {
        const float q = model->getValue ((int) BprocKind::Q, qDragBand);
        const float xc = (float) qDragBand * step + p / 2.0f;
        // The glow width is 6p / Q, kept between p and w, and is w when Q is not positive; with p
        // 20 and Q 2 it is 60 px wide, centred on the band.
        const float gw = juce::jmax (juce::jmin (q > 0.0f ? 6.0f * p / q : w, w), p);
        const juce::Colour amber (255, 190, 0);
        // The glow is transparent at both edges and brightest at its centre.
        juce::ColourGradient glow (amber.withAlpha (0.0f), xc - gw / 2.0f, 0.0f, amber.withAlpha (0.0f), xc + gw / 2.0f,
                                   0.0f, false);
        glow.addColour (0.35, amber.withAlpha ((juce::uint8) 20));
        glow.addColour (0.5, amber.withAlpha (0.22f));
        glow.addColour (0.65, amber.withAlpha ((juce::uint8) 20));
        g.setGradientFill (glow);
        g.fillRect (juce::Rectangle<float> (xc - gw / 2.0f, valueAreaTop, gw, areaH));
        g.setColour (rgba (255, 190, 0, 0.95f));
        g.setFont (makeFont ("Segoe UI", 13.0f, juce::Font::bold, 0.0f));
        g.drawText ("Q " + juce::String (q, 1), juce::Rectangle<float> (xc - 60.0f, cY - 10.0f, 120.0f, 20.0f),
                    juce::Justification::centred, false);
    }

    if (moduleKey.startsWith ("COMP") && scDragActive && scDragBand >= 0)
    {
        const float x1 = (float) scDragBand * step + p / 2.0f;
        // A negative scDragX, meaning the drag has no position yet, collapses the arrow onto the
        // source band.
        const float x2 = scDragX < 0.0f ? x1 : scDragX;
        g.setColour (juce::Colours::white.withAlpha (0.7f));
        drawDashedLine (g, x1, arrowY, x2, 1.5f, 4.0f, 4.0f);
        drawArrowHead (g, x2, arrowY, x1 <= x2 ? 1.0f : -1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.85f));
        g.setFont (makeFont ("Segoe UI", 8.0f, juce::Font::bold, 0.0f));
        // The label gives the frequency of the band under the arrow's tip.
        g.drawText (utf8 ("\xe2\x86\x92 ")
                        + targetFrequencyText (model->getValue ((int) BprocKind::BandFrequency, bandAt (x2))),
                    juce::Rectangle<float> (x1 - 40.0f, areaH + 3.0f, 80.0f, 11.0f), juce::Justification::centredBottom,
                    false);
    }
}

void SpectrumView::paintHoveredBand (juce::Graphics& g, float, float h, float areaH, float p)
{
    const int hb = hoveredBand;
    const int k = moduleKind();
    const float half = areaH / 2.0f;
    const float cY = valueAreaTop + half;
    const float xb = columnX (hb);
    const float xc = xb + p / 2.0f;

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x40));
    g.drawRect (juce::Rectangle<float> (xb, valueAreaTop, p - 1.0f, areaH), 1.0f);

    const float v = model->getValue (k, hb);
    const float stored = model->getParameterValue (k, hb);
    const float frequency = model->getValue ((int) BprocKind::BandFrequency, hb);
    const float crossover = BprocUi::Model::read (model->satCrossoverGetter);

    // line1 holds the current value, line2 the stored value (only when a preview makes the two
    // differ), and line3 a mode word, the delays, the reverb time or the sidechain target.
    juce::String line1, line2, line3;
    if (isLevelKind (k))
    {
        line1 = formatSigned (v, "dB");
        // A 0.05 dB tolerance stops tiny float differences from adding a second line.
        if (std::abs (v - stored) > 0.05f)
            line2 = formatSigned (stored, "dB");
        // Kinds from Comp onward also show their sidechain target frequency.
        if (k >= (int) BprocKind::Comp)
            line3 =
                utf8 ("\xe2\x86\x92 ") + targetFrequencyText (model->getValue ((int) BprocKind::SidechainTarget, hb));
    }
    else if (k == (int) BprocKind::Wide)
    {
        line1 = juce::String (v, 2) + "x";
        if (std::abs (v - stored) > 0.01f)
            line2 = juce::String (stored, 2) + "x";
    }
    else
    {
        // Kinds from Rev onward are one-sided: they get a mode line only for positive values,
        // while earlier kinds get one for either sign.
        const bool signedKind = k >= (int) BprocKind::Rev;
        line1 = percentOrOff (v, !signedKind);
        if (std::abs (v - stored) > 0.01f)
            line2 = percentOrOff (stored, !signedKind);
        const bool shown = signedKind ? v >= 0.01f : std::abs (v) >= 0.01f;
        if (shown)
        {
            if (k == (int) BprocKind::Haas)
                line3 = haasDelaysText (hb, v);
            else if (k == (int) BprocKind::Fill)
                line3 = v > 0.0f ? "STEREO" : "MONO";
            else if (k == (int) BprocKind::Tran)
                line3 = v > 0.0f ? juce::String ("+ATK")
                                 : utf8 ("\xe2\x88\x92"
                                         "ATK");
            else if (k == (int) BprocKind::Rev)
                line3 = reverbTimeText();
            else
                line3 = frequency < crossover ? "TUBE" : "EXCITER";
        }
    }

    if (line2.isNotEmpty())
    {
        float m = 0.0f, sign = 0.0f;
        // The ghost bar scales the stored value the way the bars do, except for Wide, whose offset
        // from 1 is divided by 20.
        if (isLevelKind (k))
            m = std::abs (stored) / adjustRangeDb, sign = stored;
        else if (k == (int) BprocKind::Wide)
            m = std::abs (stored - 1.0f) / 20.0f, sign = stored - 1.0f;
        else
            m = std::abs (stored), sign = stored;
        const float height = m * half;
        // Ghost bars 1 px tall or less are skipped.
        if (height > 1.0f)
        {
            const bool positive = sign > 0.0f;
            SignedColours c{};
            // Kinds up to Wide use one sign-based colour pair; later kinds take their body colours
            // from barColours, with the same crossover test as the bars.
            if (k <= (int) BprocKind::Wide)
                c = positive ? SignedColours{ 0, 220, 140 } : SignedColours{ 255, 80, 60 };
            else
            {
                const auto colours = barColours (k, crossover <= frequency);
                c = positive ? colours.bodyUp : colours.bodyDown;
            }
            // Rev and Sat ghost bars always point up, like their value bars.
            const bool up = k == (int) BprocKind::Rev || k == (int) BprocKind::Sat || positive;
            const float top = up ? cY - height : cY;
            g.setColour (colourOf (c, 0.2f));
            g.fillRect (juce::Rectangle<float> (xb, top, p - 1.0f, height));
            const SignedColours outline = k <= (int) BprocKind::Wide && !positive ? SignedColours{ 255, 100, 60 } : c;
            g.setColour (colourOf (outline, 0.7f));
            drawDashedRect (g, { xb + 0.5f, top + 0.5f, p - 2.0f, height - 1.0f }, 2.0f, 2.0f);
        }
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xe6));
    g.setFont (makeFont ("Segoe UI", 8.0f, juce::Font::bold, 0.0f));
    // The text stacks upward from the bottom edge: line1 at h - 13, line3 at h - 21 and line2 at h
    // - 31.
    g.drawText (line1, juce::Rectangle<float> (xc - 40.0f, h - 13.0f, 80.0f, 11.0f), juce::Justification::centredBottom,
                false);

    const auto small = makeFont ("Segoe UI", 7.0f, juce::Font::plain, 0.0f);
    g.setFont (small);
    if (line2.isNotEmpty())
    {
        // Directly above line 3, so both stay readable while a preview differs from the stored value.
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x66));
        g.drawText (line2, juce::Rectangle<float> (xc - 40.0f, h - 31.0f, 80.0f, 10.0f),
                    juce::Justification::centredBottom, false);
    }

    const juce::Rectangle<float> line3Box (xc - 40.0f, h - 21.0f, 80.0f, 10.0f);
    // With no line3, that slot shows the band's Q, at full brightness while this band's Q is being
    // dragged.
    if (line3.isEmpty())
    {
        g.setColour (rgba (255, 190, 0, qDragActive && qDragBand == hb ? 1.0f : 0.65f));
        g.drawText ("Q " + juce::String (model->getValue ((int) BprocKind::Q, hb), 1), line3Box,
                    juce::Justification::centredBottom, false);
    }
    else
    {
        g.setColour (juce::Colour (0xd9ffbe00));
        g.drawText (line3, line3Box, juce::Justification::centredBottom, false);
    }

    // The left and right triangles at the column's edges are drawn only while lockFrequencies is
    // false.
    if (!lockFrequencies)
    {
        g.setColour (juce::Colours::white.withAlpha (0.5f));
        juce::Path arrows;
        arrows.addTriangle (xb + 8.5f, cY - 4.0f, xb + 8.5f, cY + 4.0f, xb + 1.5f, cY);
        const float xr = xb + p - 5.0f;
        arrows.addTriangle (xr - 3.5f, cY - 4.0f, xr - 3.5f, cY + 4.0f, xr + 3.5f, cY);
        g.fillPath (arrows);
    }
}

void SpectrumView::paintAppliedMarker (juce::Graphics& g, float x, float cY, float p, float areaH, int kind, int band)
{
    float a = 0.0f;
    // Nothing is drawn when the model reports no applied value for this kind and band.
    if (!model->getAppliedValue (kind, band, a))
        return;

    const float half = areaH / 2.0f;
    float height = 0.0f;
    bool up = true;
    // Each kind skips values near its neutral point and caps the height at half the area, so a
    // marker never crosses into the other half.
    if (isLevelKind (kind))
    {
        if (std::abs (a) < 0.3f)
            return;
        height = juce::jmin (std::abs (a) / adjustRangeDb * half, half);
        up = a > 0.0f;
    }
    else if (kind == (int) BprocKind::Wide)
    {
        if (std::abs (a - 1.0f) < 0.05f)
            return;
        // Wide uses the offset from 1, capped at 1: an applied 1.5 gives half the half-height.
        height = half * juce::jmin (std::abs (a - 1.0f), 1.0f);
        up = a > 1.0f;
    }
    else if (kind <= (int) BprocKind::Tran)
    {
        if (std::abs (a) < 0.02f)
            return;
        height = juce::jmin (std::abs (a) * half, half);
        up = a > 0.0f;
    }
    else
    {
        if (a < 0.01f)
            return;
        height = juce::jmin (a * half, half);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1c));
    g.fillRect (juce::Rectangle<float> (x, up ? cY - height : cY, p - 1.0f, height));

    // The dotted edge sits at the bar's far end as 2 px dashes every 4 px, with the last one
    // trimmed to stay inside p - 1; with p 10, dashes start at 0, 4 and 8, and the last is 1 px
    // wide.
    const float y = up ? cY - height : cY + height - 1.0f;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    for (float o = 0.0f; o < p - 1.0f; o += 4.0f)
        g.fillRect (juce::Rectangle<float> (x + o, y, juce::jmin (p - 1.0f - o, 2.0f), 1.0f));

    float left = 0.0f, right = 0.0f;
    // For Haas, the applied left and right delays are printed near the top of the column.
    if (kind == (int) BprocKind::Haas && model->getAppliedHaasDelays (band, left, right))
    {
        g.setColour (juce::Colour (0xd9d2beff));
        g.setFont (makeFont ("Segoe UI", 7.0f, juce::Font::plain, 0.0f));
        g.drawText (delayText (left) + "/" + delayText (right), juce::Rectangle<float> (x, 20.0f, p - 1.0f, 9.0f),
                    juce::Justification::centred, false);
    }
}
} // namespace BandProcUi
