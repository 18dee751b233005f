#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_kit/ParameterBindings.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

class PlenwickAudioProcessor;

// The COMP page: the punch compressor's switch, four knobs and a scrolling history of its gain
// reduction, about 3 s long, hanging from the top of the graph.
class AlphaCompPanel
    : public juce::Component
    , public juce::Timer
{
public:
    explicit AlphaCompPanel (PlenwickAudioProcessor&);
    ~AlphaCompPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int historyLength = 90; // ticks of 33 ms

private:
    friend struct AlphaCompPanelAccess; // the panel's tests set its meter and read its picture

    // The read-out of the newest value: "0.0" below 0.05 dB, else the reduction as a negative
    // number with one decimal.
    juce::String readoutText() const;
    juce::Path historyArea() const;

    PlenwickAudioProcessor* processor;
    juce::TextButton enableButton;
    ParameterBinding enableAttachment;
    juce::Label subtitle;
    std::array<juce::Slider, 4> knobs;
    std::array<juce::Label, 4> captions;
    std::array<ParameterBinding, 4> knobAttachments;
    std::vector<float> grHistory; // dB of reduction, 0 or more, oldest first
    juce::Rectangle<int> graphArea;

    // The compressor's deepest gain change of its latest block (dB, 0 or below).
    std::function<float()> readGainDb;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlphaCompPanel)
};
