#pragma once

#include <juce_graphics/juce_graphics.h>

// Geometry and strokes shared by the editor's knob drawings. Angles run clockwise from twelve
// o'clock, as JUCE's rotary sliders give them.
namespace KnobDrawing
{
// The point at an angle and radius from a centre.
inline juce::Point<float> pointAt (juce::Point<float> centre, float angle, float radius)
{
    return { centre.x + radius * std::sin (angle), centre.y - radius * std::cos (angle) };
}

// A circle's bounds; a negative radius gives an empty one.
inline juce::Rectangle<float> circle (juce::Point<float> centre, float radius)
{
    radius = juce::jmax (radius, 0.0f);
    return { centre.x - radius, centre.y - radius, 2.0f * radius, 2.0f * radius };
}

// A centred arc stroked with curved joints and rounded ends.
void strokeArc (juce::Graphics&, juce::Point<float> centre, float radius, float fromAngle, float toAngle, juce::Colour,
                float thickness);

// The dark round body of the small knobs: a radial gradient from an upper-left light to the rim,
// a gloss towards the centre and a 1-px rim.
void drawSmallKnobBody (juce::Graphics&, juce::Point<float> centre, float bodyRadius);
} // namespace KnobDrawing
