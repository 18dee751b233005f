#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PlenwickAudioProcessor;

// The transient-triggered filter sweep's panel. The editor keeps one that it never shows; for now
// it holds only the processor.
class PunchFilterPanel : public juce::Component
{
public:
    explicit PunchFilterPanel (PlenwickAudioProcessor&);

private:
    [[maybe_unused]] PlenwickAudioProcessor& processor; // for the controls to come

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PunchFilterPanel)
};
