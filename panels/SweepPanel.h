#pragma once

#include "panels/LabelledKnob.h"

#include <array>
#include <memory>

class PlenwickAudioProcessor;

// The SWEEP page: the module's switch and its two tempo-synced sections, the flanger and the
// phaser it runs into, each with its own switch and three knobs. No timer: every control follows
// its parameter through its binding.
class SweepPanel : public juce::Component
{
public:
    explicit SweepPanel (PlenwickAudioProcessor&);

    void resized() override;

private:
    friend struct SweepPanelAccess; // the panel's tests reach its controls

    PlenwickAudioProcessor* processor;
    juce::TextButton enableButton;
    ParameterBinding enableAttachment;
    juce::Label subtitle;
    std::array<juce::Label, 2> sectionLabels;
    std::array<juce::TextButton, 2> sectionButtons;
    std::array<ParameterBinding, 2> sectionAttachments;
    std::array<LabelledKnob, 6> knobs; // 0..2 the flanger's, 3..5 the phaser's

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SweepPanel)
};
