// Editing on the processors page's graph: the RES points (drag, double click, wheel) and the
// MULTI and M/S bands (crossovers, targets, bypass dots, M/S reverb sends). Every gesture begun
// here ends on mouse up, or when the graph goes away mid-drag.

#include "panels/processors/ResonancePanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "panels/processors/GraphDrawing.h"
#include "ui_kit/ParameterBindings.h"

#include <cmath>
#include <limits>

namespace
{
// For example, indexed ("resQ", 3) gives "resQ3".
juce::String indexed (const juce::String& name, int index) { return name + juce::String (index); }
} // namespace

//==============================================================================
int ResonancePanel::Graph::pointAt (juce::Point<float> position) const
{
    const float w = (float) getWidth(), h = (float) getHeight();
    int found = -1;
    // Only points within 12 px count; if none is that close, the result is -1.
    float nearest = 12.0f;
    for (int i = 0; i < pointCount; ++i)
    {
        const auto point = panel->getPointInfo (i);
        const float distance =
            position.getDistanceFrom ({ freqToX (point.freq, w), GraphDrawing::eqDbToY (point.gain, h) });
        if (distance < nearest) // strictly: the lower index keeps a tie
        {
            nearest = distance;
            found = i;
        }
    }
    return found;
}

int ResonancePanel::Graph::crossoverAtX (float x) const
{
    const float w = (float) getWidth();
    const auto xover = crossovers();
    // Crossovers are checked in order, and the first one within 6 px wins.
    for (int k = 0; k < 4; ++k)
        if (std::abs (x - freqToX (xover[(size_t) k], w)) < 6.0f)
            return k;
    return -1;
}

int ResonancePanel::Graph::bandAtX (float x) const
{
    const float f = xToFreq (x, (float) getWidth());
    // The band is the number of crossovers below the frequency under x, so a point above two of
    // them is in band 2.
    int band = 0;
    for (const float xover : crossovers())
        band += f > xover ? 1 : 0;
    return band;
}

float ResonancePanel::Graph::targetDbToY (float dB) const
{
    const float h = (float) getHeight();
    // +6 dB maps to y = 16 and -40 dB to 16 + (h - 30), clamped to the graph. For h = 230, -17 dB
    // lands at y = 116.
    return juce::jlimit (0.0f, std::max (h, 0.0f), (6.0f - dB) / 46.0f * (h - 30.0f) + 16.0f);
}

float ResonancePanel::Graph::yToTargetDb (float y) const
{
    const float span = (float) getHeight() - 30.0f;
    // A graph too short for the scale gives NaN, and callers write nothing then.
    if (span <= 0.0f)
        return std::numeric_limits<float>::quiet_NaN();
    // The mapping reaches +6 dB, but a written target is clamped to the range -40 to 0 dB.
    return juce::jlimit (-40.0f, 0.0f, 6.0f - (y - 16.0f) * 46.0f / span);
}

int ResonancePanel::Graph::verbBandAt (juce::Point<float> position) const
{
    if (panel->currentTab != MS)
        return -1;
    const float h = (float) getHeight();
    const int band = bandAtX (position.x);
    const float send = panel->plainValue (indexed ("msVerb", band));
    // A send of -40 dB sits 3 px above the bottom, and each dB raises it by 0.35 h / 34, so -6 dB
    // is 0.35 h higher. A hit must be within 6 px.
    const float y = h - 3.0f - h * ((send + 40.0f) / 34.0f) * 0.35f;
    return std::abs (position.y - y) < 6.0f ? band : -1;
}

//==============================================================================
void ResonancePanel::Graph::mouseMove (const juce::MouseEvent& event)
{
    const auto position = event.position;
    const bool bandPage = onBandPage();
    // Crossovers take priority over the reverb sends, and both over the band targets; a target hit
    // must be within 7 px.
    const int c = bandPage ? crossoverAtX (position.x) : -1;
    const int v = c < 0 ? verbBandAt (position) : -1;
    int t = -1;
    if (bandPage && c < 0 && v < 0)
    {
        const int band = bandAtX (position.x);
        if (std::abs (position.y - targetDbToY (panel->plainValue (indexed (bandPrefix() + "Target", band)))) < 7.0f)
            t = band;
    }

    // A repaint happens only when the hovered item changes.
    if (c != hoveredCrossover || t != hoveredTarget || v != hoveredVerb)
    {
        hoveredCrossover = c;
        hoveredTarget = t;
        hoveredVerb = v;
        repaint();
    }

    setMouseCursor (c >= 0           ? juce::MouseCursor::LeftRightResizeCursor
                    : t < 0 && v < 0 ? juce::MouseCursor::NormalCursor
                                     : juce::MouseCursor::UpDownResizeCursor);
}

void ResonancePanel::Graph::mouseExit (const juce::MouseEvent&)
{
    // Nothing is repainted if nothing was hovered.
    if (hoveredCrossover < 0 && hoveredTarget < 0 && hoveredVerb < 0)
        return;
    hoveredCrossover = hoveredTarget = hoveredVerb = -1;
    repaint();
}

void ResonancePanel::Graph::mouseDown (const juce::MouseEvent& event)
{
    const auto position = event.position;
    const float w = (float) getWidth();

    if (panel->currentTab == RES)
    {
        // A miss leaves draggedPoint at -1, so the following drag does nothing.
        const int i = draggedPoint = pointAt (position);
        if (i < 0)
            return;
        panel->selectPoint (i);
        // Frequency and gain are dragged together, so both gestures open. A point that is off is
        // switched on right away, outside any gesture.
        beginGesture (indexed ("resFreq", i));
        beginGesture (indexed ("resGain", i));
        if (!panel->getPointInfo (i).on)
            ParameterBindings::writePlain (panel->processor.apvts, indexed ("resOn", i), 1.0f,
                                           ParameterBindings::Gesture::none);
        return;
    }
    if (!onBandPage())
        return;

    const auto prefix = bandPrefix();
    const auto xover = crossovers();
    for (int b = 0; b < bandCount; ++b)
    {
        // Each band's bypass dot is a 17 x 17 box starting 5 px right of the band's left edge (20
        // Hz for the first band), between y 12 and 29. The toggle is written inside one gesture
        // that opens and closes at once.
        const float e = freqToX (b == 0 ? 20.0f : xover[(size_t) b - 1], w) + 5.0f;
        if (position.x >= e && position.x < e + 17.0f && position.y >= 12.0f && position.y < 29.0f)
        {
            const auto id = indexed (prefix + "Bypass", b);
            beginGesture (id);
            ParameterBindings::writePlain (panel->processor.apvts, id, panel->plainValue (id) > 0.5f ? 0.0f : 1.0f,
                                           ParameterBindings::Gesture::heldByCaller);
            endGesture (id);
            repaint();
            return;
        }
    }

    // A crossover hit is checked before a reverb send hit.
    if ((panel->draggedCrossover = crossoverAtX (position.x)) >= 0)
        return beginGesture (indexed (prefix + "Xover", panel->draggedCrossover));
    if ((panel->draggedVerb = verbBandAt (position)) >= 0)
        return beginGesture (indexed ("msVerb", panel->draggedVerb));

    // Otherwise the press lands in a band and at once sets that band's target from the height of
    // the press.
    const int b = panel->draggedTarget = bandAtX (position.x);
    const auto id = indexed (prefix + "Target", b);
    beginGesture (id);
    const float target = yToTargetDb (position.y);
    if (std::isfinite (target))
        ParameterBindings::writePlain (panel->processor.apvts, id, target, ParameterBindings::Gesture::heldByCaller);
    repaint();
}

void ResonancePanel::Graph::mouseDrag (const juce::MouseEvent& event)
{
    const auto position = event.position;
    const float w = (float) getWidth(), h = (float) getHeight();

    // The drag states are checked in the same order as mouseDown sets them.
    if (panel->draggedVerb >= 0)
    {
        if (h > 0.0f)
            ParameterBindings::writePlain (
                panel->processor.apvts, indexed ("msVerb", panel->draggedVerb),
                juce::jlimit (-40.0f, -6.0f, (h - 3.0f - position.y) / (h * 0.35f) * 34.0f - 40.0f),
                ParameterBindings::Gesture::heldByCaller);
        repaint();
        return;
    }
    if (onBandPage() && panel->draggedTarget >= 0)
    {
        const float target = yToTargetDb (position.y);
        if (std::isfinite (target))
            ParameterBindings::writePlain (panel->processor.apvts,
                                           indexed (bandPrefix() + "Target", panel->draggedTarget), target,
                                           ParameterBindings::Gesture::heldByCaller);
        repaint();
        return;
    }
    if (onBandPage() && panel->draggedCrossover >= 0)
    {
        const int k = panel->draggedCrossover;
        if (w > 0.0f && k < 4)
        {
            const auto xover = crossovers();
            // Each crossover stays a third of an octave away from its neighbours. The first stays
            // at 30 Hz or above and the last at 16 kHz or below. With neighbours at 200 Hz and 800
            // Hz, the range is about 252 to 635 Hz.
            const float third = std::pow (2.0f, 1.0f / 3.0f);
            const float lower = k == 0 ? 30.0f : third * xover[(size_t) k - 1];
            const float upper = k == 3 ? 16000.0f : xover[(size_t) k + 1] / third;
            const float f = xToFreq (position.x, w);
            ParameterBindings::writePlain (panel->processor.apvts, indexed (bandPrefix() + "Xover", k),
                                           f < lower   ? lower
                                           : f > upper ? upper
                                                       : f,
                                           ParameterBindings::Gesture::heldByCaller);
        }
        repaint();
        return;
    }
    if (draggedPoint >= 0)
    {
        // The page's timer repaints when the point's values change.
        if (w > 0.0f)
            ParameterBindings::writePlain (panel->processor.apvts, indexed ("resFreq", draggedPoint),
                                           20.0f * std::pow (1000.0f, juce::jlimit (0.0f, 1.0f, position.x / w)),
                                           ParameterBindings::Gesture::heldByCaller);
        // The centre line is 0 dB, and ±18 dB lies 6 px from the top and bottom edges. The gain is
        // not clamped here.
        if (h / 2.0f - 6.0f > 0.0f)
            ParameterBindings::writePlain (panel->processor.apvts, indexed ("resGain", draggedPoint),
                                           (h / 2.0f - position.y) / (h / 2.0f - 6.0f) * 18.0f,
                                           ParameterBindings::Gesture::heldByCaller);
    }
}

void ResonancePanel::Graph::mouseUp (const juce::MouseEvent&)
{
    const auto prefix = bandPrefix();
    // Only the first active drag state, in this order, is ended explicitly; endOpenGestures then
    // closes anything else still open.
    if (panel->draggedCrossover >= 0)
    {
        endGesture (indexed (prefix + "Xover", panel->draggedCrossover));
        panel->draggedCrossover = -1;
        repaint();
    }
    else if (panel->draggedVerb >= 0)
    {
        endGesture (indexed ("msVerb", panel->draggedVerb));
        panel->draggedVerb = -1;
        repaint();
    }
    else if (panel->draggedTarget >= 0)
    {
        endGesture (indexed (prefix + "Target", panel->draggedTarget));
        panel->draggedTarget = -1;
        repaint();
    }
    else if (draggedPoint >= 0)
    {
        endGesture (indexed ("resFreq", draggedPoint));
        endGesture (indexed ("resGain", draggedPoint));
        draggedPoint = -1;
    }
    // A page switched mid-drag leaves nothing open either.
    endOpenGestures();
}

void ResonancePanel::Graph::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (panel->currentTab != RES)
        return;
    // The double click's first press already switched an off point on: this switches it back.
    const int i = pointAt (event.position);
    if (i >= 0)
        ParameterBindings::writePlain (panel->processor.apvts, indexed ("resOn", i),
                                       panel->getPointInfo (i).on ? 0.0f : 1.0f, ParameterBindings::Gesture::none);
}

void ResonancePanel::Graph::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (panel->currentTab != RES)
        return;
    const int hit = pointAt (event.position);
    // A wheel turn away from every point adjusts the selected point.
    const int i = hit >= 0 ? hit : panel->selectedPoint;
    panel->selectPoint (i);
    // Each unit of deltaY multiplies Q by 2^1.5, so deltaY = 0.1 raises it by about 11 %. Q is not
    // clamped here.
    ParameterBindings::writePlain (panel->processor.apvts, indexed ("resQ", i),
                                   panel->getPointInfo (i).q * std::pow (2.0f, 1.5f * wheel.deltaY),
                                   ParameterBindings::Gesture::none);
}
