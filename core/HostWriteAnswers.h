#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The parameter writes a processor makes in answer to a host's write, handed to the VST3 wrapper
// so the host hears them in order with its own writes: at once on the thread that wrote, or in
// the same block's output changes on the audio thread. The framework hides them from the host
// while it notifies, and told later from another thread they could land on the host's side after
// a value the host wrote since, which the host would then lose. A host that hands output changes
// to the edit controller without taking them into its own values is asked, once it has handed an
// answer on, to read every value again from the controller, which holds them in the host's order.
class HostWriteAnswers
{
public:
    virtual ~HostWriteAnswers() = default;

    // Around one host write (or one block's parameter changes) on the calling thread; scopes nest.
    virtual void beginHostWrite() noexcept = 0;

    // Ends the scope. The outermost one fills `answered` with the parameters written in answer
    // (at most `capacity`; no allocation, for the audio thread) and gives their count; the
    // caller tells the host their current values.
    virtual int endHostWrite (juce::AudioProcessorParameter** answered, int capacity) noexcept = 0;
};
