#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace testing_support
{
// A fresh folder under the system's temporary folder, removed with the object. mkdtemp picks
// and creates the name in one step, so test programs running side by side never share a folder.
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const char* prefix = "orvel-test")
    {
        std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile (juce::String (prefix) + "-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        if (mkdtemp (pattern.data()) == nullptr)
            std::abort();
        folder = juce::File (pattern);
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    // By path, so that a name beginning with "~" stays inside the folder.
    juce::File file (const juce::String& name) const { return juce::File (folder.getFullPathName() + "/" + name); }
    juce::File operator/ (const juce::String& name) const { return file (name); }

    // Writes the bytes exactly (no line-end conversion).
    juce::File write (const juce::String& name, const juce::String& text) const
    {
        const auto f = file (name);
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }

    juce::File folder;
};
} // namespace testing_support
