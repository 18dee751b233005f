#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A preset row's behaviour over a choice parameter: the read-out (a label with the component ID
// "presetDisplay", whose "counter" property the look-and-feel draws at its right end) and the
// arrows' wrapping step. Message thread only.
namespace PresetChoiceRow
{
// The current choice's name and "index / count"; both empty without a choice parameter. The label
// repaints only when the counter changed (its text repaints itself).
void show (juce::Label& readOut, const juce::AudioParameterChoice* choice);

// The index moved by delta, wrapping at both ends, as the host's value (it hears of a change).
// Nothing without a choice parameter or choices.
void step (juce::AudioParameterChoice* choice, int delta);
} // namespace PresetChoiceRow
