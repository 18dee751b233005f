/*
 * Draws one solo dot per band on the spectrum's column grid and flips bits of the model's solo
 * mask on click. pitch and dotCentre place the dots, dotAt hit-tests them, and the mouse handlers
 * keep hoveredBand, which paint and getTooltip read. The mask is read from the model on each paint
 * and click, so the row keeps no solo state of its own.
 */
#include "bproc_ui/SoloRow.h"

#include "bproc_ui/BprocDrawing.h"

namespace BandProcUi
{
SoloRow::SoloRow (BprocUi::Model* bandModel)
    : model (bandModel)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

SoloRow::~SoloRow() = default;

float SoloRow::pitch() const noexcept
{
    // The width left after both side margins and a fixed 120 px, shared equally among the bands.
    return ((float) getWidth() - 2.0f * sideMargin - 120.0f) / (float) BprocUi::Model::numBands;
}

juce::Point<float> SoloRow::dotCentre (int band) const noexcept
{
    const float p = pitch();
    // Columns step by pitch plus 6 px and each dot sits mid-column: with a pitch of 20, band 0 is
    // at x 28 and band 1 at x 54.
    return { sideMargin + (p + 6.0f) * (float) band + p / 2.0f, (float) getHeight() / 2.0f };
}

int SoloRow::dotAt (juce::Point<float> position) const noexcept
{
    for (int band = 0; band < BprocUi::Model::numBands; ++band)
        if (dotCentre (band).getDistanceFrom (position) <= 7.5f)
            return band;
    return -1;
}

void SoloRow::mouseMove (const juce::MouseEvent& e)
{
    // A disabled row reports no hover, so it shows the normal cursor and no enlarged dot.
    const int band = isEnabled() ? dotAt (e.position) : -1;
    setMouseCursor (band < 0 ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    if (band != hoveredBand)
    {
        hoveredBand = band;
        repaint();
    }
}

void SoloRow::mouseExit (const juce::MouseEvent&)
{
    hoveredBand = -1;
    repaint();
}

void SoloRow::mouseUp (const juce::MouseEvent& e)
{
    const int band = dotAt (e.position);
    if (!isEnabled() || band < 0)
        return;
    const unsigned mask = BprocUi::Model::read (model->soloMaskGetter);
    // XOR flips only this band's bit, so several bands can be soloed at once and a second click
    // unsolos.
    BprocUi::Model::write (model->soloMaskSetter, mask ^ (1u << band));
    repaint();
}

juce::String SoloRow::getTooltip()
{
    if (hoveredBand < 0)
        return {};
    const float f = model->getValue ((int) BprocKind::BandFrequency, hoveredBand);
    // From 10 kHz whole kilohertz (15300 gives "15k"), from 1 kHz one decimal (2400 gives "2.4k"),
    // below that whole hertz with a unit.
    if (f >= 10000.0f)
        return juce::String (juce::roundToInt (f / 1000.0f)) + "k";
    if (f >= 1000.0f)
        return juce::String (f / 1000.0f, 1) + "k";
    return juce::String (juce::roundToInt (f)) + " Hz";
}

void SoloRow::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xff0a0a0f));
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0d));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, 1.0f));
    g.setColour (juce::Colour (0xff0d0d12));
    g.fillRect (juce::Rectangle<float> (0.0f, h - 1.0f, w, 1.0f));

    g.setColour (juce::Colour (0x4c94a3b8));
    g.setFont (makeFont ("Segoe UI", 7.0f, juce::Font::bold, 2.5f));
    // The label ends 15.5 px from the right edge; jmax keeps the box width from going negative in
    // a very narrow row.
    g.drawText ("SOLO", juce::Rectangle<float> (0.0f, 0.0f, juce::jmax (w - 15.5f, 0.0f), h),
                juce::Justification::centredRight, false);

    const unsigned mask = BprocUi::Model::read (model->soloMaskGetter);
    const bool disabled = !isEnabled();
    // One layer at 30% opacity fades all the dots together.
    if (disabled)
        g.beginTransparencyLayer (0.3f);

    for (int band = 0; band < BprocUi::Model::numBands; ++band)
    {
        const bool soloed = (mask >> band & 1u) != 0;
        const bool hovered = band == hoveredBand;
        // Soloed dots grow by 12% and get a glow; hovered dots that are not soloed grow by 22%.
        const float s = dotDiameter * (soloed ? 1.12f : hovered ? 1.22f : 1.0f);
        const auto centre = dotCentre (band);
        const auto circle = juce::Rectangle<float> (s, s).withCentre (centre);
        if (soloed)
        {
            juce::Path dot;
            dot.addEllipse (circle);
            juce::DropShadow (juce::Colour (0x8c1abc9c), 7, {}).drawForPath (g, dot);
            g.setColour (juce::Colour (0xff1abc9c));
            g.fillEllipse (circle);
        }
        else
        {
            g.setColour (juce::Colour (hovered ? 0xff404055 : 0xff2a2a38));
            g.fillEllipse (circle);
            g.setColour (juce::Colour (0xff3a3a4a));
            // The outline is one pixel smaller so its 1 px stroke stays inside the fill.
            const float inner = juce::jmax (s - 1.0f, 0.0f);
            g.drawEllipse (juce::Rectangle<float> (inner, inner).withCentre (centre), 1.0f);
        }
    }

    if (disabled)
        g.endTransparencyLayer();
}
} // namespace BandProcUi
