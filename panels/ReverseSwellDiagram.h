#pragma once

#include <juce_graphics/juce_graphics.h>

#include <optional>
#include <vector>

// The REVERSE page's picture of the swell after each hit: two swell lengths wide, the hit at the
// left, the peak in the middle and silence at the right, with beat lines, the swell's shape and a
// playhead that rides on it.
namespace ReverseSwellDiagram
{
struct Settings
{
    float bpm = 140.0f;
    float lengthBeats = 0.85f;
    float curve = 2.0f;
    float wet = 0.2f; // 0..2
    bool on = false;
    bool hitLit = false;
    float phase = 2.0f; // 0 at the hit, 1 at the peak, 2 when over
};

// Settings from the parameters' raw values, each kept inside what the picture can draw.
Settings fromRawValues (float bpm, float lengthBeats, float curve, float wetPercent, bool on, bool hitLit, float phase);

// The header's right part: the wet level and the length of the whole rise and fall.
juce::String headerRight (const Settings&);

// The plot inside the diagram's area, under the header and above the labels.
juce::Rectangle<float> plotArea (juce::Rectangle<float> area);

// The x of each beat line in the plot.
std::vector<int> beatLines (const Settings&, juce::Rectangle<float> plot);

// The swell's level at a phase, 0..1: rising to the peak at 1, falling to nothing at 2.
float shape (float phase, float curve);

// The playhead's dot centre, when there is a playhead.
std::optional<juce::Point<float>> playheadDot (const Settings&, juce::Rectangle<float> plot);

void paint (juce::Graphics&, juce::Rectangle<float> area, const Settings&);
} // namespace ReverseSwellDiagram
