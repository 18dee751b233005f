#pragma once

#include <juce_core/juce_core.h>

class PlenwickAudioProcessor;

// The MATCH reference analysis on the processor's one-worker pool: builds a profile from the
// chosen songs, names it and hands it to the processor, whose timer adopts it. It stops within
// one chunk of reading when the pool asks it to (the processor's destructor does).
class MatchReferenceJob : public juce::ThreadPoolJob
{
public:
    MatchReferenceJob (PlenwickAudioProcessor& processor, const juce::StringArray& paths);

    JobStatus runJob() override;

private:
    PlenwickAudioProcessor& processor;
    const juce::StringArray paths;
};
