#pragma once

#include "bproc/BandSet.h"
#include "ui_kit/KnobLookAndFeels.h"
#include "ui_kit/ParameterBindings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

class PlenwickAudioProcessor;

// The middle column of the editor: the Analog EQ macro's 12 band knobs (each with its SHIFT and Q),
// the preset row, and either the four EQ-model buttons or, in capture mode, the tools that record
// a user preset's knob steps from the band processor. Everything it changes goes through host
// parameters or the processor's own operations. Message thread only.
class AnalogEqPanel
    : public juce::Component
    , public juce::Timer
{
public:
    static constexpr int numBands = aeqKnobCount;
    static constexpr int timerIntervalMs = 66;
    static constexpr int flashMs = 1500;

    // A band knob that can hand a press to someone else: when surpriseModeCheck answers true for
    // the press, onSurpriseClick runs in place of the drag.
    class SurpriseAwareSlider : public juce::Slider
    {
    public:
        SurpriseAwareSlider() = default;

        void mouseDown (const juce::MouseEvent&) override;

        std::function<bool (const juce::MouseEvent&)> surpriseModeCheck;
        std::function<void()> onSurpriseClick;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SurpriseAwareSlider)
    };

    explicit AnalogEqPanel (PlenwickAudioProcessor&);
    ~AnalogEqPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Capture mode swaps the EQ-model buttons for the preset capture tools; off when built.
    void setCaptureMode (bool shouldCapture);
    bool isCaptureMode() const noexcept { return captureMode; }

    // The preset read-out with its "index / count" counter; the arrows step through their binding.
    void refreshPresetDisplay();

    // Band labels, left to right: "40" .. "14k".
    static const juce::StringArray& bandLabels();

private:
    struct KnobControls
    {
        SurpriseAwareSlider knob;
        ParameterBinding knobAttachment;
        juce::Label label;
        juce::Slider shiftKnob;
        juce::Slider qKnob;
        ParameterBinding shiftAttachment;
        ParameterBinding qAttachment;
        juce::Label shiftLabel;
        juce::Label qLabel;
    };

    void setupBandKnob (int band);
    void makeSmallKnob (int band, juce::Slider&, ParameterBinding&, juce::Label&, const juce::String& parameterPrefix,
                        const juce::String& labelText, const juce::String& tooltip);
    void setupEqModelButtons();
    void layoutTopRow (int y, int height);

    // Capture tools (AeqCaptureTools.cpp).
    void setupCaptureTools();
    std::array<juce::Component*, 6> captureTools(); // left to right
    void layoutCaptureRow (int y, int height);
    void openNewPresetDialog();
    void createPresetNamed (const juce::String& name);
    void toggleCaptureStep();
    void selectCaptureKnob (int band);
    int chosenCaptureKnob() const;
    void onCaptureClicked();
    void onDeleteStepClicked();
    void onToBprocClicked();
    // Shows the temporary text at once and the restore text 1500 ms later, if the button is still there.
    static void flashButtonText (juce::Button&, const juce::String& temporaryText, const juce::String& restoreText);

    juce::AudioParameterChoice* presetChoice() const;

    PlenwickAudioProcessor& processor;
    AeqKnobLookAndFeel knobLookAndFeel;
    std::array<KnobControls, numBands> knobs;
    juce::TextButton prevPresetButton;
    juce::TextButton nextPresetButton;
    juce::Label presetDisplayLabel;
    ParameterBinding presetStepper;
    std::array<juce::TextButton, 4> eqModelButtons;
    // The model buttons light from the parameter; a click writes it inside one change gesture.
    ParameterBinding eqModelBinding;
    bool captureMode = false;

    juce::TextButton newPresetButton{ "NEW" };
    juce::ComboBox captureKnobBox;
    juce::TextButton captureStepButton{ "+6" };
    bool capturePlus = true;
    juce::TextButton captureButton{ "CAPTURE" };
    juce::TextButton deleteStepButton{ "DEL" };
    juce::TextButton toBprocButton{ "TO BPROC" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalogEqPanel)
};
