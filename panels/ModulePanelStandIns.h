#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PlenwickAudioProcessor;

// The AIR page's panel, as a place held for it: it takes the processor and fills the bounds the
// page gives it, with no controls yet.
class AirPanel : public juce::Component
{
public:
    explicit AirPanel (PlenwickAudioProcessor&);

private:
    [[maybe_unused]] PlenwickAudioProcessor& processor; // for the controls to come

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AirPanel)
};
