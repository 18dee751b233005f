#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// One step of a tone macro: what the band processor should do, as entries keyed by frequency
// (not by band). Values are per unit of the amount that later applies them.
struct BandSetEqEntry
{
    float freq = 0.0f;
    float gain = 0.0f; // dB
    float q = 0.0f;    // change of the band's Q, added to it
};

struct BandSetHaasEntry
{
    float freq = 0.0f;
    float level = 0.0f;   // sign chooses the side
    float delayL = 10.0f; // ms
    float delayR = 20.0f; // ms
};

// Shared by the six single-value lists: spread (wide), value (comp) or level.
struct BandSetValueEntry
{
    float freq = 0.0f;
    float value = 0.0f;
};

struct BandSet
{
    std::vector<BandSetEqEntry> eq;
    std::vector<BandSetHaasEntry> haas;
    std::vector<BandSetValueEntry> wide;
    std::vector<BandSetValueEntry> comp;
    std::vector<BandSetValueEntry> rev;
    std::vector<BandSetValueEntry> tran;
    std::vector<BandSetValueEntry> sat;
    std::vector<BandSetValueEntry> fill;

    bool isEmpty() const noexcept
    {
        return eq.empty() && haas.empty() && wide.empty() && comp.empty() && rev.empty() && tran.empty() && sat.empty()
               && fill.empty();
    }
};

// The "+6" and "-6" steps of one Analog EQ knob.
struct AeqKnobSteps
{
    BandSet plus6;
    BandSet minus6;
};

constexpr int aeqKnobCount = 12;

// The knobs' frequencies in knob order; a preset file keys each knob by its whole-number form.
constexpr std::array<float, aeqKnobCount> aeqKnobFrequencies{ 40.0f,   80.0f,   125.0f,  250.0f,  500.0f,   1000.0f,
                                                              2000.0f, 4000.0f, 6500.0f, 8000.0f, 10000.0f, 14000.0f };

using AeqPresetKnobs = std::array<AeqKnobSteps, aeqKnobCount>;

// The key of knob k in a preset file: "40", "80", ... "14000".
juce::String aeqKnobKey (int knob);

// A band set from its JSON object form. Tolerant: anything unreadable gives empty lists or
// zero values; entries are kept in order and not validated. Never fails.
BandSet parseBandSet (const juce::var& value);

// The "+6" band set of a VIBE preset document ("bands" / "master" / "steps" / "+6"), or an
// empty one when any level is missing or the text does not parse.
BandSet loadVibePresetBands (const juce::String& documentText);

// The 12 knobs of an Analog EQ preset document; each step missing or unreadable stays empty.
AeqPresetKnobs loadAeqPresetKnobs (const juce::String& documentText);
