#pragma once

#include <juce_core/juce_core.h>

// Band names of the five-band modules (MULTI, M/S): "LOW", "LO-MID", "MID", "HI-MID", "HIGH".
// Out-of-range indices are clamped.
juce::String multibandBandName (int index);

// Sync division texts, index clamped to 0..7: "4 bars", "2 bars", "1 bar", "1/2 T", "1/2",
// "1/4 D", "1/4", "1/4 T".
juce::String sweepDivisionName (int index);

// The eight sync divisions in index order, the choice list of the sweep's Bars parameters.
juce::StringArray sweepDivisionNames();

// Short frequency text used in per-band parameter names: "759", "1.1k", "14k" (no unit).
juce::String bandFrequencyLabel (float frequencyHz);

// Nominal frequency label of Analog EQ knob 0..11 ("40" .. "1k" .. "14k"), index clamped.
juce::String analogEqKnobLabel (int knob);
