#pragma once

#include "panels/LabelledKnob.h"

#include <array>
#include <functional>
#include <memory>

class PlenwickAudioProcessor;

// The MAX page: the maximizer's switch, loudness match and limiter mode, five main knobs, four
// live read-outs (DRIVE, LIMIT, LUFS, PEAK), the 5-band peak trim's mode, its gain-reduction bars
// and its five trim knobs. The mode buttons carry no state of their own: a click writes the
// parameter and each tick shows what the parameter holds, so automation wins.
class MaxPanel
    : public juce::Component
    , public juce::Timer
{
public:
    explicit MaxPanel (PlenwickAudioProcessor&);
    ~MaxPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static constexpr int numBands = 5;

    // What the maximizer's meters held after its last block.
    struct Readings
    {
        float driveDb = 0.0f;
        float limitDb = 0.0f;
        float lufs = -70.0f;
        float peakDbtp = -70.0f;
        std::array<float, numBands> bandTrimDb{};
    };

    // One read-out cell as drawn: its name, its value text and how much of it is filled.
    struct Cell
    {
        juce::String name;
        juce::String text;
        float fraction; // 0 draws no bar
        juce::Colour colour;
    };
    static Cell readoutCell (int index, bool on, const Readings&);

    // How much of a trim bar hangs down, 0..1 (12 dB of trim fills it).
    static float trimFill (bool on, float trimDb);

private:
    friend struct MaxPanelAccess; // the panel's tests set its meters and reach its controls

    void syncModeButtons();

    PlenwickAudioProcessor* processor;
    juce::TextButton enableButton;
    juce::TextButton matchButton;
    std::array<juce::TextButton, 2> modeButtons;     // maxMode: PUNCH, CLEAN
    std::array<juce::TextButton, 2> bandModeButtons; // maxMbMode: SMOOTH, PUNCH
    ParameterBinding enableAttachment;
    ParameterBinding matchAttachment;
    ParameterBinding modeBinding, bandModeBinding;
    std::array<LabelledKnob, 5> mainKnobs;
    std::array<LabelledKnob, numBands> trimKnobs;
    juce::Rectangle<int> meterArea, trimTitleArea;
    std::array<juce::Rectangle<int>, numBands> trimBarAreas;

    std::function<Readings()> readMeters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaxPanel)
};
