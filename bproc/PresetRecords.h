#pragma once

#include "bproc/BandSet.h"

#include <cstdint>
#include <juce_core/juce_core.h>

// A VIBE preset as the processor keeps it: the name shown to the user, its one band set (the
// "+6" step) and the source file name with its extension.
struct VibePreset
{
    juce::String name;
    BandSet bands;
    juce::String fileName;
};

// An Analog EQ preset: display name, the two steps of each of the 12 knobs, file name and, for
// a user preset, its file's full path (empty for a built-in preset, which makes it read-only).
struct AeqPreset
{
    juce::String name;
    AeqPresetKnobs knobs;
    juce::String fileName;
    juce::String filePath;
    // Moves with every edit of the knob steps, so a reader can tell them unchanged at a glance.
    std::uint32_t revision = 0;

    bool isReadOnly() const noexcept { return filePath.isEmpty(); }
};
