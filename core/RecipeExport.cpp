/*
 * Builds a JSON recipe from a RecipeContents. The recipe holds the parameter values, the AEQ and
 * vibe preset names, the band frequencies, the resolved per-band arrays and the surprise sweeps,
 * and each sweep can carry the effect of moving its knob by one unit in either direction.
 * knobUnitEffect works out that effect by running applyAeqKnobs with just one knob moved.
 * writeRecipeFile saves the finished document in a recipes subfolder of the documents folder,
 * under a name stamped with the time, and returns the path or an empty string.
 */
#include "core/RecipeExport.h"

#include "shared/JsonFiles.h"

namespace
{
// Works for any iterable of numbers, turning each element into a double. An empty input gives an
// empty JSON array rather than a missing key.
template <typename Values>
juce::var numberArray (const Values& values)
{
    juce::Array<juce::var> list;
    for (const auto v : values)
        list.add ((double) v);
    return list;
}

// Writes the five arrays that applyAeqKnobs fills, under their own field names.
juce::var unitEffectObject (const KnobUnitEffect& e)
{
    return JsonFiles::makeObject ({ { "eqDb", numberArray (e.eqDb) },
                                    { "compTargetDb", numberArray (e.compTargetDb) },
                                    { "haas", numberArray (e.haas) },
                                    { "wideDelta", numberArray (e.wideDelta) },
                                    { "rev", numberArray (e.rev) } });
}

juce::var sweepObject (const RecipeSweep& sweep)
{
    auto result = JsonFiles::makeObject ({ { "aeqBand", sweep.knob },
                                           { "halfPeriodSeconds", sweep.halfPeriodSeconds },
                                           { "amplitude", (double) sweep.amplitude },
                                           { "phaseSeconds", sweep.phaseSeconds } });
    // The plusUnit and minusUnit keys are written only when their effect is present, so a missing
    // effect leaves the key absent rather than null.
    if (sweep.plusUnit.has_value())
        result.getDynamicObject()->setProperty ("plusUnit", unitEffectObject (*sweep.plusUnit));
    if (sweep.minusUnit.has_value())
        result.getDynamicObject()->setProperty ("minusUnit", unitEffectObject (*sweep.minusUnit));
    return result;
}
} // namespace

// An out-of-range knob index returns a default-constructed KnobUnitEffect. Otherwise every knob
// but the chosen one stays at 0, so the outputs show that knob's effect alone. For example, knob 2
// at travel 1 runs applyAeqKnobs with values {0, 0, 1, 0, …}.
KnobUnitEffect knobUnitEffect (const AeqPresetKnobs& steps, int knob, float travel, const AeqKnobValues& shifts,
                               const AeqKnobValues& qAmounts) noexcept
{
    KnobUnitEffect e;
    if (knob < 0 || knob >= aeqKnobCount)
        return e;

    AeqKnobValues values{};
    values[(size_t) knob] = travel;
    applyAeqKnobs (steps, values, { e.eqDb, e.compTargetDb, e.haas, e.wideDelta, e.rev }, &shifts, &qAmounts);
    return e;
}

// Each ranged parameter is stored under its ID in its real range, converted from the normalized
// host value. Parameters that are not RangedAudioParameter are skipped.
juce::var recipeParameterValues (const juce::AudioProcessor& processor)
{
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the object right away, so the properties added below end
    // up in the returned value.
    const juce::var result (object);
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            object->setProperty (ranged->getParameterID(), (double) ranged->convertFrom0to1 (ranged->getValue()));
    return result;
}

juce::var recipeDocument (const RecipeContents& c)
{
    juce::Array<juce::var> sweeps;
    for (const auto& sweep : c.sweeps)
        sweeps.add (sweepObject (sweep));

    const auto resolved = JsonFiles::makeObject ({ { "eqDb", numberArray (c.bands.eqDb) },
                                                   { "compTargetDb", numberArray (c.bands.compTargetDb) },
                                                   { "haas", numberArray (c.bands.haas) },
                                                   { "wideDelta", numberArray (c.bands.wideDelta) },
                                                   { "rev", numberArray (c.bands.rev) },
                                                   { "tran", numberArray (c.bands.tran) },
                                                   { "sat", numberArray (c.bands.sat) },
                                                   { "fill", numberArray (c.bands.fill) },
                                                   { "q", numberArray (c.bandQ) } });

    const auto surprise = JsonFiles::makeObject (
        { { "surpriseModeOn", c.surpriseModeOn }, { "appliesUnderAeqPreset", c.aeqPresetName }, { "sweeps", sweeps } });

    // The export time is written in ISO 8601, including milliseconds.
    auto root =
        JsonFiles::makeObject ({ { "exportedAt", c.exportedAt.toISO8601 (true) }, { "parameters", c.parameters } });
    auto* object = root.getDynamicObject();
    // vibePresetName is written only when present, while aeqPresetName is always written, both
    // here and as appliesUnderAeqPreset inside surprise.
    if (c.vibePresetName.has_value())
        object->setProperty ("vibePresetName", *c.vibePresetName);
    object->setProperty ("aeqPresetName", c.aeqPresetName);
    object->setProperty ("bprocBandFrequenciesHz", numberArray (c.bandFrequenciesHz));
    object->setProperty ("surprise", surprise);
    object->setProperty ("resolvedBands", resolved);
    return root;
}

// The name has one-second resolution, so two exports within the same second get the same file
// name.
juce::String recipeFileName (juce::Time time) { return "recipe_" + time.formatted ("%Y-%m-%d_%H%M%S") + ".json"; }

juce::String writeRecipeFile (const juce::var& document, const juce::File& documentsFolder, juce::Time fileTime)
{
    // An empty documents path returns an empty string before any folder is created.
    if (documentsFolder.getFullPathName().isEmpty())
        return {};

    const auto folder = JsonFiles::fileInFolder (documentsFolder, "OrvelBrask Recipes");
    folder.createDirectory();

    const auto target = JsonFiles::fileInFolder (folder, recipeFileName (fileTime));
    // A failed write also returns an empty string, so callers can tell success only by getting a
    // non-empty path back.
    if (!JsonFiles::replaceUserFile (target, JsonFiles::toText (document)))
        return {};
    return target.getFullPathName();
}
