#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class PlenwickAudioProcessor;

// The ring display around the vibe knob: what the VIBE and Analog EQ macros do to the 21 bands,
// and the GAIN MATCH read-out. A transparent overlay that never takes the mouse.
class VibeCurveComponent : public juce::Component, public juce::Timer
{
public:
    static constexpr int bandCount = 21;

    explicit VibeCurveComponent (PlenwickAudioProcessor&);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Set by the editor: where the read-out goes, where the knob lies, and the snapshot test pattern.
    juce::Rectangle<float> readoutArea;
    juce::Rectangle<float> knobArea;
    bool forcedDynamics = false;

private:
    PlenwickAudioProcessor& processor;
    std::array<float, bandCount> curve {};
    std::array<float, bandCount> gain {};
    float autoGainShown = 0.0f;
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibeCurveComponent)
};
