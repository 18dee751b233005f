#pragma once

#include <juce_core/juce_core.h>

// The ID of one member of a numbered parameter family: the prefix and the index ("aeqKnob3").
inline juce::String numbered (const char* prefix, int index) { return juce::String (prefix) + juce::String (index); }
