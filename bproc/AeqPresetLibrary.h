#pragma once

#include "bproc/PresetRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// "AeqPresets" in the user's data folder, created when missing; an invalid File when the
// system names no data folder.
juce::File getAeqPresetFolder();

// Factory presets (sorted by file name) followed by the user's "*.json" files of the folder
// (sorted by file name ignoring case). The first form reads the user's own folder.
std::vector<AeqPreset> loadAeqPresets();
std::vector<AeqPreset> loadAeqPresets (const juce::File& userFolder);

// Creates an empty user preset file; an existing name is refused. Returns the message, also
// stored in `message`: empty on success. The first form writes into the user's own folder.
juce::String createAeqPreset (juce::String& message, const juce::String& name);
juce::String createAeqPreset (juce::String& message, const juce::String& name, const juce::File& folder);

// The index of the selected Analog EQ preset when it is a user preset; otherwise -1, with the
// reason in `message`.
int selectedUserAeqPreset (const juce::AudioProcessorValueTreeState& apvts, const std::vector<AeqPreset>& presets,
                           juce::String& message);

// Stores one knob step ("+6" when plus6, else "-6") in a preset file, or removes it when the
// step is a void var; every other key of the file stays. A file whose content is not a JSON
// object is left alone (false), a missing one is created. True when the file was written.
bool writeAeqKnobStep (const juce::String& filePath, int knob, bool plus6, const juce::var& step);

// The band processor's current per-band settings as a knob step object, unscaled, or a void
// var when there is nothing to capture.
juce::var bprocCaptureStep (const juce::AudioProcessorValueTreeState& apvts);

// CAPTURE: stores the band processor's settings as one step of the selected user preset, in
// its file and (under the lock) in memory, then flattens the band processor. DEL: removes the
// step from file and memory. Both return the message, also stored in `message`: empty on
// success. Message thread.
juce::String captureBprocToAeqKnob (juce::AudioProcessorValueTreeState& apvts, std::vector<AeqPreset>& presets,
                                    juce::CriticalSection& aeqPresetsLock, juce::String& message, int knob, bool plus6);
juce::String deleteAeqKnobStep (const juce::AudioProcessorValueTreeState& apvts, std::vector<AeqPreset>& presets,
                                juce::CriticalSection& aeqPresetsLock, juce::String& message, int knob, bool plus6);
