/*
 * Translates between preset JSON and the AIR parameters through one key table, each row pairing a
 * file key with a parameter ID and the way its value is spelled. applyAirPreset turns each key an
 * object holds into a plain value and writes it, airPresetMatchesCurrent compares the same plain
 * values with the tree, and currentAsPreset walks the table the other way to build the object that
 * presetFileText turns into file text. The built-in presets are JSON texts in the same format, and
 * the folder and name helpers fix which files count as own presets and where a name is stored.
 */
#include "panels/air/AirPresets.h"

#include "shared/JsonFiles.h"
#include "ui_kit/ParameterBindings.h"

#include <cmath>
#include <limits>

namespace AirPresets
{
namespace
{
using K = KeyKind;

// Rows must number exactly keyCount, 57 here; their order is both the write order in
// applyAirPreset and the key order of a saved file. Parameters without a row, such as airMonitor,
// airBandSolo or airFrMonGain, are never read from or written to a preset.
const std::array<KeyEntry, keyCount> keyTable{ {
    { "cutFreq", "airCutFreq", K::number },
    { "cutDepth", "airCutDepth", K::number },
    { "cutQ", "airCutQ", K::number },
    { "cascadedNotch", "airCascade", K::switchValue },
    { "adaptiveCutDepth", "airAdaptDepth", K::switchValue },
    { "adaptiveQ", "airAdaptQ", K::switchValue },
    { "fill", "airFill", K::number },
    { "adaptiveBoost", "airBoost", K::number },
    { "safeGap", "airSafeGap", K::number },
    { "airGloss", "airGloss", K::number },
    { "transientBoost", "airTransient", K::number },
    { "stereoWidth", "airWidth", K::number },
    { "fillQ", "airFillQ", K::number },
    { "exciter", "airExciter", K::number },
    { "highRepair", "airHr", K::switchValue },
    { "highRepairPreset", "airHrPreset", K::highRepairWord },
    { "highRepairAmount", "airHrAmount", K::number },
    { "highShelfFreq", "airShelfFreq", K::number },
    { "highShelfDepth", "airShelfDepth", K::number },
    { "shimmerFreq", "airShimFreq", K::number },
    { "shimmerDepth", "airShimDepth", K::number },
    { "highSmoothFreq", "airSmoothFreq", K::number },
    { "deexciter", "airDxOn", K::switchValue },
    { "deexciterAmount", "airDxAmount", K::number },
    { "deexciterBreath", "airDxBreath", K::number },
    { "deexciterDensity", "airDxDensity", K::number },
    { "deexciterCrossover", "airDxXover", K::number },
    { "deexciterMaxCut", "airDxMaxCut", K::number },
    { "deexciterRelease", "airDxRelease", K::number },
    { "deexciterMs", "airDxMs", K::switchValue },
    { "deringer", "airDrOn", K::switchValue },
    { "deringerAmount", "airDrAmount", K::number },
    { "deringerThreshold", "airDrThresh", K::number },
    { "deringerLow", "airDrLow", K::number },
    { "deringerHigh", "airDrHigh", K::number },
    { "deringerStationarity", "airDrStation", K::number },
    { "deringerMaxCut", "airDrMaxCut", K::number },
    { "deringerContour", "airDrContour", K::number },
    { "deringerAir", "airDrAir", K::number },
    { "deringerAirWidth", "airDrAirWidth", K::number },
    { "deringerDenoise", "airDrDenoise", K::number },
    { "deringerCymbal", "airDrCymbal", K::number },
    { "deringerMakeup", "airDrMakeup", K::number },
    { "frameComb", "airFrComb", K::number },
    { "frameBuzz", "airFrBuzz", K::number },
    { "humanize", "airHumanize", K::number },
    { "humanizeMode", "airHumanizeMode", K::humanizeWord },
    { "deringerMetal", "airDrMetal", K::number },
    { "deringerGlue", "airDrGlue", K::number },
    { "deringerNeutral", "airDrNeutral", K::number },
    { "deringerResynth", "airDrResynth", K::number },
    { "deexciterTransient", "airDxTransient", K::number },
    { "deexciterSideHf", "airDxSideHf", K::number },
    { "deexciterExpand", "airDxExpand", K::number },
    { "deringerMs", "airDrMs", K::switchValue },
    { "deringerHd", "airDrHd", K::switchValue },
    { "deringerHq", "airDrHq", K::switchValue },
} };

// The de-ringer settings the four built-ins share, up to the de-ringer's makeup.
#define ORVEL_AIR_DERINGER_BASE                                                                                        \
    R"("deringer": true, "deringerAmount": 45, "deringerThreshold": 5, "deringerLow": 5000, )"                         \
    R"("deringerHigh": 20000, "deringerStationarity": 70, "deringerMaxCut": -6, "deringerContour": 0, )"               \
    R"("deringerAir": 0, "deringerDenoise": 0, "deringerCymbal": 100, )"

// Adjacent string literals, the macro's included, join into one JSON text per preset. Keys a
// built-in leaves out keep their current values when it is applied: the first three set none of
// the ring, fill or high-repair keys, while the fourth zeroes cutDepth and fill and switches
// adaptiveCutDepth and highRepair off. None holds cutFreq, so the makeup rule at the end of
// applyAirPreset never fires for them.
const std::array<BuiltIn, builtInCount> builtIns{ {
    { "Cymbal ringing (B)",
      R"({ "deexciter": false, )" ORVEL_AIR_DERINGER_BASE
      R"("deringerMakeup": 0, "frameComb": 0, "frameBuzz": 0, "humanize": 0, "deringerMetal": 0, )"
      R"("deringerGlue": 0, "deringerNeutral": 0, "deringerResynth": 0, "deexciterTransient": 0, )"
      R"("deexciterSideHf": 0, "deexciterExpand": 0, "deringerMs": false, "deringerHd": true, "deringerHq": false })" },
    { "Anti-metal (B + noise)",
      R"({ "deexciter": false, )" ORVEL_AIR_DERINGER_BASE
      R"("deringerMakeup": 0, "frameComb": 0, "frameBuzz": 0, "humanize": 0, "deringerMetal": 100, )"
      R"("deringerGlue": 100, "deringerNeutral": 0, "deringerResynth": 0, "deexciterTransient": 0, )"
      R"("deexciterSideHf": 0, "deexciterExpand": 0, "deringerMs": false, "deringerHd": true, "deringerHq": false })" },
    { "Top breathing (B + anti-metal + expand)",
      R"({ "deexciter": true, "deexciterAmount": 0, "deexciterCrossover": 5000, "deexciterMs": false, )" ORVEL_AIR_DERINGER_BASE
      R"("deringerMakeup": 0, "frameComb": 0, "frameBuzz": 0, "humanize": 0, "deringerMetal": 100, )"
      R"("deringerGlue": 100, "deringerNeutral": 0, "deringerResynth": 0, "deexciterTransient": 0, )"
      R"("deexciterSideHf": 0, "deexciterExpand": 100, "deringerMs": false, "deringerHd": true, "deringerHq": false })" },
    { "Full Suno repair (frames + top breathing)",
      R"({ "cutDepth": 0, "adaptiveCutDepth": false, "fill": 0, "highRepair": false, )"
      R"("deexciter": true, "deexciterAmount": 0, "deexciterCrossover": 5000, "deexciterMs": false, )" ORVEL_AIR_DERINGER_BASE
      R"("deringerMakeup": 100, "frameComb": 100, "frameBuzz": 100, "humanize": 0, "deringerMetal": 100, )"
      R"("deringerGlue": 100, "deringerNeutral": 0, "deringerResynth": 0, "deexciterTransient": 0, )"
      R"("deexciterSideHf": 100, "deexciterExpand": 100, "deringerMs": false, "deringerHd": true, "deringerHq": false })" },
} };

#undef ORVEL_AIR_DERINGER_BASE

// Index order is the plain value of airHrPreset as read and written here: 0 for safe up to 3 for
// custom.
const char* const highRepairWords[] = { "safe", "strong", "ultrasonic", "custom" };

// False for anything but an object, and for a property that holds a method.
bool holds (const juce::var& object, const char* key)
{
    const auto* dynamic = object.getDynamicObject();
    if (dynamic == nullptr)
        return false;
    const juce::Identifier id (key);
    return dynamic->hasProperty (id) && !dynamic->getProperty (id).isMethod();
}

// A JSON number (or a boolean or a numeric text, as the framework reads them) as a double; NaN for
// what holds no number, so the caller skips it.
double numberOf (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined() || value.isArray() || value.isObject() || value.isBinaryData())
        return std::numeric_limits<double>::quiet_NaN();
    return (double) value;
}

bool isTrue (const juce::var& value)
{
    // A number counts as on when nonzero, so 1 and 0.5 are on and 0 is off.
    if (value.isBool() || value.isInt() || value.isInt64() || value.isDouble())
        return (bool) value;
    return false; // texts, lists and objects read as off
}

// The plain value a preset entry asks for, NaN when there is none.
double presetValue (const KeyEntry& entry, const juce::var& value)
{
    switch (entry.kind)
    {
        case KeyKind::number: return numberOf (value);
        case KeyKind::switchValue: return isTrue (value) ? 1.0 : 0.0;
        case KeyKind::highRepairWord:
        {
            // Matched case-sensitively against strong, ultrasonic and custom for 1 to 3; "safe",
            // an unknown word such as "Strong", or a non-text all give 0.
            const auto word = value.isString() ? value.toString() : juce::String();
            for (int i = 1; i < 4; ++i)
                if (word == highRepairWords[i])
                    return (double) i;
            return 0.0;
        }
        // Only the exact text "fast" gives 1; "slow" and anything else give 0.
        case KeyKind::humanizeWord: return value.isString() && value.toString() == "fast" ? 1.0 : 0.0;
    }
    return 0.0;
}
} // namespace

const std::array<KeyEntry, keyCount>& airPresetKeyTable() { return keyTable; }
const std::array<BuiltIn, builtInCount>& builtInAirPresets() { return builtIns; }

void applyAirPreset (juce::AudioProcessorValueTreeState& tree, const juce::var& preset)
{
    if (preset.getDynamicObject() == nullptr)
        return;

    // A fillMethod of "fft" turns fill to 0 whatever number the file gives, but only when the file
    // holds a fill key at all.
    const bool fillByFft =
        holds (preset, "fillMethod") && preset["fillMethod"].isString() && preset["fillMethod"].toString() == "fft";

    for (const auto& entry : keyTable)
    {
        // Absent keys and parameters the tree lacks are skipped, so a partial preset changes only
        // what it names.
        if (!holds (preset, entry.key) || tree.getParameter (entry.parameterID) == nullptr)
            continue;

        double value = presetValue (entry, preset[entry.key]);
        if (juce::String (entry.key) == "fill" && fillByFft)
            value = 0.0;
        ParameterBindings::writePlain (tree, entry.parameterID, (float) value, ParameterBindings::Gesture::none);
    }

    // A preset with cutFreq but no deringerMakeup also gets airDrMakeup 0, so it does not keep
    // whatever top fill was set before.
    if (holds (preset, "cutFreq") && !holds (preset, "deringerMakeup"))
        ParameterBindings::writePlain (tree, "airDrMakeup", 0.0f, ParameterBindings::Gesture::none);
}

bool airPresetMatchesCurrent (juce::AudioProcessorValueTreeState& tree, const juce::var& preset)
{
    if (preset.getDynamicObject() == nullptr)
        return false;

    for (const auto& entry : keyTable)
    {
        // Only keys the preset holds are compared; every other parameter may differ.
        if (!holds (preset, entry.key))
            continue;
        const double wanted = presetValue (entry, preset[entry.key]);
        const double current = ParameterBindings::readPlain (tree, entry.parameterID);
        // Written as a negated <= so that a NaN on either side fails the match: wanted 5.0 matches
        // current 5.008 but not 5.02.
        if (!(std::abs (wanted - current) <= 0.01))
            return false;
    }
    return true;
}

// For example 0.03125 becomes 312.5, rounds to 313 and returns 0.0313; -0.03125 gives -0.0313.
double roundToFourDecimals (double value) { return std::round (value * 10000.0) / 10000.0; }

juce::var currentAsPreset (juce::AudioProcessorValueTreeState& tree)
{
    auto* object = new juce::DynamicObject();
    // The var holds the object by reference count, so properties set after wrapping it still land
    // in result.
    const juce::var result (object);
    for (const auto& entry : keyTable)
    {
        const double plain = ParameterBindings::readPlain (tree, entry.parameterID);
        juce::var value;
        switch (entry.kind)
        {
            case KeyKind::number: value = roundToFourDecimals (plain); break;
            case KeyKind::switchValue: value = plain > 0.5; break;
            case KeyKind::highRepairWord:
                // Rounded and clamped to a word index: 2.6 gives 3 and "custom", 7 is clamped to
                // 3, and NaN or infinity fall back to 0 and "safe".
                value = highRepairWords[juce::jlimit (0, 3, (int) std::lround (std::isfinite (plain) ? plain : 0.0))];
                break;
            // The same words presetValue reads back, so a saved file applies to the same mode.
            case KeyKind::humanizeWord: value = plain > 0.5 ? "fast" : "slow"; break;
        }
        object->setProperty (entry.key, value);
    }
    return result;
}

juce::String presetFileText (juce::AudioProcessorValueTreeState& tree)
{
    return JsonFiles::toText (currentAsPreset (tree));
}

juce::File getAirPresetFolder() { return JsonFiles::userSubfolder ("AirPresets", true); }

juce::String presetNameFromTyped (const juce::String& typedName)
{
    const auto once = JsonFiles::legalFileName (typedName);
    // An empty first pass returns at once, which tells the caller there is nothing to save.
    if (once.isEmpty())
        return {};
    return JsonFiles::legalFileName (once);
}

juce::StringArray ownPresetNames (const juce::File& folder)
{
    juce::StringArray names;
    // Only the names presetFile finds again: an "x.JSON" would be listed but never load.
    for (const auto& file : JsonFiles::jsonFilesIn (folder))
        if (file.getFileExtension() == ".json")
            names.add (file.getFileNameWithoutExtension());
    // Natural order puts "Preset 2" before "Preset 10".
    names.sortNatural();
    return names;
}

juce::File presetFile (const juce::File& folder, const juce::String& name)
{
    // Appends the exact ".json" that ownPresetNames filters on, so a listed name leads back to its
    // file.
    return JsonFiles::fileInFolder (folder, name + ".json");
}
} // namespace AirPresets
