/*
 * Turns pointer events over the spectrum view into band edits on the model. Moves and drags go
 * through trackPointer. It maps the pointer's x to a band and its height to a value of the current
 * module kind, previews that value with setValue and reports it through showValueBubble. A left
 * click then commits the hovered band or nudges its frequency from an edge zone. A right-button
 * press starts a sidechain-target or Q drag that mouseUp ends, a double click resets the band, and
 * leaving the view discards the preview. hoveredBand is the shared state, and -1 means no band is
 * previewed.
 */
#include "bproc_ui/BprocDrawing.h"
#include "bproc_ui/SpectrumView.h"

#include <cmath>

// The spectrum view's pointer editing: hovering previews, a click commits, leaving discards, and
// the value bubble that tells the owner what is previewed.
namespace BandProcUi
{
namespace
{
// Width of the strip at each side of a band column where the pointer edits the band's frequency
// instead of its value. trackPointer and mouseUp both use it, so the edge cursors and the edge
// clicks cover the same pixels.
constexpr float edgeZonePx = 10.0f;
const juce::Colour grey (0xff888888);

juce::String decibelText (float value) { return (value >= 0.0f ? "+" : "") + juce::String (value, 1) + " dB"; }
} // namespace

void SpectrumView::mouseMove (const juce::MouseEvent& e) { trackPointer (e.position, e.getPosition()); }

void SpectrumView::mouseDrag (const juce::MouseEvent& e) { trackPointer (e.position, e.getPosition()); }

void SpectrumView::trackPointer (juce::Point<float> position, juce::Point<int> anchor)
{
    if (!hasValueArea())
        return;

    const float x = position.x, y = position.y;
    const int b = bandAt (x);
    // Moving to another band drops the old band's preview first, so at most one band is previewed
    // at a time.
    if (b != hoveredBand && hoveredBand >= 0)
        model->discardBand (hoveredBand);
    hoveredBand = b;

    const float p = pitch();
    const float xb = columnX (b);
    // With pitch 40, band 2 starts at xb 92; x below 102 is its left zone, and x of 122 or more is
    // its right zone. Locked frequencies turn both zones off.
    const bool leftZone = !lockFrequencies && x < xb + edgeZonePx;
    const bool rightZone = !lockFrequencies && x >= xb + p - edgeZonePx;
    setMouseCursor (leftZone    ? leftEdgeCursor
                    : rightZone ? rightEdgeCursor
                                : juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    // In an edge zone the pointer edits no value, so the band's preview is dropped and the owner
    // is told the hover ended.
    if (leftZone || rightZone)
    {
        model->discardBand (b);
        if (onHoverEnd)
            onHoverEnd();
    }
    else
    {
        const int k = moduleKind();
        const float half = valueAreaHeight() / 2.0f;
        // t runs from -1 at the top of the value area, through 0 on the centre line, to +1 at the
        // bottom. With adjustRangeDb 6, a pointer halfway from the centre to the top (t = -0.5)
        // gives +3 dB.
        const float t = (y - centreLineY()) / half;
        float v = 0.0f;
        // These comparisons rely on BprocKind's order. Kinds up to CompSide are dB gains, Wide is
        // a factor of 0 to 2 with 1 on the centre line, the kinds after it up to Tran are signed
        // amounts, and the rest are non-negative.
        if (k <= (int) BprocKind::CompSide)
            v = juce::jlimit (-adjustRangeDb, adjustRangeDb, -t * adjustRangeDb);
        else if (k == (int) BprocKind::Wide)
            v = juce::jlimit (0.0f, 2.0f, 1.0f - t);
        else if (k <= (int) BprocKind::Tran)
            v = juce::jlimit (-1.0f, 1.0f, -t);
        else
            v = juce::jmax (-t, 0.0f); // the model bounds it to the parameter's range
        // This is the preview that a left click commits; a band change, an edge zone or mouseExit
        // discards it.
        model->setValue (k, b, v);
        showValueBubble (b, k, anchor);
    }

    // Drags started in mouseDown follow the pointer here, since mouseDrag also calls this method.
    // A Q drag keeps editing the band it started on, whatever band is under the pointer now.
    if (scDragActive)
        scDragX = x;
    if (qDragActive && qDragBand >= 0)
        model->setValue ((int) BprocKind::Q, qDragBand, qFromHeight (y));
    repaint();
}

void SpectrumView::mouseDown (const juce::MouseEvent& e)
{
    // Only the right button starts a drag; left clicks act on release, in mouseUp.
    if (!e.mods.isRightButtonDown() || !hasValueArea())
        return;

    // Module keys starting with COMP get the sidechain-target drag, and only when the model offers
    // it; every other module gets a Q drag that sets Q at once.
    if (moduleKey.startsWith ("COMP"))
    {
        if (!model->hasFeature (BprocFeature::SidechainTargetDrag))
            return;
        scDragActive = true;
        scDragBand = bandAt (e.position.x);
        scDragX = e.position.x;
    }
    else
    {
        qDragActive = true;
        qDragBand = bandAt (e.position.x);
        model->setValue ((int) BprocKind::Q, qDragBand, qFromHeight (e.position.y));
    }
    repaint();
}

void SpectrumView::mouseUp (const juce::MouseEvent& e)
{
    if (!hasValueArea())
        return;

    const float x = e.position.x;
    // Releasing the right button ends either drag. A sidechain drag sets its start band's target
    // to the frequency of the band under the release point.
    if (e.mods.isRightButtonDown())
    {
        if (scDragActive && scDragBand >= 0)
            model->setValue ((int) BprocKind::SidechainTarget, scDragBand,
                             model->getValue ((int) BprocKind::BandFrequency, bandAt (x)));
        scDragActive = qDragActive = false;
        scDragBand = qDragBand = -1;
        scDragX = -1.0f;
        repaint();
        return;
    }
    if (!e.mods.isLeftButtonDown())
        return;

    const int b = hoveredBand;
    if (b < 0)
    {
        // A click that no move preceded: the analyzer's next look.
        analyzerColour = (analyzerColour + 1) % 6;
        model->analyzerColour = analyzerColour;
        overlayTicks = 55;
        repaint();
        return;
    }

    const auto frequency = (int) BprocKind::BandFrequency;
    // Edge clicks need unlocked frequencies and the BandEdgeEditing feature; otherwise every click
    // commits.
    const bool edges = !lockFrequencies && model->hasFeature (BprocFeature::BandEdgeEditing);
    const float xb = columnX (b);
    if (edges && x < xb + edgeZonePx)
    {
        const float f = model->getValue (frequency, b);
        // Lowers the frequency by 5 %, but not below the geometric mean with the band below (20 Hz
        // for band 0). For f 1000 over a neighbour at 900, max(950, 948.7) = 950.
        const float bound = b == 0 ? 20.0f : std::sqrt (model->getValue (frequency, b - 1) * f);
        model->setValue (frequency, b, juce::jmax (0.95f * f, bound));
        model->discardBand (b);
        if (onBandMoved)
            onBandMoved();
    }
    else if (edges && x >= xb + pitch() - edgeZonePx)
    {
        const float f = model->getValue (frequency, b);
        // The right edge mirrors this: up 5 %, capped at the geometric mean with the band above
        // (20 kHz for the last band). For f 1000 under 1100, min(1050, 1048.8) = 1048.8.
        const float bound = b == numBands - 1 ? 20000.0f : std::sqrt (f * model->getValue (frequency, b + 1));
        model->setValue (frequency, b, juce::jmin (1.05f * f, bound));
        model->discardBand (b);
        if (onBandMoved)
            onBandMoved();
    }
    else
    {
        // A click in the column's middle keeps the value the last move previewed.
        model->commitBand (b);
    }
    repaint();
}

void SpectrumView::mouseDoubleClick (const juce::MouseEvent&)
{
    if (hoveredBand < 0)
        return;
    model->resetBand (hoveredBand, moduleKey.contains ("_"));
    repaint();
}

void SpectrumView::mouseExit (const juce::MouseEvent&)
{
    // Also cancels any right-button drag without setting a sidechain target or further Q.
    if (hoveredBand >= 0)
        model->discardBand (hoveredBand);
    hoveredBand = -1;
    scDragActive = qDragActive = false;
    scDragBand = qDragBand = -1;
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
    if (onHoverEnd)
        onHoverEnd();
    repaint();
}

void SpectrumView::showValueBubble (int band, int kind, juce::Point<int> anchor)
{
    // Formats the band's current value of kind in the same kind ranges trackPointer uses, then
    // hands the text and colour to the owner.
    const float v = model->getValue (kind, band);
    juce::String text;
    juce::Colour colour = grey;

    if (kind <= (int) BprocKind::EqSide)
    {
        text = decibelText (v);
        // Green above +0.1 dB, red below -0.1 dB, grey in between.
        colour = v > 0.1f ? juce::Colour (0xff00d28c) : v < -0.1f ? juce::Colour (0xffff6060) : grey;
    }
    else if (kind <= (int) BprocKind::CompSide)
    {
        text = decibelText (v);
        colour = std::abs (v) < 0.1f ? grey : juce::Colour (0xffff9940);
    }
    else if (kind == (int) BprocKind::Wide)
    {
        text = juce::String (v, 2) + utf8 ("\xc3\x97");
        // Grey while the factor is within 0.05 of unity.
        colour = std::abs (v - 1.0f) < 0.05f ? grey : juce::Colour (0xff4a9eff);
    }
    else if (kind <= (int) BprocKind::Tran)
    {
        // Signed kinds read "off" in grey below 0.01 in magnitude. percentText drops the sign, so
        // the side labels carry it.
        if (std::abs (v) < 0.01f)
            text = "off";
        else if (kind == (int) BprocKind::Haas)
        {
            text = haasDelaysText (band, v) + "  " + percentText (v);
            colour = juce::Colour (v > 0.0f ? 0xff00c8ff : 0xffc850ff);
        }
        else if (kind == (int) BprocKind::Fill)
        {
            text = (v > 0.0f ? "STEREO  " : "MONO  ") + percentText (v);
            colour = juce::Colour (v > 0.0f ? 0xffffb428 : 0xffff7055);
        }
        else
        {
            text = (v > 0.0f ? juce::String ("+ATK  ")
                             : utf8 ("\xe2\x88\x92"
                                     "ATK  "))
                   + percentText (v);
            colour = juce::Colour (v > 0.0f ? 0xffffa030 : 0xff60aaff);
        }
    }
    else if (v < 0.01f)
    {
        text = "off";
    }
    else if (kind == (int) BprocKind::Rev)
    {
        text = percentText (v) + "  " + reverbTimeText();
        colour = juce::Colour (0xff34d399);
    }
    else
    {
        // The saturation label follows the band's frequency against the crossover: below it reads
        // TUBE, at or above it EXCITER.
        const bool tube =
            model->getValue ((int) BprocKind::BandFrequency, band) < BprocUi::Model::read (model->satCrossoverGetter);
        text = (tube ? "TUBE  " : "EXCITER  ") + percentText (v);
        colour = juce::Colour (tube ? 0xffffaa3c : 0xffff4646);
    }

    float a = 0.0f;
    // When the model reports an applied value, its reading is appended after the separator, so the
    // bubble shows both the previewed and the applied value.
    if (model->getAppliedValue (kind, band, a))
    {
        juce::String applied;
        if (kind <= (int) BprocKind::CompSide)
            applied = decibelText (a);
        else if (kind == (int) BprocKind::Wide)
            applied = juce::String (a, 2) + utf8 ("\xc3\x97");
        else if (std::abs (a) < 0.01f)
            applied = "off";
        else if (float left = 0.0f, right = 0.0f;
                 kind == (int) BprocKind::Haas && model->getAppliedHaasDelays (band, left, right))
            applied = "L" + delayText (left) + " R" + delayText (right) + "  " + percentText (a);
        else
            applied = percentText (a);
        text << utf8 ("   \xce\xa3 ") << applied;
    }

    // The view draws no bubble itself; the owner's callback places it at anchor.
    if (onValueBubble)
        onValueBubble (text, colour, anchor);
}
} // namespace BandProcUi
