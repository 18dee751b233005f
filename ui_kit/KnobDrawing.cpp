/*
 * Draws the stroked arcs and the shaded round body that the knob look-and-feels share.
 */
#include "ui_kit/KnobDrawing.h"

#include "ui_kit/OrvelPalette.h"

namespace KnobDrawing
{
void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float fromAngle, float toAngle,
                juce::Colour colour, float thickness)
{
    // Clamping lets callers pass a radius less a margin on tiny components without building a
    // negative arc.
    radius = juce::jmax (radius, 0.0f);
    juce::Path arc;
    arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawSmallKnobBody (juce::Graphics& g, juce::Point<float> centre, float bodyRadius)
{
    const auto body = circle (centre, bodyRadius);
    // b is the clamped radius, since circle turns a negative radius into an empty rectangle; both
    // radial gradients are placed in units of it.
    const float b = body.getWidth() * 0.5f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (OrvelPalette::knobCentre), centre.x - 0.3f * b,
                                             centre.y - 0.4f * b, juce::Colour (OrvelPalette::knobRim), centre.x,
                                             centre.y + b, true));
    g.fillEllipse (body);
    // Second pass over the same ellipse: a translucent white centred up and to the left, fading to
    // transparent by the centre, laid over the base gradient as gloss.
    g.setGradientFill (juce::ColourGradient (OrvelPalette::white (0x33), centre.x - 0.35f * b, centre.y - 0.4f * b,
                                             juce::Colour (0x00FFFFFFu), centre.x, centre.y, true));
    g.fillEllipse (body);
    g.setColour (OrvelPalette::black (0x80));
    g.drawEllipse (body, 1.0f);
}
} // namespace KnobDrawing
