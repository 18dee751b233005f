#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The AIR presets: the key table that maps a preset file's keys to the AIR parameters, the four
// built-in presets, and the operations that apply a parsed preset, compare one with the current
// settings and turn the current settings into a preset file's text.
namespace AirPresets
{
enum class KeyKind
{
    number,         // the plain parameter value
    switchValue,    // a JSON boolean
    highRepairWord, // "safe", "strong", "ultrasonic", "custom"
    humanizeWord    // "slow", "fast"
};

struct KeyEntry
{
    const char* key;
    const char* parameterID;
    KeyKind kind;
};

constexpr int keyCount = 57;
// In the order the files are written.
const std::array<KeyEntry, keyCount>& airPresetKeyTable();

struct BuiltIn
{
    const char* name;
    const char* json;
};
constexpr int builtInCount = 4;
const std::array<BuiltIn, builtInCount>& builtInAirPresets();

// Writes the parameters whose keys the object holds, in table order. Not an object: nothing.
// A number key holding no number (null, a list, an object) or a non-finite one is skipped.
void applyAirPreset (juce::AudioProcessorValueTreeState&, const juce::var& preset);

// True when every key the object holds is within 0.01 of its parameter's current value.
bool airPresetMatchesCurrent (juce::AudioProcessorValueTreeState&, const juce::var& preset);

// The current values of all 57 parameters as a preset object, in table order: numbers rounded
// to 4 decimals (halves away from zero), switches as booleans, the two choices as words.
juce::var currentAsPreset (juce::AudioProcessorValueTreeState&);

// The text of a preset file: multi-line JSON, CR LF line ends, no byte-order mark.
juce::String presetFileText (juce::AudioProcessorValueTreeState&);

// value x 10000 rounded to the nearest integer (halves away from zero), then / 10000.
double roundToFourDecimals (double value);

// "AirPresets" in the per-user folder, created when missing; an invalid File (no path) when the
// system names no usable per-user folder.
juce::File getAirPresetFolder();

// The name a typed name is saved under: trimmed and made a legal file name, twice, so that no
// blank is left at either end where a removed character stood. Empty: nothing to save.
juce::String presetNameFromTyped (const juce::String& typedName);

// The own presets' names in the folder (files ending in exactly ".json" directly in it, without
// the extension), in natural order.
juce::StringArray ownPresetNames (const juce::File& folder);

// The file of an own preset.
juce::File presetFile (const juce::File& folder, const juce::String& name);
} // namespace AirPresets
