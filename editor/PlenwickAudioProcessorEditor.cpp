/*
 * The plug-in's main window: the vibe column with its knob and curve, the corner buttons, the kick
 * detector knobs and post sliders, then the Analog EQ and resonance panels to the right. The
 * constructor builds and binds every control to its host parameter, and resized places everything
 * in fixed pixels measured from the base size. Zoom is a transform built from the host's scale
 * times the user's 100/125/150% choice. A timer keeps the preset read-out current and fades the
 * KICK LED from the processor's kick count. Four faint letters open the recipe export, AEQ
 * capture, MATCH profile and save-preset tools.
 */
#include "editor/PlenwickAudioProcessorEditor.h"

#include "bproc_ui/BprocWindow.h"
#include "bproc_ui/OrvelBprocModel.h"
#include "core/PlenwickAudioProcessor.h"
#include "editor/PresetChoiceRow.h"
#include "editor/UiSettings.h"
#include "editor/test_instruments/EditorDebugSwitches.h"
#include "editor/test_instruments/LiveProbe.h"
#include "platform/WindowInput.h"
#include "ui_kit/OrvelPalette.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/UiSymbols.h"

#include <cmath>

namespace
{
// Colours given as float components, written out as bytes rounded with ties to even (see OrvelPalette).
constexpr juce::uint32 bypassOnColour = 0xE6BF2E1F;   // 0.75, 0.18, 0.12, alpha 0.9
constexpr juce::uint32 quietBodyColour = 0x1A8C8C8C;  // grey 0.55, alpha 0.1
constexpr juce::uint32 quietTextColour = 0x668C8C8C;  // grey 0.55, alpha 0.4
constexpr juce::uint32 autoGainOnColour = 0xFF531E25; // 0.3254902, 0.11764706, 0.14509805
constexpr juce::uint32 volMatchOnColour = 0xE6D98C1A; // 0.85, 0.55, 0.1, alpha 0.9
constexpr juce::uint32 presetTextColour = 0xC7FFFFFF; // white, alpha 0.78
constexpr juce::uint32 postTrackColour = 0x8CFF8C59;  // 1.0, 0.55, 0.35, alpha 0.55
constexpr juce::uint32 kickLedColour = 0xFFFF4C33;    // 1.0, 0.3, 0.2
constexpr juce::uint8 onTextAlpha = 0xE6;
constexpr juce::uint8 hiddenLabelAlpha = 0x0D;    // white, alpha 0.05
constexpr juce::uint8 captureLabelOnAlpha = 0x59; // white, alpha 0.35

// Appended to each of the four monitor tooltips.
const juce::String monitorCommonTip = " Affects the output (and a render) while on; not saved with the project.";

struct MonitorChoice
{
    const char* text;
    const char* tooltip;
};

// The position in this array is the value written to processor.monitorMode when that button is
// lit. STEREO is 0 and SWAP is 3.
constexpr std::array<MonitorChoice, 4> monitorChoices{ {
    { "STEREO", "Monitor: normal stereo output." },
    { "MID", "Monitor: Mid only (L+R) on both speakers." },
    { "SIDE", "Monitor: Side only (L-R) on both speakers." },
    { "SWAP", "Monitor: left and right channels swapped." },
} };

const char* const bandShiftLowTip =
    "BAND SHIFT BOTTOM: moves the BOTTOM end of all 21 BPROC bands (not a filter) - left lowers (down to ~13 Hz), "
    "right raises (up to 30 Hz), centre is today's 20 Hz floor. Affects EQ/COMP/WIDE/HAAS/REV together; presets keep "
    "the same band assignment, just heard higher or lower. Move BOTTOM and TOP the same way to shift the whole "
    "spectrum; apart to stretch it, together to compress it.";
const char* const bandShiftHighTip =
    "BAND SHIFT TOP: moves the TOP end of all 21 BPROC bands (not a filter) - left lowers (down to ~17 kHz), right "
    "raises (up to 23 kHz), centre is today's 20 kHz ceiling. Affects EQ/COMP/WIDE/HAAS/REV together; presets keep "
    "the same band assignment, just heard higher or lower. Move BOTTOM and TOP the same way to shift the whole "
    "spectrum; apart to stretch it, together to compress it.";
const char* const kickThresholdTip =
    "KICK DETECTOR THRESHOLD - how loud the kick band must hit to count as a kick. One detector for everything that "
    "follows the kick: PUNCH COMP, REVERSE VERB, M/S PUMP and the KICK LED. Lower = more hits.";
const char* const kickFreqTip =
    "KICK DETECTOR FREQ - the detector only listens below this frequency (the kick band). Shared by PUNCH COMP, "
    "REVERSE VERB, M/S PUMP and the KICK LED.";
const char* const kickLoCutTip =
    "KICK DETECTOR LO-CUT - the detector ignores rumble below this frequency (left end = OFF). Shared by PUNCH COMP, "
    "REVERSE VERB, M/S PUMP and the KICK LED.";
const char* const autoGainTip =
    "Continuously matches the processed signal's loudness back to the dry input, so heavy presets/settings don't "
    "just sound better because they're louder. VOLUME below still applies on top for your own creative trim.";
const char* const volMatchTip =
    "Listen-only: turns the plugin's output back down to its input's loudness (works like MATCH A/B in MAX, but for "
    "the whole plugin), so you judge the sound, not the level. Switch OFF before rendering!";
const char* const resetTip =
    "Resets the knob and forgets every preset's remembered position, back to a flat, dry state.";
const char* const bprocTip = "Opens the BPROC window: every band's EQ / COMP / WIDE / HAAS / FILL / TR / RV / SAT, Q "
                             "and frequency, with a live analyzer.";
const char* const zoomTip = "Window size: cycles 100% / 125% / 150%. Remembered for all instances.";

// Starting from 1.0, the LED reaches 0 after about nine timer ticks: 1 − 8 × 0.12 leaves 0.04, and
// the ninth tick clamps to 0.
constexpr float kickLedFallPerTick = 0.12f;

// A toggle with a faint grey body and text while off, and the given colour with near-opaque white
// text while on.
void setQuietToggleColours (juce::TextButton& button, juce::uint32 onColour)
{
    button.setClickingTogglesState (true);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (quietBodyColour));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (quietTextColour));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (onColour));
    button.setColour (juce::TextButton::textColourOnId, OrvelPalette::white (onTextAlpha));
}

// A caption beside a control: faint, and transparent to the mouse so that the control under it stays usable.
void setupCaption (juce::Label& label, const juce::String& text, juce::Justification justification,
                   const juce::Font& font, juce::uint8 alpha)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, OrvelPalette::white (alpha));
    label.setInterceptsMouseClicks (false, false);
}

// The dot of the KICK LED: 9 px, centred 12 px in from the box's left edge.
juce::Rectangle<float> kickLedDot (juce::Rectangle<int> box)
{
    // The dot's left edge is x + 7.5, so its 9 px width centres it at x + 12. It is centred
    // vertically in the box.
    return { (float) box.getX() + 12.0f - 4.5f, (float) box.getY() + (float) box.getHeight() * 0.5f - 4.5f, 9.0f,
             9.0f };
}
} // namespace

//==============================================================================
PlenwickAudioProcessorEditor::VibeKnobSlider::~VibeKnobSlider() = default;

// A right press goes only to onRightMouseDown and never starts a drag. Without a handler, the
// press is still swallowed.
void PlenwickAudioProcessorEditor::VibeKnobSlider::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        if (onRightMouseDown)
            onRightMouseDown (event);
        return;
    }
    juce::Slider::mouseDown (event);
}

PlenwickAudioProcessorEditor::ClickableLabel::~ClickableLabel() = default;

// The click fires only when the button is released inside the label. Pressing and then dragging
// off it does nothing.
void PlenwickAudioProcessorEditor::ClickableLabel::mouseUp (const juce::MouseEvent& event)
{
    // Its own bounds, not Component::contains, which also asks the parent: these labels have none.
    if (getLocalBounds().contains (event.getPosition()) && onClick)
        onClick();
}

//==============================================================================
PlenwickAudioProcessorEditor::PlenwickAudioProcessorEditor (PlenwickAudioProcessor& p)
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , vibeCurve (p)
    , vibeAttachment (ParameterBindings::bind (p.apvts, "vibeAmount", vibeKnob))
    , prevPresetButton (UiSymbols::leftTriangle())
    , nextPresetButton (UiSymbols::rightTriangle())
    , tooltipWindow (this, 700)
    , bypassAttachment (ParameterBindings::bind (p.apvts, "bypass", bypassButton))
    , stackAttachment (ParameterBindings::bind (p.apvts, "stackedMode", stackButton))
    , autoAttachment (ParameterBindings::bind (p.apvts, "autoMode", autoButton))
    , bandShiftLowAttachment (ParameterBindings::bind (p.apvts, "bandShiftLow", bandShiftLowKnob))
    , bandShiftHighAttachment (ParameterBindings::bind (p.apvts, "bandShiftHigh", bandShiftHighKnob))
    , kickThresholdAttachment (ParameterBindings::bind (p.apvts, "kickThreshDb", kickThresholdKnob))
    , kickFreqAttachment (ParameterBindings::bind (p.apvts, "kickDetectFreqHz", kickFreqKnob))
    , autoGainAttachment (ParameterBindings::bind (p.apvts, "autoGainEnabled", autoGainButton))
    , analogEqPanel (p)
    , tiltAttachment (ParameterBindings::bind (p.apvts, "postTiltDb", tiltSlider))
    , volumeAttachment (ParameterBindings::bind (p.apvts, "postVolumeDb", volumeSlider))
    , subAttachment (ParameterBindings::bind (p.apvts, "subAmount", subSlider))
    , punchFilterPanel (p)
    , resonancePanel (p)
{
    // The destructor clears this and the vibe knob's look again, so no component still points at a
    // look-and-feel member when the members are destroyed.
    setLookAndFeel (&orvelLookAndFeel);
    setWantsKeyboardFocus (true);

    // Children in stacking order, bottom first.
    addAndMakeVisible (vibeCurve);

    vibeKnob.setLookAndFeel (&vibeLookAndFeel);
    vibeKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // The knob sweeps 270°, from −135° to +135° around the top, and stops at both ends instead of
    // wrapping.
    vibeKnob.setRotaryParameters (-0.75f * juce::MathConstants<float>::pi, 0.75f * juce::MathConstants<float>::pi,
                                  true);
    vibeKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    vibeKnob.setDoubleClickReturnValue (true, 0.0);
    addAndMakeVisible (vibeKnob);

    // The arrows step presetIndex through the binding. Each step refreshes the read-out at once,
    // without waiting for the timer.
    presetStepper = ParameterBindings::bindStepper (processor.apvts, "presetIndex", prevPresetButton, nextPresetButton,
                                                    [this] { refreshPresetDisplay(); });
    addAndMakeVisible (prevPresetButton);
    addAndMakeVisible (nextPresetButton);

    presetDisplayLabel.setJustificationType (juce::Justification::centred);
    presetDisplayLabel.setFont (EmbeddedFonts::sans (13.0f));
    presetDisplayLabel.setComponentID ("presetDisplay");
    presetDisplayLabel.setColour (juce::Label::textColourId, juce::Colour (presetTextColour));
    addAndMakeVisible (presetDisplayLabel);
    // Fills the read-out before the first timer tick.
    refreshPresetDisplay();

    resetButton.setTooltip (resetTip);
    resetButton.onClick = [this] { onResetClicked(); };
    addAndMakeVisible (resetButton);

    bypassButton.setClickingTogglesState (true);
    bypassButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (bypassOnColour));
    addAndMakeVisible (bypassButton);

    bprocButton.setTooltip (bprocTip);
    bprocButton.onClick = [this] { openBprocWindow(); };
    addAndMakeVisible (bprocButton);

    zoomButton.setTooltip (zoomTip);
    zoomButton.setColour (juce::TextButton::buttonColourId, juce::Colour (quietBodyColour));
    // Each click moves to the next zoom step and saves it for all instances.
    zoomButton.onClick = [this] { cycleUiScale(); };
    addAndMakeVisible (zoomButton);

    setupMonitorButtons();

    setupBandShiftKnob (bandShiftLowKnob, bandShiftLowLabel, "BAND SHIFT\nBOTTOM", bandShiftLowTip);
    setupBandShiftKnob (bandShiftHighKnob, bandShiftHighLabel, "BAND SHIFT\nTOP", bandShiftHighTip);

    // A double-click returns each kick knob to the value passed here: −18, 100 and 20.
    setupKickKnob (kickThresholdKnob, kickThresholdLabel, "KICK THR", kickThresholdTip, -18.0);
    setupKickKnob (kickFreqKnob, kickFreqLabel, "KICK FREQ", kickFreqTip, 100.0);
    setupKickKnob (kickLoCutKnob, kickLoCutLabel, "LO-CUT", kickLoCutTip, 20.0);
    kickLoCutAttachment = ParameterBindings::bind (p.apvts, "kickDetectLoCutHz", kickLoCutKnob);

    setQuietToggleColours (autoGainButton, autoGainOnColour);
    autoGainButton.setTooltip (autoGainTip);
    addAndMakeVisible (autoGainButton);

    setQuietToggleColours (volMatchButton, volMatchOnColour);
    volMatchButton.setTooltip (volMatchTip);
    volMatchAttachment = ParameterBindings::bind (p.apvts, "volMatch", volMatchButton);
    addAndMakeVisible (volMatchButton);

    addAndMakeVisible (analogEqPanel);

    setupPostSlider (tiltSlider, tiltLabel, "TILT");
    setupPostSlider (volumeSlider, volumeLabel, "VOL");
    setupPostSlider (subSlider, subLabel, "SUB");
    // The SUB slider's text box is narrower than the 48 px that setupPostSlider gives the other
    // two.
    subSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 16);

    addAndMakeVisible (resonancePanel);

    // The sliders made their text boxes before they were children, with the default look; the
    // editor's own makes them again.
    sendLookAndFeelChange();

    // Built and bound, but never added: nobody sees or presses these.
    stackButton.setClickingTogglesState (true);
    autoButton.setClickingTogglesState (true);
    setupHiddenLabel (recipeLabel, "R");
    setupHiddenLabel (aeqCaptureLabel, "C");
    setupHiddenLabel (matchProfileLabel, "P");
    setupHiddenLabel (savePresetLabel, "V");
    recipeLabel.onClick = [this] { onRecipeLabelClicked(); };
    aeqCaptureLabel.onClick = [this] { toggleAeqCaptureMode(); };
    matchProfileLabel.onClick = [this] { chooseMatchReferenceSongs(); };
    savePresetLabel.onClick = [this] { openSavePresetDialog(); };

    // The base size stays fixed. Zoom is applied afterwards as a transform by setUiScale, not by
    // resizing.
    setSize (baseWidth, baseHeight);

    startTimer (timerIntervalMs);
    if (isShowing()) // a host shows the window only after building it; the focus then follows a click
        grabKeyboardFocus();

    EditorDebugSwitches::applyProcessorSwitches (processor);

    // The saved zoom is applied without writing it back.
    setUiScale (UiSettings::readUiScale(), false);

    applySnapshotSwitches();
    LiveProbe::attachIfRequested (*this);
}

PlenwickAudioProcessorEditor::~PlenwickAudioProcessorEditor()
{
    vibeKnob.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

//==============================================================================
void PlenwickAudioProcessorEditor::setupPostSlider (juce::Slider& slider, juce::Label& label, const juce::String& text)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 48, 16);
    slider.setColour (juce::Slider::trackColourId, juce::Colour (postTrackColour));
    slider.setColour (juce::Slider::thumbColourId, OrvelPalette::white (0xD9));
    slider.setDoubleClickReturnValue (true, 0.0);
    addAndMakeVisible (slider);

    setupCaption (label, text, juce::Justification::centredLeft, EmbeddedFonts::sans (10.0f), 0x99);
    addAndMakeVisible (label);
}

void PlenwickAudioProcessorEditor::setupKickKnob (juce::Slider& knob, juce::Label& label, const juce::String& text,
                                                  const juce::String& tooltip, double defaultValue)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setDoubleClickReturnValue (true, defaultValue);
    // The value pops up while dragging and on hover, parented to the editor, and hides after 2000
    // ms.
    knob.setPopupDisplayEnabled (true, true, this, 2000);
    knob.setTooltip (tooltip);
    addAndMakeVisible (knob);

    setupCaption (label, text, juce::Justification::centred, EmbeddedFonts::sans (7.5f, false, 0.1f), 0x61);
    addAndMakeVisible (label);
}

void PlenwickAudioProcessorEditor::setupBandShiftKnob (juce::Slider& knob, juce::Label& label, const juce::String& text,
                                                       const juce::String& tooltip)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 16);
    knob.setDoubleClickReturnValue (true, 0.0);
    knob.setTooltip (tooltip);
    addAndMakeVisible (knob);

    setupCaption (label, text, juce::Justification::centred, EmbeddedFonts::sans (9.0f, false, 0.08f), 0x8C);
    addAndMakeVisible (label);
}

void PlenwickAudioProcessorEditor::setupMonitorButtons()
{
    // The atomic is read once, so the buttons start out showing the mode the processor already
    // has.
    const int mode = processor.monitorMode.load();
    for (size_t i = 0; i < monitorButtons.size(); ++i)
    {
        auto& button = monitorButtons[i];
        button.setButtonText (monitorChoices[i].text);
        button.setTooltip (juce::String (monitorChoices[i].tooltip) + monitorCommonTip);
        button.setClickingTogglesState (true);
        button.setRadioGroupId (monitorRadioGroup);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (quietBodyColour));
        button.setToggleState ((int) i == mode, juce::dontSendNotification);
        // A radio click also switches the other buttons off. Only the button left lit writes its
        // index. The captured reference stays valid because the buttons are array members of the
        // editor.
        button.onClick = [this, &button, i]
        {
            if (button.getToggleState())
                processor.monitorMode.exchange ((int) i);
        };
        addAndMakeVisible (button);
    }
}

void PlenwickAudioProcessorEditor::setupHiddenLabel (ClickableLabel& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (EmbeddedFonts::sans (8.0f));
    label.setColour (juce::Label::textColourId, OrvelPalette::white (hiddenLabelAlpha));
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    // The label must take clicks itself, unlike setupCaption's labels, or its onClick could never
    // fire.
    label.setInterceptsMouseClicks (true, false);
}

//==============================================================================
void PlenwickAudioProcessorEditor::paint (juce::Graphics& g)
{
    // The vibe column's panel and title are drawn at base-size coordinates. The KICK LED is
    // painted here too, not by a child component.
    drawPanelBox (g, { 0.0f, 0.0f, (float) vibeColumnWidth, (float) baseHeight }, false);
    drawPanelTitle (g, "orvel brask", { 0, 0, vibeColumnWidth, 22 }, 17.0f);

    g.setColour (OrvelPalette::white (0x80));
    g.setFont (EmbeddedFonts::sans (9.0f, false, 0.12f));
    g.drawFittedText ("MASTERING & RESTORATION SUITE", { 0, 22, vibeColumnWidth, 20 }, juce::Justification::centred, 1);

    const auto box = kickLedBounds;
    // Before resized has placed the LED, the box is empty and nothing is drawn.
    if (box.getWidth() <= 0 || box.getHeight() <= 0)
        return;

    const auto dot = kickLedDot (box);
    const juce::Colour led (kickLedColour);
    if (kickLedLevel > 0.0f)
    {
        // The glow ring is drawn only while the LED is lit, with its strength following the level.
        // The dot itself runs from alpha 0.25 at rest to 1.0 on a kick.
        g.setColour (led.withAlpha (0.35f * kickLedLevel));
        g.fillEllipse (dot.expanded (3.0f));
    }
    g.setColour (led.withAlpha (0.25f + 0.75f * kickLedLevel));
    g.fillEllipse (dot);

    g.setColour (OrvelPalette::white (0x66));
    g.setFont (EmbeddedFonts::sans (8.5f));
    // The label starts 22 px in, past the dot, which ends at 16.5 px.
    g.drawText ("KICK", box.getX() + 22, box.getY(), juce::jmax (box.getWidth() - 22, 0), box.getHeight(),
                juce::Justification::centredLeft, true);
}

// Returning false leaves every key to the host.
bool PlenwickAudioProcessorEditor::keyPressed (const juce::KeyPress&) { return false; }

void PlenwickAudioProcessorEditor::resized()
{
    // Columns from the left: the vibe column, clipped to the width, then the Analog EQ panel, with
    // whatever is left going to the resonance panel. A narrow window shrinks the later columns
    // first.
    const int W = getWidth();
    const int H = getHeight();

    // Columns.
    const int C = juce::jmin (W, vibeColumnWidth);
    const int A = juce::jmin (W - C, analogEqWidth);
    analogEqPanel.setBounds (C, 0, A, H);
    resonancePanel.setBounds (C + A, 0, W - C - A, H);
    vibeCurve.setBounds (0, 0, C, H);

    // Fixed corner controls.
    bypassButton.setBounds (10, 10, 66, 22);
    recipeLabel.setBounds (10, 59, 16, 12);
    aeqCaptureLabel.setBounds (26, 59, 16, 12);
    matchProfileLabel.setBounds (42, 59, 16, 12);
    savePresetLabel.setBounds (58, 59, 16, 12);
    resetButton.setBounds (C - 76, 10, 66, 22);
    bprocButton.setBounds (C - 76, 36, 66, 22);
    kickLedBounds = { C - 76, 61, 66, 12 };

    // Top band, middle and bottom strip.
    const int top = juce::jmin (H, 42);
    const int strip = juce::jmin (H - top, 34);
    const int middle = H - top - strip;

    const int buttonY = H - strip + 10;
    // With the full 34 px strip this gives min(25, 16) − 2 = 14 px. The clamps keep it at 0 or
    // more when the window is very short.
    const int buttonHeight = juce::jmax (0, juce::jmin (juce::jmax (strip - 9, 0), 16) - 2);
    zoomButton.setBounds (0, buttonY, juce::jmin (C - 44, 44), buttonHeight);
    // The four monitor buttons span 180 px: 50 + 38 + 38 + 42, plus three 4 px gaps. The group is
    // centred in the column.
    const int monitorX = (C - 180) / 2;
    monitorButtons[0].setBounds (monitorX, buttonY, 50, buttonHeight);
    monitorButtons[1].setBounds (monitorX + 54, buttonY, 38, buttonHeight);
    monitorButtons[2].setBounds (monitorX + 96, buttonY, 38, buttonHeight);
    monitorButtons[3].setBounds (monitorX + 138, buttonY, 42, buttonHeight);

    // Rows of the middle, from the top; each takes what it needs of what is left.
    int y = top;
    int left = middle;
    // Hands out a row of up to the wanted height from what is left of the middle, and moves y down
    // past it. Once the middle runs out, rows get zero height.
    const auto takeRow = [&] (int wanted)
    {
        const int row = juce::jmin (wanted, left);
        const int rowTop = y;
        y += row;
        left -= row;
        return std::make_pair (rowTop, row);
    };

    {
        const auto [rowTop, row] = takeRow (40);
        // The preset group is 260 px wide: a 30 px arrow at 5, the 180 px read-out at 40 and the
        // other arrow at 225. The group is centred in the column.
        const int px = (C - 260) / 2;
        const int r = rowTop + (row - 40) / 2;
        prevPresetButton.setBounds (px + 5, r + 5, 30, 30);
        presetDisplayLabel.setBounds (px + 40, r, 180, 40);
        nextPresetButton.setBounds (px + 225, r + 5, 30, 30);
    }
    {
        const auto [rowTop, row] = takeRow (24);
        autoGainButton.setBounds ((C - 90) / 2, rowTop + (row - 18) / 2, 90, 18);
    }
    {
        const auto [rowTop, row] = takeRow (22);
        volMatchButton.setBounds ((C - 90) / 2, rowTop + (row - 18) / 2, 90, 18);
    }
    {
        const auto [rowTop, row] = takeRow (16);
        vibeCurve.readoutArea = juce::Rectangle<int> ((C - 160) / 2, rowTop + (row - 16) / 2, 160, 16).toFloat();
        vibeCurve.repaint();
    }

    // Post row: the bottom of the middle.
    const int postRow = juce::jmin (left, 52);
    const int postTop = top + middle - postRow;
    const int inner = juce::jmax (postRow - 12, 0);
    const int labelHeight = juce::jmin (inner, 14);
    const int labelY = postTop + 6;
    const int sliderY = labelY + labelHeight;
    const int sliderHeight = inner - labelHeight;
    // The three sliders share the column in thirds, with the last taking any remainder. For
    // example, C = 301 gives widths of 100, 100 and 101.
    const int a = juce::jmin (C, C / 3);
    const int b = juce::jmin (C - a, C / 3);
    const int c = C - a - b;
    tiltLabel.setBounds (10, labelY, juce::jmax (a - 20, 0), labelHeight);
    tiltSlider.setBounds (10, sliderY, juce::jmax (a - 20, 0), sliderHeight);
    volumeLabel.setBounds (a + 10, labelY, juce::jmax (b - 20, 0), labelHeight);
    volumeSlider.setBounds (a + 10, sliderY, juce::jmax (b - 20, 0), sliderHeight);
    subLabel.setBounds (a + b + 10, labelY, juce::jmax (c - 20, 0), labelHeight);
    subSlider.setBounds (a + b + 10, sliderY, juce::jmax (c - 20, 0), sliderHeight);

    // Knob area: between the read-out row and the post row.
    const int knobTop = y;
    // The knob area is whatever the four rows and the post row leave.
    const int knobHeight = left - postRow;
    const int shiftLabelHeight = juce::jmin (knobHeight, 24);
    bandShiftLowLabel.setBounds (10, knobTop, 66, shiftLabelHeight);
    bandShiftHighLabel.setBounds (C - 76, knobTop, 66, shiftLabelHeight);
    // The band shift knobs are centred in the space under their two-line captions.
    const int shiftKnobY = knobTop + shiftLabelHeight + (knobHeight - shiftLabelHeight - 60) / 2;
    bandShiftLowKnob.setBounds (13, shiftKnobY, 60, 60);
    bandShiftHighKnob.setBounds (C - 73, shiftKnobY, 60, 60);
    vibeKnob.setBounds ((C - 148) / 2, knobTop + (knobHeight - 148) / 2, 148, 148);
    // vibeCurve draws around the knob, so it gets the knob's bounds each time the knob moves.
    vibeCurve.knobArea = vibeKnob.getBounds().toFloat();
    vibeCurve.repaint();

    // Kick row, hung below the vibe knob.
    const auto knob = vibeKnob.getBounds();
    const int cx = knob.getX() + knob.getWidth() / 2;
    const int cy = knob.getY() + knob.getHeight() / 2;
    const int radius = juce::jmin (knob.getWidth(), knob.getHeight()) / 2;
    // The kick labels sit 2 px below the vibe knob's circle and the knobs 14 px below it. The
    // three 34 px knobs are centred at cx − 79, cx and cx + 79, each under a 54 px label with the
    // same centre.
    const int kickLabelY = cy + radius + 2;
    const int kickKnobY = cy + radius + 14;
    kickThresholdLabel.setBounds (cx - 106, kickLabelY, 54, 12);
    kickThresholdKnob.setBounds (cx - 96, kickKnobY, 34, 34);
    kickLoCutLabel.setBounds (cx - 27, kickLabelY, 54, 12);
    kickLoCutKnob.setBounds (cx - 17, kickKnobY, 34, 34);
    kickFreqLabel.setBounds (cx + 52, kickLabelY, 54, 12);
    kickFreqKnob.setBounds (cx + 62, kickKnobY, 34, 34);
}

//==============================================================================
void PlenwickAudioProcessorEditor::timerCallback()
{
    // A click read off the window system's connection during a paint is handled now, not at the
    // connection's next traffic.
    platform::handOnQueuedWindowInput();
    // Also picks up presetIndex changes that do not come through the arrows.
    refreshPresetDisplay();

    const float before = kickLedLevel;
    const int kicks = processor.getKickCount();
    // Any change in the count, even a jump of several kicks, lights the LED fully. Otherwise it
    // fades by one step.
    if (kicks != lastKickCount)
    {
        lastKickCount = kicks;
        kickLedLevel = 1.0f;
    }
    else
    {
        kickLedLevel = juce::jmax (0.0f, kickLedLevel - kickLedFallPerTick);
    }

    // Only a change in level causes a repaint, and only of the LED's area.
    if (kickLedLevel != before && !kickLedBounds.isEmpty())
        repaint (kickLedRepaintArea());
}

juce::Rectangle<int> PlenwickAudioProcessorEditor::kickLedRepaintArea() const
{
    if (kickLedBounds.isEmpty())
        return {};
    // The glow reaches 3 px past the dot. In a 12 px high box it spills 1.5 px above and below, so
    // the union keeps those edges from staying stale.
    const auto glow = kickLedDot (kickLedBounds).expanded (3.0f).getSmallestIntegerContainer();
    return kickLedBounds.getUnion (glow);
}

//==============================================================================
void PlenwickAudioProcessorEditor::refreshPresetDisplay()
{
    PresetChoiceRow::show (presetDisplayLabel,
                           dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("presetIndex")));
}

//==============================================================================
void PlenwickAudioProcessorEditor::onResetClicked() { processor.resetVibeAndAeq(); }

// The window is opened on the processor's band-processor model.
void PlenwickAudioProcessorEditor::openBprocWindow()
{
    // The processor owns the model and closes the window before the model goes.
    BandProcUi::launchBprocWindow (bprocModelOf (processor));
}

void PlenwickAudioProcessorEditor::onRecipeLabelClicked()
{
    // A failed export says nothing and leaves the clipboard as it was.
    const auto path = processor.exportRecipe();
    if (path.isNotEmpty())
        UiDialogs::current().copyToClipboard (path);
}

void PlenwickAudioProcessorEditor::toggleAeqCaptureMode()
{
    // The faint C label grows brighter while capture mode is on. It is the only sign of the mode
    // outside the panel.
    analogEqPanel.setCaptureMode (!analogEqPanel.isCaptureMode());
    aeqCaptureLabel.setColour (
        juce::Label::textColourId,
        OrvelPalette::white (analogEqPanel.isCaptureMode() ? captureLabelOnAlpha : hiddenLabelAlpha));
}

void PlenwickAudioProcessorEditor::openSavePresetDialog()
{
    UiDialogs::NameRequest request;
    request.title = "Save Preset";
    request.message =
        "Save the current sound as a new preset. It won't appear in the preset browser until the plugin is reloaded.";
    request.confirmText = "Save";
    request.cancelText = "Cancel";

    // The dialog outlives this window when the host closes it first; its answer then does nothing.
    UiDialogs::current().askForName (request,
                                     [editor = juce::Component::SafePointer<PlenwickAudioProcessorEditor> (this)] (
                                         int result, const juce::String& name)
                                     {
                                         if (editor != nullptr)
                                             editor->onSavePresetDialogClosed (result, name);
                                     });
}

void PlenwickAudioProcessorEditor::onSavePresetDialogClosed (int result, const juce::String& name)
{
    // Only result 1, the Save button, saves.
    if (result != 1)
        return;

    juce::String error;
    // Any failure is reported through error. An empty error means the preset was saved.
    processor.saveVibePreset (error, name);
    if (error.isNotEmpty())
        UiDialogs::current().showNotice ({ UiDialogs::Notice::Kind::warning, "Couldn't save preset", error });
}

//==============================================================================
void PlenwickAudioProcessorEditor::setScaleFactor (float newHostScale)
{
    // A non-finite, zero or negative host scale falls back to 1.
    hostScale = std::isfinite (newHostScale) && newHostScale > 0.0f ? newHostScale : 1.0f;
    applyScaleTransform();
}

void PlenwickAudioProcessorEditor::setUiScale (float scale, bool persist)
{
    // The requested scale is snapped first, and the button shows it as a percentage. For example,
    // 1.25 shows as "125%".
    currentUiScale = UiSettings::snapUiScale (scale);
    zoomButton.setButtonText (juce::String (juce::roundToInt (currentUiScale * 100.0f)) + "%");
    applyScaleTransform();

    if (persist)
        UiSettings::writeUiScale (currentUiScale);
}

void PlenwickAudioProcessorEditor::cycleUiScale()
{
    // The thresholds lie between the steps, so any snapped value still moves forward: below 1.2
    // goes to 125%, below 1.4 goes to 150%, and anything else wraps to 100%.
    if (currentUiScale < 1.2f)
        setUiScale (1.25f, true);
    else if (currentUiScale < 1.4f)
        setUiScale (1.5f, true);
    else
        setUiScale (1.0f, true);
}

void PlenwickAudioProcessorEditor::applyScaleTransform()
{
    // The two factors multiply. For example, a host scale of 2 at 125% zoom draws at 2.5.
    juce::AudioProcessorEditor::setScaleFactor (hostScale * currentUiScale);
}

juce::PropertiesFile::Options PlenwickAudioProcessorEditor::makeUiSettingsOptions() { return UiSettings::options(); }

// Defined here, so that the processor's folder never includes the editor's.
juce::AudioProcessorEditor* PlenwickAudioProcessor::createEditor() { return new PlenwickAudioProcessorEditor (*this); }
