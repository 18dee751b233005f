#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's 738 automatable parameters, in host order, with the library-filled choice
// lists taken from the preset and profile libraries.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// The same layout built from given library names (display names in library order).
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (const juce::StringArray& vibePresetNames,
                                                                           const juce::StringArray& aeqPresetNames,
                                                                           const juce::StringArray& matchProfileNames);

// Choice list of `presetIndex` / `aeqPresetIndex`: the names, or "(no presets)" when there are none.
juce::StringArray presetChoiceList (const juce::StringArray& presetNames);

// Choice list of `matchProfile`: "NOISE", the profile names, "REFERENCE"; choice i + 1 is profile i.
juce::StringArray matchProfileChoiceList (const juce::StringArray& profileNames);
