#pragma once

#include "bproc/AeqKnobs.h"
#include "bproc/UiBandSnapshot.h"
#include "dsp/BandGrid.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// A recipe: a JSON picture of everything that shapes the sound at one moment (every parameter,
// the selected presets, the band centres, the knob sweeps with what each sweeping knob does, and
// the resolved bands), written as a new file into "OrvelBrask Recipes" in the user's Documents.

// What one Analog EQ knob alone adds to the 21 bands at full travel up or down.
struct KnobUnitEffect
{
    BandMap eqDb{};
    BandMap compTargetDb{};
    BandMap haas{};
    BandMap wideDelta{};
    BandMap rev{};
};

// Knob `knob` of a preset at `travel` (+1 or -1), all other knobs centred, with the current shifts
// and Q amounts of all 12 knobs.
KnobUnitEffect knobUnitEffect (const AeqPresetKnobs& steps, int knob, float travel, const AeqKnobValues& shifts,
                               const AeqKnobValues& qAmounts) noexcept;

struct RecipeSweep
{
    int knob = 0;
    double halfPeriodSeconds = 0.0;
    float amplitude = 0.0f;
    double phaseSeconds = 0.0;
    std::optional<KnobUnitEffect> plusUnit, minusUnit; // only under a selected Analog EQ preset
};

struct RecipeContents
{
    juce::Time exportedAt;
    juce::var parameters; // an object: parameter ID -> real value, in the processor's order
    std::optional<juce::String> vibePresetName;
    juce::String aeqPresetName;
    BandFrequencies bandFrequenciesHz{};
    bool surpriseModeOn = false;
    std::vector<RecipeSweep> sweeps;
    UiBandSnapshot bands{};
    BandMap bandQ{};
};

// Every ranged parameter's real value under its ID, in the processor's parameter order.
juce::var recipeParameterValues (const juce::AudioProcessor& processor);

// The recipe as a JSON object, keys in their fixed order.
juce::var recipeDocument (const RecipeContents& contents);

// "recipe_" + the local time as "%Y-%m-%d_%H%M%S" + ".json".
juce::String recipeFileName (juce::Time time);

// Writes the document as multi-line JSON with CRLF line ends into "OrvelBrask Recipes" (created
// when missing) inside documentsFolder, through a temporary file that replaces the target; a file
// of the same name is replaced. Returns the written file's full path, or an empty text when the
// file could not be written.
juce::String writeRecipeFile (const juce::var& document, const juce::File& documentsFolder, juce::Time fileTime);
