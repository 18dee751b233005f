#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

// The few operating-system services the plug-in needs, in one place so that the rest
// of the code never asks the OS directly.
namespace platform
{
// The per-user application-data folder (on Linux ~/.config, honouring XDG_CONFIG_HOME).
juce::File userDataFolder();

// The user's Documents folder.
juce::File documentsFolder();

// An environment variable's value, or an empty string when it is not set.
juce::String environmentVariable (const juce::String& name);

// A millisecond clock that only moves forward; wraps like a 32-bit counter.
uint32_t millisecondCounter() noexcept;

// True when a file (not a folder) exists at the given full path.
bool fileExists (const juce::String& fullPath);
} // namespace platform
