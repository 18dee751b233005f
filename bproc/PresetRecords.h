#pragma once

#include <array>
#include <juce_core/juce_core.h>

// A VIBE preset as the processor keeps it: its display name and file name.
struct VibePreset
{
    juce::String name;
    juce::String fileName;
};

// An Analog EQ preset: display name, file name and, for a user preset, its file path
// (empty for a built-in preset, which makes it read-only).
struct AeqPreset
{
    juce::String name;
    juce::String fileName;
    juce::String filePath;
};
