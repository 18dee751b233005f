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

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void showDirection();

    PlenwickAudioProcessor* processor;
    juce::TextButton enableButton;
    std::unique_ptr<ButtonAttachment> enableAttachment;
    juce::ComboBox filterTypeBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> filterTypeAttachment;
    juce::TextButton directionButton;
    std::unique_ptr<ButtonAttachment> directionAttachment;
    std::array<LabelledKnob, 11> knobs = LabelledKnobs::rotary<11>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PunchFilterPanel)
};
