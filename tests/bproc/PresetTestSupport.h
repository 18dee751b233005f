#pragma once

#include "params/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <string>

namespace preset_tests
{
// The plug-in's parameter tree on a plain framework processor, for operations that read and
// write parameters by ID.
struct ParameterTreeHost
{
    // Empty libraries unless a layout is given.
    explicit ParameterTreeHost (juce::AudioProcessorValueTreeState::ParameterLayout layout = createParameterLayout ({},
                                                                                                                    {},
                                                                                                                    {}))
        : apvts (processor, nullptr, "PARAMETERS", std::move (layout))
    {
    }

    // Sets a parameter in its own units, as a host automating it would.
    void set (const juce::String& id, float value)
    {
        auto* p = apvts.getParameter (id);
        jassert (p != nullptr);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float raw (const juce::String& id) const { return apvts.getRawParameterValue (id)->load(); }

    juce::AudioProcessorGraph processor;
    juce::AudioProcessorValueTreeState apvts;
};

// A fresh folder under the system's temporary folder, removed with the object.
struct TemporaryFolder
{
    // mkdtemp picks and creates the name in one step, so test programs running side by side
    // never share a folder.
    TemporaryFolder()
    {
        std::string pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                  .getChildFile ("orvel-presets-XXXXXX")
                                  .getFullPathName()
                                  .toStdString();
        if (mkdtemp (pattern.data()) == nullptr)
            std::abort();
        folder = juce::File (pattern);
    }
    ~TemporaryFolder() { folder.deleteRecursively(); }

    // By path, so that a name beginning with "~" stays inside the folder.
    juce::File file (const juce::String& name) const { return juce::File (folder.getFullPathName() + "/" + name); }

    // Writes the bytes exactly (no line-end conversion).
    juce::File write (const juce::String& name, const juce::String& text) const
    {
        const auto f = file (name);
        f.replaceWithText (text, false, false, nullptr);
        return f;
    }

    juce::File folder;
};

// The whole file as bytes.
inline std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace preset_tests
