#pragma once

#include <juce_core/juce_core.h>

class PlenwickAudioProcessor;

// The MATCH reference analysis on a thread of its own: builds a profile from the chosen songs,
// names it and hands it to the processor, whose timer adopts it. One job per thread; it stops
// within one chunk of reading when asked to (the processor's destructor does, and waits for it).
class MatchReferenceJob : public juce::Thread
{
public:
    MatchReferenceJob (PlenwickAudioProcessor& processor, const juce::StringArray& paths);
    ~MatchReferenceJob() override;

    void run() override;

    // Generous: a reader stops within one chunk, but a busy machine may not run it for a while,
    // and a thread killed by force leaves the process in an undefined state.
    static constexpr int stopTimeoutMs = 20000;

private:
    PlenwickAudioProcessor& processor;
    const juce::StringArray paths;
};
