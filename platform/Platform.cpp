#include "platform/Platform.h"

#include <cstdlib>

namespace platform
{
juce::File userDataFolder() { return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory); }

juce::File documentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

juce::String environmentVariable (const juce::String& name)
{
    if (name.isEmpty())
        return {};

    const char* value = std::getenv (name.toRawUTF8());
    return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
}

uint32_t millisecondCounter() noexcept { return juce::Time::getMillisecondCounter(); }

bool fileExists (const juce::String& fullPath)
{
    if (!juce::File::isAbsolutePath (fullPath))
        return false;

    return juce::File (fullPath).existsAsFile();
}
} // namespace platform
