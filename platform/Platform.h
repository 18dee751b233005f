#pragma once

#include <cstdint>
#include <juce_core/juce_core.h>

// The few operating-system services the plug-in needs, in one place so that the rest
// of the code never asks the OS directly.
namespace platform
{
// The per-user application-data folder. On Linux ~/.config, taken from HOME alone: JUCE 7.0.5
// reads no XDG_CONFIG_HOME variable (only an XDG_CONFIG_HOME line in ~/.config/user-dirs.dirs).
// An invalid File (no path) when HOME is set but is not an absolute path.
juce::File userDataFolder();

// The user's Documents folder: on Linux ~/Documents, or the XDG_DOCUMENTS_DIR line of
// ~/.config/user-dirs.dirs; the variable of that name is not read either.
juce::File documentsFolder();

// An environment variable's value, or an empty string when it is not set.
juce::String environmentVariable (const juce::String& name);

// A millisecond clock that only moves forward; wraps like a 32-bit counter.
uint32_t millisecondCounter() noexcept;

// True when a file (not a folder) exists at the given full path.
bool fileExists (const juce::String& fullPath);
} // namespace platform
