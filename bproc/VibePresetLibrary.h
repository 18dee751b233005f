#pragma once

#include "bproc/PresetRecords.h"
#include "bproc/UiBandSnapshot.h"

#include <array>
#include <vector>

// The resolved band Q of each of the 21 bands in the last processed block.
using BandQValues = std::array<float, numGridBands>;

// "VibePresets" in the user's data folder, created when missing; an invalid File when the
// system names no data folder.
juce::File getVibePresetFolder();

// Factory presets (sorted by file name) followed by the user's "*.json" files of the folder
// (sorted by file name, case-sensitively). The first form reads the user's own folder.
std::vector<VibePreset> loadVibePresets();
std::vector<VibePreset> loadVibePresets (const juce::File& userFolder);

// A factory file name as shown: no ".json", no leading number and its "_", "_" as spaces.
juce::String presetDisplayName (const juce::String& fileName);

// True for an Analog EQ preset document: "bands" is an object without a "master" key.
bool isAeqPresetJson (const juce::String& text);

// The document a VIBE save writes for this snapshot and these band Qs (values doubled, so the
// largest VIBE amount, 0.5, gives them back), or a void var when every band is flat.
juce::var vibePresetDocument (const UiBandSnapshot& snapshot, const BandQValues& bandQ);

// Saves the sound of the last block as a new user preset, never overwriting a file (" 2",
// " 3" are appended). Returns the message, also stored in `message`: empty on success. The
// first form writes into the user's own folder.
juce::String saveVibePreset (const UiBandSnapshot& snapshot, const BandQValues& bandQ, juce::String& message,
                             const juce::String& name);
juce::String saveVibePreset (const UiBandSnapshot& snapshot, const BandQValues& bandQ, juce::String& message,
                             const juce::String& name, const juce::File& folder);
