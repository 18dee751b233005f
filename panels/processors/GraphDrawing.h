#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// Small drawing pieces the graph's pages share: colours, the EQ level axis, labels, dashes, the
// boxed sub-panels of GLUE and CRUSH and the gain-reduction history bars.
namespace GraphDrawing
{
juce::Colour colour (double red, double green, double blue, double alpha);
juce::Colour white (double alpha);

// The RES and MATCH level axis: +-18 dB reach 6 px from the edges (not clamped).
inline float eqDbToY (float dB, float h) { return h / 2.0f - (h / 2.0f - 6.0f) * dB / 18.0f; }

// 50, 100, ... below 1 kHz, then 1k, 2k, ...
juce::String frequencyLabel (int hz);

// A 1 px stroke of the path cut into dashes of length on, length off.
juce::Path dashed (const juce::Path& path, float length);

// A box with its title; nothing for an empty or negative area.
void drawGraphSubPanel (juce::Graphics&, juce::Rectangle<float> area, const juce::String& title);

// Bars hanging from the top of the area, one per history value (dB of reduction, up to range),
// with the target line and text when the target is above 0.
void drawGainReductionHistory (juce::Graphics&, juce::Rectangle<float> area, const std::vector<float>& history,
                               float rangeDb, float targetDb, const juce::String& targetText);
} // namespace GraphDrawing
