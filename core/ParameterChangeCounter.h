#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

// Counts the changes of every parameter of a tree. The tree tells its listeners after it has
// stored the new raw value, so a reader that sees the count move and then reads raw values reads
// the new one; a count that stands still means no raw value moved since it was read.
class ParameterChangeCounter : private juce::AudioProcessorValueTreeState::Listener
{
public:
    // Listens to every parameter the tree's processor holds; the tree must outlive the counter.
    explicit ParameterChangeCounter (juce::AudioProcessorValueTreeState& tree);
    ~ParameterChangeCounter() override;

    std::uint32_t count() const noexcept { return changes.load (std::memory_order_acquire); }

private:
    void parameterChanged (const juce::String&, float) override { changes.fetch_add (1, std::memory_order_acq_rel); }

    juce::AudioProcessorValueTreeState& tree;
    juce::StringArray ids;
    std::atomic<std::uint32_t> changes{ 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterChangeCounter)
};
