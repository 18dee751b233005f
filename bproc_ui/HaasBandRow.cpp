/*
 * Draws and edits the HAAS row, one column per band. Each column has a key that shows the band's
 * left and right delays and toggles the band in the model's activeBandMask, a pump button that
 * flips the band's pump, and a release dial that is dragged vertically on a log scale. pitch and
 * columnX lay the columns out, and hitTest maps a point to a band and part using the same geometry
 * the paint code draws, so the two must change together. A 33 ms timer polls live pump levels into
 * pumpLevels and repaints when one moves. Hover and drag state live in hoveredBand, hoveredPart
 * and dragBand.
 */
#include "bproc_ui/HaasBandRow.h"

#include "bproc_ui/BprocDrawing.h"

#include <cmath>

namespace BandProcUi
{
namespace
{
// The row's accent, used for active keys and for the pump button's fill and outline.
const juce::Colour violet (167, 139, 250);
constexpr float pi = juce::MathConstants<float>::pi;
} // namespace

// The model is kept, not owned; every band value is read and written through it.
HaasBandRow::HaasBandRow (BprocUi::Model* bandModel)
    : model (bandModel)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

HaasBandRow::~HaasBandRow() { stopTimer(); }

// Column width is the row width less both side margins and a 120 px reserve, shared by numBands
// columns. On a narrow row it can go negative, which is why hitTest clamps the key's width at
// zero.
float HaasBandRow::pitch() const noexcept
{
    return ((float) getWidth() - 2.0f * sideMargin - 120.0f) / (float) BprocUi::Model::numBands;
}

// Columns start at sideMargin and step by the pitch plus a 6 px gap.
float HaasBandRow::columnX (int band) const noexcept { return sideMargin + (pitch() + 6.0f) * (float) band; }

// Tests bands left to right and, within a column, the key, then the pump button, then the dial.
// The first match wins, so where the button and the dial overlap on a small pitch the button takes
// the point. Outside every region the result is band -1 and part none.
HaasBandRow::Hit HaasBandRow::hitTest (juce::Point<float> position) const noexcept
{
    const float x = position.x, y = position.y, p = pitch();
    for (int band = 0; band < BprocUi::Model::numBands; ++band)
    {
        const float c = columnX (band);
        if (x >= c && x < c + juce::jmax (p, 0.0f) && y >= 1.0f && y < 26.0f)
            return { band, HaasRowPart::key };
        if (x >= c + 1.0f && x < c + 23.0f && y >= 26.0f && y < 48.0f)
            return { band, HaasRowPart::pumpButton };
        if (x >= c + p - 25.0f && x < c + p && y >= 25.0f && y < 48.0f)
            return { band, HaasRowPart::releaseDial };
    }
    return {};
}

float HaasBandRow::releaseToPosition (float ms) const
{
    const float lowest = model->getHaasPumpReleaseMin(), highest = model->getHaasPumpReleaseMax();
    // Bounds that are not positive and increasing would give a NaN or infinite logarithm, so the
    // dial then sits at 0.
    if (!(lowest > 0.0f) || !(highest > lowest))
        return 0.0f;
    // Example: with bounds 10..1000 ms, 100 ms gives log(10)/log(100) = 0.5. Values below the
    // minimum are raised to it and map to 0.
    const float position = std::log (juce::jmax (ms, lowest) / lowest) / std::log (highest / lowest);
    return std::isfinite (position) ? juce::jlimit (0.0f, 1.0f, position) : 0.0f;
}

void HaasBandRow::visibilityChanged()
{
    // Polling only while shown keeps a hidden row from reading live pump levels every 33 ms.
    if (isVisible())
        startTimer (33);
    else
        stopTimer();
}

void HaasBandRow::timerCallback()
{
    bool changed = false;
    for (int band = 0; band < BprocUi::Model::numBands; ++band)
    {
        // A band whose pump is off is stored as level 0.
        const float level = model->getHaasPump (band) ? model->getHaasPumpLevel (band) : 0.0f;
        // A 0.02 dead-band keeps small level changes from repainting the whole row at every tick.
        if (std::abs (level - pumpLevels[(size_t) band]) > 0.02f)
        {
            pumpLevels[(size_t) band] = level;
            changed = true;
        }
    }
    if (changed)
        repaint();
}

void HaasBandRow::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = hitTest (e.position);
    setMouseCursor (hit.part == HaasRowPart::releaseDial ? juce::MouseCursor::UpDownResizeCursor
                    : hit.band < 0                       ? juce::MouseCursor::NormalCursor
                                                         : juce::MouseCursor::PointingHandCursor);
    // Repaints only when the hovered band or part changes, because paint highlights from these two
    // fields and getTooltip reads them.
    if (hit.band != hoveredBand || hit.part != hoveredPart)
    {
        hoveredBand = hit.band;
        hoveredPart = hit.part;
        repaint();
    }
}

void HaasBandRow::mouseExit (const juce::MouseEvent&)
{
    hoveredBand = -1;
    hoveredPart = HaasRowPart::none;
    repaint();
}

void HaasBandRow::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = hitTest (e.position);
    if (hit.part != HaasRowPart::releaseDial)
        return;
    dragBand = hit.band;
    // The drag keeps the dial position at press time, so mouseDrag computes from the total offset
    // since mouseDown instead of adding up steps.
    dragStartPosition = releaseToPosition (model->getHaasPumpRelease (hit.band));
    repaint();
}

void HaasBandRow::mouseDrag (const juce::MouseEvent& e)
{
    if (dragBand < 0)
        return;
    // The offset is rounded to whole pixels, and dragging up (negative dy) raises the position.
    // 150 px covers the full range, or 600 px with Shift. Example: start 0.5, drag up 30 px, new
    // position 0.5 + 30/150 = 0.7.
    const float dy = (float) juce::roundToInt (e.position.y - e.mouseDownPosition.y);
    const float position = dragStartPosition - dy / (e.mods.isShiftDown() ? 600.0f : 150.0f);
    const float lowest = model->getHaasPumpReleaseMin(), highest = model->getHaasPumpReleaseMax();
    if (!(lowest > 0.0f) || !(highest > lowest))
        return;
    // Inverse of releaseToPosition, rounded to whole ms. Example: with 10..1000 ms and position
    // 0.7, 10 × 100^0.7 ≈ 251 ms.
    const float release =
        (float) juce::roundToInt (lowest * std::pow (highest / lowest, juce::jlimit (0.0f, 1.0f, position)));
    // Skips the write when the rounded value has not changed, so moves inside one ms send no
    // repeated parameter writes.
    if (juce::approximatelyEqual (release, model->getHaasPumpRelease (dragBand)))
        return;
    model->setHaasPumpRelease (dragBand, release);
    repaint();
}

void HaasBandRow::mouseUp (const juce::MouseEvent& e)
{
    // Releasing after a dial press only ends the drag; it is never also taken as a click on
    // whatever part lies under the pointer.
    if (dragBand >= 0)
    {
        dragBand = -1;
        repaint();
        return;
    }

    const auto hit = hitTest (e.position);
    if (hit.band < 0)
        return;
    if (hit.part == HaasRowPart::pumpButton)
    {
        model->setHaasPump (hit.band, !model->getHaasPump (hit.band));
        repaint();
    }
    else if (hit.part == HaasRowPart::key)
    {
        // A plain click selects only this band, or clears the mask if the band already was the
        // only one selected. Shift or Ctrl toggles just this bit. Example: mask 0b0101,
        // Shift-click on band 1 gives 0b0111.
        const std::uint32_t bit = 1u << hit.band;
        if (e.mods.isShiftDown() || e.mods.isCtrlDown())
            model->activeBandMask ^= bit;
        else
            model->activeBandMask = model->activeBandMask == bit ? 0u : bit; // no active band means every band
        repaint();
        // Tells the owner about the new selection; the model's delay getters follow the first
        // active band.
        if (onActiveBandsChanged)
            onActiveBandsChanged();
    }
}

void HaasBandRow::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = hitTest (e.position);
    if (hit.part != HaasRowPart::releaseDial)
        return;
    // Double-click puts the release back to the model's default.
    model->setHaasPumpRelease (hit.band, model->getHaasPumpReleaseDefault());
    repaint();
}

juce::String HaasBandRow::getTooltip()
{
    // Built from hoveredBand and hoveredPart as mouseMove last set them.
    const juce::String band = "Band " + juce::String (hoveredBand + 1);
    switch (hoveredPart)
    {
        case HaasRowPart::key:
            return band
                   + ": click = the L / R sliders set only this band (click again = all bands), Ctrl/Shift+click = "
                     "add or remove it";
        case HaasRowPart::pumpButton:
            return band
                   + ": PUMP - every kick lifts this band's HAAS to its set amount, then it falls back to zero "
                     "with R (release)";
        case HaasRowPart::releaseDial:
            return band + ": PUMP release - drag up / down (Shift = fine), double-click = "
                   + juce::String (juce::roundToInt (model->getHaasPumpReleaseDefault())) + " ms";
        case HaasRowPart::none: break;
    }
    return {};
}

void HaasBandRow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0a0f));
    g.setColour (juce::Colours::white.withAlpha (0.05f));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, (float) getWidth(), 1.0f));
    // The mask is read once so every column paints against the same selection.
    const std::uint32_t mask = model->activeBandMask;
    for (int band = 0; band < BprocUi::Model::numBands; ++band)
        paintColumn (g, band, mask);
}

void HaasBandRow::paintColumn (juce::Graphics& g, int band, std::uint32_t mask)
{
    const float p = pitch();
    const float x = columnX (band) + 3.0f;
    const float kw = p - 6.0f;
    // Tests bit band of the mask. With mask 0 no key is highlighted, even though the delay setters
    // then write every band.
    const bool active = (mask >> band & 1u) != 0;
    const bool keyHovered = band == hoveredBand && hoveredPart == HaasRowPart::key;
    const bool pumpHovered = band == hoveredBand && hoveredPart == HaasRowPart::pumpButton;
    const bool dialHot = band == dragBand || (band == hoveredBand && hoveredPart == HaasRowPart::releaseDial);
    const bool pumpOn = model->getHaasPump (band);

    g.setColour (active ? violet.withAlpha (0.22f) : juce::Colours::white.withAlpha (keyHovered ? 0.10f : 0.05f));
    g.fillRoundedRectangle (juce::Rectangle<float> (x, 4.0f, kw, 19.0f), 3.0f);
    g.setColour (active ? violet.withAlpha (0.85f) : juce::Colours::white.withAlpha (keyHovered ? 0.35f : 0.15f));
    g.drawRoundedRectangle (juce::Rectangle<float> (x + 0.5f, 4.5f, juce::jmax (kw - 1.0f, 0.0f), 18.0f), 3.0f, 1.0f);

    g.setFont (makeFont ("Segoe UI", 7.0f, juce::Font::plain, 0.0f));
    // While the dial is hovered or dragged, the key shows the release in ms instead of the delays,
    // so the value being dragged is visible.
    if (dialHot)
    {
        g.setColour (juce::Colour (0xffffd060));
        g.drawText ("R " + juce::String (juce::roundToInt (model->getHaasPumpRelease (band))) + "ms",
                    juce::Rectangle<float> (x, 4.0f, kw, 19.0f), juce::Justification::centred, false);
    }
    else
    {
        g.setColour (juce::Colour (active ? 0xffc4b5fd : keyHovered ? 0xffaaaaaa : 0xff777777));
        // The model gives delays in seconds; multiplying by 1000 turns them back into ms for
        // formatDelayMs.
        g.drawText (formatDelayMs (model->getHaasDelayL (band) * 1000.0f) + "/"
                        + formatDelayMs (model->getHaasDelayR (band) * 1000.0f),
                    juce::Rectangle<float> (x, 4.0f, kw, 19.0f), juce::Justification::centred, false);
    }

    // The fill strength follows the polled pump level, from alpha 0.18 at level 0 up to 0.80 at
    // level 1.
    g.setColour (pumpOn ? violet.withAlpha (0.18f + 0.62f * pumpLevels[(size_t) band])
                        : juce::Colours::white.withAlpha (pumpHovered ? 0.10f : 0.05f));
    g.fillRoundedRectangle (juce::Rectangle<float> (x, 28.0f, 18.0f, 18.0f), 3.0f);
    g.setColour (pumpOn ? violet.withAlpha (0.9f) : juce::Colours::white.withAlpha (pumpHovered ? 0.35f : 0.15f));
    g.drawRoundedRectangle (juce::Rectangle<float> (x + 0.5f, 28.5f, 17.0f, 17.0f), 3.0f, 1.0f);
    g.setColour (pumpOn ? juce::Colours::white : juce::Colour (pumpHovered ? 0xffaaaaaa : 0xff777777));
    g.setFont (makeFont ("Segoe UI", 7.5f, juce::Font::bold, 0.0f));
    g.drawText ("P", juce::Rectangle<float> (x, 28.0f, 18.0f, 18.0f), juce::Justification::centred, false);

    const float dx = columnX (band) + p - 20.5f;
    // Dial brightness: full when the pump is on, 0.7 while hovered or dragged, otherwise 0.45.
    // Every dial colour below is scaled by it.
    const float e = pumpOn ? 1.0f : dialHot ? 0.7f : 0.45f;
    const juce::Point<float> centre (dx + 8.0f, 36.5f);
    g.setColour (juce::Colour (0xff1c1c26).withAlpha (e));
    g.fillEllipse (juce::Rectangle<float> (dx, 28.5f, 16.0f, 16.0f));

    // The arc spans 270 degrees, from -0.75π to +0.75π, in JUCE's angles measured clockwise from
    // 12 o'clock. A position of 0.5 puts theta at 0, straight up.
    const float start = -0.75f * pi;
    const float theta = releaseToPosition (model->getHaasPumpRelease (band)) * 1.5f * pi + start;
    juce::Path track, value;
    track.addCentredArc (centre.x, centre.y, 7.0f, 7.0f, 0.0f, start, -start, true);
    g.setColour (juce::Colours::white.withAlpha (0.12f * e));
    g.strokePath (track, juce::PathStrokeType (1.6f));
    value.addCentredArc (centre.x, centre.y, 7.0f, 7.0f, 0.0f, start, theta, true);
    g.setColour (juce::Colour (0xffffd060).withAlpha (0.85f * e));
    g.strokePath (value, juce::PathStrokeType (1.6f));
    g.setColour (juce::Colours::white.withAlpha (0.8f * e));
    g.drawLine (juce::Line<float> (centre, centre.getPointOnCircumference (5.0f, theta)), 1.3f);

    g.setColour (juce::Colour (pumpOn ? 0xff999999 : 0xff555555));
    g.setFont (makeFont ("Segoe UI", 6.5f, juce::Font::bold, 0.0f));
    // The "R" label fills the space between the pump button and the dial and is right-aligned
    // against the dial.
    g.drawText ("R", juce::Rectangle<float> (x + 18.0f, 28.0f, dx - (x + 18.0f) - 1.5f, 18.0f),
                juce::Justification::centredRight, false);
}
} // namespace BandProcUi
