/*
 * Fixed text tables for band names, sync divisions and Analog EQ knob labels, each read through
 * pick, which clamps the index into the table. bandFrequencyLabel builds a short frequency text in
 * Hz or "k" form.
 */
#include "params/ParameterNames.h"

#include "params/ValueFormatters.h"

namespace
{
// The array reference lets N come from the table, so the clamp follows its length: index -3 gives
// entry 0, and 20 on the division table gives entry 7.
template <size_t N>
juce::String pick (const char* const (&texts)[N], int index)
{
    return texts[static_cast<size_t> (juce::jlimit (0, static_cast<int> (N) - 1, index))];
}

const char* const bandNames[] = { "LOW", "LO-MID", "MID", "HI-MID", "HIGH" };
const char* const divisionNames[] = { "4 bars", "2 bars", "1 bar", "1/2 T", "1/2", "1/4 D", "1/4", "1/4 T" };
const char* const knobLabels[] = { "40", "80", "125", "250", "500", "1k", "2k", "4k", "6.5k", "8k", "10k", "14k" };
} // namespace

juce::String multibandBandName (int index) { return pick (bandNames, index); }

juce::String sweepDivisionName (int index) { return pick (divisionNames, index); }

juce::StringArray sweepDivisionNames()
{
    juce::StringArray names;
    // The bound 8 matches the number of entries in divisionNames.
    for (int i = 0; i < 8; ++i)
        names.add (sweepDivisionName (i));

    return names;
}

juce::String bandFrequencyLabel (float frequencyHz)
{
    // Below 10 kHz one decimal is kept: 1100 → "1.1k", 14000 → "14k", 759 → "759"; 9960 rounds to
    // "10.0k".
    if (frequencyHz >= 1000.0f)
    {
        const float khz = frequencyHz / 1000.0f;
        return (frequencyHz < 10000.0f ? ValueFormatters::fixed (khz, 1) : ValueFormatters::whole (khz)) + "k";
    }

    return ValueFormatters::whole (frequencyHz);
}

juce::String analogEqKnobLabel (int knob) { return pick (knobLabels, knob); }
