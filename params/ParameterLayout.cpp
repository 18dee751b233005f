/*
 * Assembles the plug-in's complete parameter layout by running every block's add function on one
 * ParameterListBuilder in a fixed sequence. That sequence is the host order, so each parameter's
 * position depends on everything added before it. The three library-filled choices take their
 * entries from the VIBE, Analog EQ and MATCH libraries. The no-argument overload loads those names
 * first. presetChoiceList and matchProfileChoiceList turn the name lists into choice lists, and
 * the layout itself is built from the builder's parameters.
 */
#include "params/ParameterLayout.h"

#include "bproc/AeqPresetLibrary.h"
#include "bproc/VibePresetLibrary.h"
#include "modules/match/MatchProfile.h"
#include "params/LayoutBlocks.h"

using namespace ValueFormatters;

namespace
{
// Holds the three name lists, each in library order.
struct LibraryNames
{
    juce::StringArray vibePresets, aeqPresets, matchProfiles;
};

// Names of the VIBE presets, Analog EQ presets and MATCH profiles for the three
// library-filled choices, read with the loaders the processor uses, so that choice i and the
// processor's entry i are the same preset.
LibraryNames libraryNamesForLayout()
{
    // The loaders run on every call; only each entry's name is kept.
    LibraryNames names;
    for (const auto& preset : loadVibePresets())
        names.vibePresets.add (preset.name);
    for (const auto& preset : loadAeqPresets())
        names.aeqPresets.add (preset.name);
    for (const auto& profile : loadMatchProfiles())
        names.matchProfiles.add (profile.name);
    return names;
}

void addLeadingGlobals (ParameterListBuilder& b, const juce::StringArray& vibePresetNames,
                        const juce::StringArray& aeqPresetNames)
{
    // Stored as 0 … 1 and shown as a whole percentage by unitPercentText, e.g. 0.35 → "35 %".
    b.addFloat ("vibeAmount", "Orvel Brask Amount", 0.0f, 1.0f, 0.0f, 0.0f, unitPercentText);
    // An empty library gives the single "(no presets)" entry, which addChoice registers as a
    // SingleEntryChoice.
    b.addChoice ("presetIndex", "Preset", presetChoiceList (vibePresetNames), 0);
    b.addBool ("bypass", "Bypass", false);
    // Bipolar, -1 … 1, shown as -100 % … 100 %.
    b.addFloat ("bandShiftLow", "Band Shift Low", -1.0f, 1.0f, 0.0f, 0.0f, unitPercentText);
    b.addFloat ("bandShiftHigh", "Band Shift High", -1.0f, 1.0f, 0.0f, 0.0f, unitPercentText);
    b.addFloat ("haasDuckThreshold", "Haas Duck Threshold", -40.0f, 0.0f, 0.0f, -18.0f, db1Text);
    b.addFloat ("haasDuckDepth", "Haas Duck Depth", 0.0f, 1.0f, 0.0f, 0.0f, unitPercentText);
    b.addFloat ("kickThreshDb", "Kick Detector Threshold", -40.0f, -6.0f, 0.0f, -18.0f, dbWholeText);
    b.addFloat ("kickDetectFreqHz", "Kick Detector Freq", 40.0f, 400.0f, 0.0f, 100.0f, hzWholeText);
    b.addFloat ("kickDetectLoCutHz", "Kick Detector Lo-Cut", 20.0f, 200.0f, 0.0f, 20.0f, lowCutHzText);
    b.addBool ("haasBeatRandom", "Haas Beat Random", false);
    b.addBool ("haasKnobRandom", "Haas Knob Random", false);
    b.addBool ("stackedMode", "Stacked Mode", false);
    b.addBool ("autoMode", "Auto", true);
    // The Analog EQ preset choice comes last among the leading globals, after the mode switches.
    b.addChoice ("aeqPresetIndex", "Analog EQ Preset", presetChoiceList (aeqPresetNames), 0);
}

void addOutputGlobals (ParameterListBuilder& b)
{
    b.addFloat ("postTiltDb", "Tilt", -6.0f, 6.0f, 0.0f, 0.0f, db1Text);
    b.addFloat ("postVolumeDb", "Volume", -6.0f, 6.0f, 0.0f, 0.0f, db1Text);
    b.addFloat ("subAmount", "Sub", 0.0f, 100.0f, 0.0f, 0.0f, percentText);
    b.addBool ("autoGainEnabled", "Auto Gain", true);
}
} // namespace

juce::StringArray presetChoiceList (const juce::StringArray& presetNames)
{
    // Never yields an empty list; zero names become one placeholder entry.
    if (presetNames.isEmpty())
        return { "(no presets)" };

    return presetNames;
}

juce::StringArray matchProfileChoiceList (const juce::StringArray& profileNames)
{
    // Profiles {"A", "B"} give {"NOISE", "A", "B", "REFERENCE"}; no profiles give {"NOISE",
    // "REFERENCE"}, so the list always has at least two entries.
    juce::StringArray choices ("NOISE");
    choices.addArray (profileNames);
    choices.add ("REFERENCE");
    return choices;
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& vibePresetNames,
                                                                           const juce::StringArray& aeqPresetNames,
                                                                           const juce::StringArray& matchProfileNames)
{
    ParameterListBuilder builder;
    // This call order fixes the host order: the output globals sit between the Analog EQ block and
    // the punch block.
    addLeadingGlobals (builder, vibePresetNames, aeqPresetNames);
    addAnalogEqParameters (builder);
    addOutputGlobals (builder);
    addPunchParameters (builder);
    addAirParameters (builder);
    addMaximizerSweepDeesserParameters (builder);
    addResonanceMatchParameters (builder, matchProfileChoiceList (matchProfileNames));
    addGlueCrushMultiParameters (builder);
    addTransVerbMsNyParameters (builder);
    addBandProcessorParameters (builder);

    // takeParameters moves the list out, leaving the builder empty; the layout then takes
    // ownership of each parameter.
    auto params = builder.takeParameters();
    return { params.begin(), params.end() };
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    const auto names = libraryNamesForLayout();
    return createParameterLayout (names.vibePresets, names.aeqPresets, names.matchProfiles);
}
