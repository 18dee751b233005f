#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui_kit/ParameterBindings.h"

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

    // The bindings come after their controls, so they are destroyed first.
    PlenwickAudioProcessor* processor;
    juce::TextButton enableButton;
    ParameterBinding enableAttachment;
    juce::Slider freqKnob{ juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Label freqCaption;
    ParameterBinding freqAttachment;
    juce::Slider threshKnob{ juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::Label threshCaption;
    ParameterBinding threshAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeEsserPanel)
};
