#include "platform/Platform.h"

#include <cstdlib>

namespace platform
{
juce::File userDataFolder()
{
#if JUCE_LINUX || JUCE_BSD
    // The framework builds the folder from HOME: an empty HOME would give "/.config" and a relative
    // one a folder under the working directory. Neither is the user's, so there is none.
    if (const char* home = std::getenv ("HOME"); home != nullptr && !juce::String::fromUTF8 (home).startsWithChar ('/'))
        return {};
#endif
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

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
