#pragma once

#include "panels/LabelledKnob.h"

#include <array>
#include <memory>

class PlenwickAudioProcessor;

// The transient-triggered filter sweep's panel: switch, filter type, sweep direction and eleven
// knobs. The editor keeps one and never shows it; no audio stage reads these parameters.
class PunchFilterPanel : public juce::Component
{
public:
    explicit PunchFilterPanel (PlenwickAudioProcessor&);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct PunchFilterPanelAccess; // the panel's tests reach its controls

    void showDirection();

    PlenwickAudioProcessor* processor;
    juce::TextButton enableButton;
    ParameterBinding enableAttachment;
    juce::ComboBox filterTypeBox;
    ParameterBinding filterTypeAttachment;
    juce::TextButton directionButton;
    ParameterBinding directionAttachment;
    std::array<LabelledKnob, 11> knobs = LabelledKnobs::rotary<11>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PunchFilterPanel)
};
