#pragma once

#include "dsp/BandGrid.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class PlenwickAudioProcessor;

// The ring display around the vibe knob: what the VIBE and Analog EQ macros do to the 21 bands,
// and the GAIN MATCH read-out. A transparent overlay that never takes the mouse; it polls the
// processor every 16 ms and eases towards what it reads, so it settles in a few hundred
// milliseconds whatever the audio block rate.
class VibeCurveComponent
    : public juce::Component
    , public juce::Timer
{
public:
    static constexpr int bandCount = numGridBands;

    explicit VibeCurveComponent (PlenwickAudioProcessor&);

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // The fields keep one declaration order across their access sections.

    // Where the read-out goes, set by the editor; no read-out while it is empty.
    juce::Rectangle<float> readoutArea;

private:
    PlenwickAudioProcessor& processor;

public:
    // Where the vibe knob lies, set by the editor after each layout; nothing is drawn while it is empty.
    juce::Rectangle<float> knobArea;

private:
    std::array<float, bandCount> curve{}; // smoothed resolved EQ gain per band, dB
    std::array<float, bandCount> gain{};  // smoothed band-compressor gain change per band, dB
    float autoGainShown = 0.0f;           // smoothed read-out value, dB

public:
    // The snapshot test pattern: a travelling ripple on the gain line and -1.8 dB on the read-out
    // in place of live data.
    bool forcedDynamics = false;

private:
    float phase = 0.0f; // seconds of animation, 1/60 a tick

    // Tests read the smoothed values a tick leaves.
    friend struct VibeCurveProbe;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibeCurveComponent)
};
