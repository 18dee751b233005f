#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PlenwickAudioProcessor;

// The middle column of the editor: the Analog EQ macro's knobs, preset row and EQ models. For now
// its box and title only.
class AnalogEqPanel : public juce::Component
{
public:
    explicit AnalogEqPanel (PlenwickAudioProcessor&);

    void paint (juce::Graphics&) override;

    // Capture mode swaps the EQ-model buttons for the preset capture tools; off when built.
    void setCaptureMode (bool shouldCapture);
    bool isCaptureMode() const noexcept { return captureMode; }

private:
    [[maybe_unused]] PlenwickAudioProcessor& processor; // for the knobs to come
    bool captureMode = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogEqPanel)
};
