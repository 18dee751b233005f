#pragma once

#include <juce_core/juce_core.h>

// Answers of the preset operations that both libraries share; an empty answer means success.
namespace PresetMessages
{
inline constexpr const char* emptyName = "Name can't be empty.";
inline constexpr const char* writeFailed = "Could not write the preset file to disk.";

// Stores the answer in the caller's message and returns it.
inline juce::String answer (juce::String& message, const juce::String& text)
{
    message = text;
    return message;
}
} // namespace PresetMessages
