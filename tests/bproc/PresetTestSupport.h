#pragma once

#include "params/ParameterLayout.h"
#include "support/TemporaryFolder.h"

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

using testing_support::TemporaryFolder;

// The whole file as bytes.
inline std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}
} // namespace preset_tests
