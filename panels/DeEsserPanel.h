#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class PlenwickAudioProcessor;

// A small framed panel for the de-esser's switch, frequency and threshold. The processors page
// and the REVERSE panel's standalone mode each hold one; neither is shown on the page.
class DeEsserPanel : public juce::Component
{
public:
    explicit DeEsserPanel (PlenwickAudioProcessor&);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    friend struct DeEsserPanelAccess; // the panel's tests reach its controls

    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    // The bindings come after their controls, so they are destroyed first.
    PlenwickAudioProcessor* processor;
    juce::TextButton enableButton;
    std::unique_ptr<ButtonAttachment> enableAttachment;
    juce::Slider freqKnob{ juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Label freqCaption;
    std::unique_ptr<SliderAttachment> freqAttachment;
    juce::Slider threshKnob{ juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Label threshCaption;
    std::unique_ptr<SliderAttachment> threshAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEsserPanel)
};
