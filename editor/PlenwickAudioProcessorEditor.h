#pragma once

#include "bproc_ui/BprocView.h"
#include "editor/AnalogEqPanel.h"
#include "editor/VibeCurveComponent.h"
#include "panels/PunchFilterPanel.h"
#include "panels/processors/ResonancePanel.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/KnobLookAndFeels.h"
#include "ui_kit/OrvelLookAndFeel.h"
#include "ui_kit/ParameterBindings.h"
#include "ui_kit/UiDialogs.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class PlenwickAudioProcessor;

// The plug-in window: the vibe column (420 px: the vibe curve and knob, the preset selector, the
// global switches, the band-shift and kick-detector knobs, the post controls and the output
// monitor), the Analog EQ panel (340 px) and the processors page (the rest). Its size is always
// 1320 × 450; a larger window is the same layout drawn through a scale transform, the product of
// the host's display scale and the user's choice of 100, 125 or 150 %, which is remembered per user.
// Message thread only.
class PlenwickAudioProcessorEditor
    : public juce::AudioProcessorEditor
    , public juce::Timer
{
public:
    static constexpr int baseWidth = 1320;
    static constexpr int baseHeight = 450;
    static constexpr int vibeColumnWidth = 420;
    static constexpr int analogEqWidth = 340;
    static constexpr int timerIntervalMs = 33;
    static constexpr int monitorRadioGroup = 0x6D6F6E;

    // The big VIBE knob. A right-button press goes to onRightMouseDown (when set) and nowhere else,
    // so it neither drags the knob nor opens a menu.
    class VibeKnobSlider : public juce::Slider
    {
    public:
        VibeKnobSlider() = default;
        ~VibeKnobSlider() override;

        void mouseDown (const juce::MouseEvent&) override;

        std::function<void (const juce::MouseEvent&)> onRightMouseDown;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VibeKnobSlider)
    };

    // A small text that runs onClick when the mouse is released over it.
    class ClickableLabel : public juce::Label
    {
    public:
        ClickableLabel() = default;
        ~ClickableLabel() override;

        void mouseUp (const juce::MouseEvent&) override;

        std::function<void()> onClick;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickableLabel)
    };

    explicit PlenwickAudioProcessorEditor (PlenwickAudioProcessor&);
    ~PlenwickAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    void timerCallback() override;

    // The host's display scale. Kept apart from the user's choice, so that a host that sets it after
    // opening the window, or again when the window moves to another screen, keeps the user's zoom.
    void setScaleFactor (float newHostScale) override;

    // The user's window scale, snapped to 1.0, 1.25 or 1.5 (persist: also written to the settings
    // file at once). The zoom button cycles it.
    void setUiScale (float scale, bool persist);
    void cycleUiScale();
    float getUiScale() const noexcept { return currentUiScale; }
    float getHostScale() const noexcept { return hostScale; }

    // Options of the per-user settings file that holds the window scale.
    static juce::PropertiesFile::Options makeUiSettingsOptions();

    // The VIBE preset read-out; the arrows step through their binding.
    void refreshPresetDisplay();

    // A MATCH genre profile from the songs at these paths, named name (already a legal file name),
    // written into the user's profile folder; the text the result box shows. Nothing (no file) when
    // stop answered true before the file was written. Any thread; touches no editor or processor.
    static std::optional<juce::String> runMatchProfileBuilder (const juce::StringArray& paths, const juce::String& name,
                                                               const std::function<bool()>& stop = {},
                                                               const std::function<void (int, int)>& progress = {});

private:
    friend class EditorFixture; // the editor tests reach the members that are never shown

    void setupPostSlider (juce::Slider&, juce::Label&, const juce::String& text);
    void setupKickKnob (juce::Slider&, juce::Label&, const juce::String& text, const juce::String& tooltip,
                        double defaultValue);
    void setupBandShiftKnob (juce::Slider&, juce::Label&, const juce::String& text, const juce::String& tooltip);
    void setupMonitorButtons();
    void setupHiddenLabel (ClickableLabel&, const juce::String& text);
    void applyScaleTransform();
    void applySnapshotSwitches();

    // The editor's own actions: RESET, and the hidden labels R, C, P and V.
    void onResetClicked();
    void openBprocWindow();
    void onRecipeLabelClicked();
    void toggleAeqCaptureMode();
    void openSavePresetDialog();
    void onSavePresetDialogClosed (int result, const juce::String& name);

    // The MATCH profile builder: songs, then a name, then a build on a thread of its own that
    // outlives this window (MatchProfileBuilds).
    void chooseMatchReferenceSongs();
    void onMatchReferenceSongsChosen (const juce::Array<juce::File>& files);
    static void onMatchProfileNameDialogClosed (int result, const juce::String& typedName,
                                                const juce::StringArray& paths);
    static void showMatchProfileResult (const juce::String& text);

    // The area the timer repaints for the KICK LED: its box and the glow, which reaches just past it.
    juce::Rectangle<int> kickLedRepaintArea() const;

    // Writes the editor's image at its base size and, when bprocImage is set, poses an off-screen
    // band-processor view whose image follows 200 ms later; then ends a standalone application.
    // Nothing (no image, no quit) when the editor has gone before a delayed call runs.
    static void writeUiSnapshot (juce::Component::SafePointer<PlenwickAudioProcessorEditor>, const juce::File& image,
                                 const juce::File& bprocImage);
    static void writeBprocSnapshot (juce::Component::SafePointer<PlenwickAudioProcessorEditor>,
                                    const juce::File& bprocImage);

    // First, so that every font the window makes resolves to the embedded faces until its last member is gone.
    EmbeddedFonts::DefaultScope embeddedFonts;
    PlenwickAudioProcessor& processor;

    OrvelLookAndFeel orvelLookAndFeel;
    VibeCurveComponent vibeCurve;
    VibeLookAndFeel vibeLookAndFeel;
    VibeKnobSlider vibeKnob;
    ParameterBinding vibeAttachment;
    juce::TextButton prevPresetButton;
    juce::TextButton nextPresetButton;
    juce::Label presetDisplayLabel;
    ParameterBinding presetStepper;
    juce::TextButton resetButton{ "RESET" };
    juce::TooltipWindow tooltipWindow;
    juce::TextButton bypassButton{ "BYPASS" };
    ParameterBinding bypassAttachment;
    juce::TextButton stackButton{ "STACK" };
    ParameterBinding stackAttachment;
    ClickableLabel recipeLabel;
    ClickableLabel aeqCaptureLabel;
    ClickableLabel matchProfileLabel;
    ClickableLabel savePresetLabel;
    juce::Rectangle<int> kickLedBounds;
    int lastKickCount = 0;
    float kickLedLevel = 0.0f;
    std::unique_ptr<UiDialogs::FileChoice> matchReferenceChooser; // the MATCH profile builder's open song chooser
    juce::TextButton bprocButton{ "BPROC" };
    juce::TextButton zoomButton{ "100%" };
    std::array<juce::TextButton, 4> monitorButtons;
    float currentUiScale = 1.0f;
    float hostScale = 1.0f;
    juce::TextButton autoButton{ "AUTO" };
    ParameterBinding autoAttachment;
    juce::Slider bandShiftLowKnob;
    juce::Label bandShiftLowLabel;
    ParameterBinding bandShiftLowAttachment;
    juce::Slider bandShiftHighKnob;
    juce::Label bandShiftHighLabel;
    ParameterBinding bandShiftHighAttachment;
    juce::Slider kickThresholdKnob;
    juce::Label kickThresholdLabel;
    ParameterBinding kickThresholdAttachment;
    juce::Slider kickFreqKnob;
    juce::Label kickFreqLabel;
    ParameterBinding kickFreqAttachment;
    juce::Slider kickLoCutKnob;
    juce::Label kickLoCutLabel;
    ParameterBinding kickLoCutAttachment; // made during the knob's set-up
    juce::TextButton autoGainButton{ "AUTO GAIN" };
    ParameterBinding autoGainAttachment;
    juce::TextButton volMatchButton{ "VOL MATCH" };
    ParameterBinding volMatchAttachment; // made during the button's set-up
    AnalogEqPanel analogEqPanel;
    juce::Label tiltLabel;
    juce::Slider tiltSlider;
    ParameterBinding tiltAttachment;
    juce::Label volumeLabel;
    juce::Slider volumeSlider;
    ParameterBinding volumeAttachment;
    juce::Label subLabel;
    juce::Slider subSlider;
    ParameterBinding subAttachment;
    PunchFilterPanel punchFilterPanel;
    ResonancePanel resonancePanel;
    // The debug snapshot's band-processor view: never shown, gone with the editor, so it never
    // outlives the processor's model.
    std::unique_ptr<BandProcUi::BprocView> bprocSnapshotView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlenwickAudioProcessorEditor)
};
