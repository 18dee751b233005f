#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A preset row's read-out over a choice parameter: a label with the component ID "presetDisplay",
// whose "counter" property the look-and-feel draws at its right end. The row's arrows step the
// choice through their binding (ParameterBindings::bindStepper). Message thread only.
namespace PresetChoiceRow
{
// The current choice's name and "index / count"; both empty without a choice parameter. The label
// repaints only when the counter changed (its text repaints itself).
void show (juce::Label& readOut, const juce::AudioParameterChoice* choice);
} // namespace PresetChoiceRow
