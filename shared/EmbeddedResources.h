#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The JSON files compiled into the plug-in (factory VIBE and Analog EQ presets, MATCH genre
// profiles), reached through the generated BinaryData lookup.
namespace EmbeddedResources
{
struct JsonText
{
    juce::String resourceName;   // "_01_Grand_Spectrum_json"
    juce::String sourceFileName; // "01_Grand_Spectrum.json"
    juce::String text;
};

// Every resource whose source file name ends in ".json" (any case), in the generator's list
// order, each as text of one character per byte, up to its first NUL byte or its length.
std::vector<JsonText> jsonTexts();

// The number of embedded resources and the name / source file name of resource i, in list
// order (null beyond the list).
int count() noexcept;
const char* resourceName (int index) noexcept;
const char* sourceFileName (int index) noexcept;
} // namespace EmbeddedResources
