/*
 * Builds and lays out the Analog EQ panel: a four-column grid of band knobs, each with small SHIFT
 * and Q knobs, a preset stepper with its name display, four EQ-model radio buttons and, in capture
 * mode, the capture row set up in AeqCaptureTools. Controls bind to processor parameters by
 * band-suffixed ids such as aeqKnob3, aeqShift3 and aeqQ3. A timer re-reads the preset name and
 * model choice every tick. setCaptureMode swaps the model buttons for the capture tools, which
 * share one row, and lays the panel out again.
 */
#include "editor/AnalogEqPanel.h"

#include "core/PlenwickAudioProcessor.h"
#include "editor/PresetChoiceRow.h"
#include "ui_kit/EmbeddedFonts.h"
#include "ui_kit/PanelDrawing.h"
#include "ui_kit/UiSymbols.h"

#include <cmath>

namespace
{
// Knobs sweep 270 degrees, from -135 to +135 around twelve o'clock.
constexpr float rotaryStart = -0.75f * juce::MathConstants<float>::pi;
constexpr float rotaryEnd = 0.75f * juce::MathConstants<float>::pi;
constexpr int smallKnobPopupMs = 2000;

// Colours are ARGB: the top byte is opacity, so 0xB2 gives white at about 70 percent.
constexpr juce::uint32 bandLabelColour = 0xB2FFFFFFu;
constexpr juce::uint32 smallLabelColour = 0x73FFFFFFu;
constexpr juce::uint32 presetDisplayTextColour = 0xC7FFFFFFu;
constexpr juce::uint32 modelBodyColour = 0x1A8C8C8Cu;
constexpr juce::uint32 modelOnColour = 0xFFD933D9u;
constexpr juce::uint32 modelTextOffColour = 0x668C8C8Cu;
constexpr juce::uint32 modelTextOnColour = 0xE6FFFFFFu;

// Indexed by button position, so entry k names the button that writes eqModel index k.
const char* const modelNames[] = { "CLEAN", "MASTER", "RICH", "PASSIVE" };
const char* const modelTip = "EQ model: changes the sound of the BPROC EQ, not its settings";
const char* const shiftTip =
    "Shifts everything this knob does down (left) or up (right), up to one octave. Double-click = 0";
const char* const qTip =
    "Q of this knob's EQ: left = wider, right = narrower (Q 0.3..4.8 around 1.2). Double-click = no change";

void setupCaption (juce::Label& label, const juce::String& text, float height, juce::uint32 colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (EmbeddedFonts::sans (height));
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    // Captions let clicks through to whatever lies beneath them.
    label.setInterceptsMouseClicks (false, false);
}

void setupRotary (juce::Slider& knob)
{
    knob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Passing true stops the knob at each end instead of letting it wrap round.
    knob.setRotaryParameters (rotaryStart, rotaryEnd, true);
    // Alt-click returns to the default as well as a double click does.
    knob.setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
}
} // namespace

//==============================================================================
void AnalogEqPanel::SurpriseAwareSlider::mouseDown (const juce::MouseEvent& event)
{
    // With no check set, or one that returns false, the press reaches the slider as normal;
    // otherwise the slider never sees it.
    if (surpriseModeCheck && surpriseModeCheck (event))
    {
        if (onSurpriseClick)
            onSurpriseClick();
        return;
    }
    juce::Slider::mouseDown (event);
}

//==============================================================================
const juce::StringArray& AnalogEqPanel::bandLabels()
{
    // Built once on first call; index k is band k's caption and tooltip frequency.
    static const juce::StringArray labels{
        "40", "80", "125", "250", "500", "1k", "2k", "4k", "6.5k", "8k", "10k", "14k"
    };
    return labels;
}

AnalogEqPanel::AnalogEqPanel (PlenwickAudioProcessor& p)
    : processor (p)
{
    for (int band = 0; band < numBands; ++band)
        setupBandKnob (band);

    prevPresetButton.setButtonText (UiSymbols::leftTriangle());
    nextPresetButton.setButtonText (UiSymbols::rightTriangle());
    // The stepper's callback refreshes the name at once, without waiting for the next timer tick.
    presetStepper = ParameterBindings::bindStepper (processor.apvts, "aeqPresetIndex", prevPresetButton,
                                                    nextPresetButton, [this] { refreshPresetDisplay(); });
    addAndMakeVisible (prevPresetButton);
    addAndMakeVisible (nextPresetButton);

    presetDisplayLabel.setJustificationType (juce::Justification::centred);
    presetDisplayLabel.setFont (EmbeddedFonts::sans (12.0f));
    presetDisplayLabel.setColour (juce::Label::textColourId, juce::Colour (presetDisplayTextColour));
    presetDisplayLabel.setComponentID ("presetDisplay");
    addAndMakeVisible (presetDisplayLabel);
    refreshPresetDisplay();

    setupEqModelButtons();
    setupCaptureTools();

    startTimer (timerIntervalMs);
}

AnalogEqPanel::~AnalogEqPanel()
{
    // Stopping first keeps timerCallback from running on a panel being torn down.
    stopTimer();
    // The knobs refer to the member knobLookAndFeel; clearing the reference first leaves no knob
    // pointing at it while members are destroyed.
    for (auto& band : knobs)
        band.knob.setLookAndFeel (nullptr);
}

void AnalogEqPanel::setupBandKnob (int band)
{
    auto& controls = knobs[(size_t) band];
    const auto& text = bandLabels()[band];

    auto& knob = controls.knob;
    knob.setLookAndFeel (&knobLookAndFeel);
    setupRotary (knob);
    knob.setTooltip ("Analog EQ " + text + "Hz - drag up to boost, down to cut.");
    // Surprise sweeps start from a click only when the check says so; this panel never does, so
    // every press turns the knob.
    knob.surpriseModeCheck = [] (const juce::MouseEvent&) { return false; };
    knob.onSurpriseClick = [this, band] { processor.toggleKnobSweep (band); };
    // In capture mode, starting a drag on a band knob also selects that band in the capture knob
    // box.
    knob.onDragStart = [this, band] { selectCaptureKnob (band); };
    addAndMakeVisible (knob);
    // Parameter ids are the prefix and band, from aeqKnob0 upward.
    controls.knobAttachment = ParameterBindings::bind (processor.apvts, "aeqKnob" + juce::String (band), knob);

    setupCaption (controls.label, text, 10.0f, bandLabelColour);
    addAndMakeVisible (controls.label);

    makeSmallKnob (band, controls.shiftKnob, controls.shiftAttachment, controls.shiftLabel, "aeqShift", "SHIFT",
                   shiftTip);
    makeSmallKnob (band, controls.qKnob, controls.qAttachment, controls.qLabel, "aeqQ", "Q", qTip);
}

void AnalogEqPanel::makeSmallKnob (int band, juce::Slider& knob, ParameterBinding& attachment, juce::Label& label,
                                   const juce::String& parameterPrefix, const juce::String& labelText,
                                   const juce::String& tooltip)
{
    setupRotary (knob);
    // The value popup shows while dragging and on hover, for smallKnobPopupMs.
    knob.setPopupDisplayEnabled (true, true, this, smallKnobPopupMs);
    knob.setTooltip (tooltip);
    addAndMakeVisible (knob);
    // Same scheme as the band knob: SHIFT of band 3 binds aeqShift3, its Q aeqQ3.
    attachment = ParameterBindings::bind (processor.apvts, parameterPrefix + juce::String (band), knob);

    setupCaption (label, labelText, 8.5f, smallLabelColour);
    addAndMakeVisible (label);
}

void AnalogEqPanel::setupEqModelButtons()
{
    for (size_t k = 0; k < eqModelButtons.size(); ++k)
    {
        auto& button = eqModelButtons[k];
        button.setButtonText (modelNames[k]);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (modelBodyColour));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (modelOnColour));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (modelTextOffColour));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (modelTextOnColour));
        button.setTooltip (modelTip);
        addAndMakeVisible (button);
    }
    eqModelBinding = ParameterBindings::bindRadioGroup (
        processor.apvts, "eqModel", { &eqModelButtons[0], &eqModelButtons[1], &eqModelButtons[2], &eqModelButtons[3] },
        [this] (int index) {
            // The pressed button's index is written as the plain choice value, so RICH writes 2.
            ParameterBindings::writePlain (processor.apvts, "eqModel", (float) index, ParameterBindings::Gesture::own);
        });
    eqModelBinding->showValue();
}

//==============================================================================
void AnalogEqPanel::paint (juce::Graphics& g)
{
    drawPanelBox (g, getLocalBounds().toFloat(), true);
    // The title strip is capped at 26 px, the same height resized reserves above the rows.
    drawPanelTitle (g, "ANALOG EQ", { 0, 0, getWidth(), juce::jmin (getHeight(), 26) }, 15.0f);
}

// Whole pixels throughout; every size is clamped at 0, so a panel squeezed below its content
// overlaps rather than inverts.
void AnalogEqPanel::resized()
{
    const int W = getWidth();
    const int H = getHeight();

    const int titleHeight = juce::jmin (H, 26);
    // Up to 20 px below the title for the top row, which the model buttons and capture tools
    // share.
    const int rowHeight = juce::jmin (H - titleHeight, 20);
    const int rest = H - titleHeight - rowHeight;
    const int rowBottom = titleHeight + rowHeight;
    const int usable = juce::jmax (W - 20, 0);

    const int rowY = titleHeight + 1;
    const int rowButtonHeight = juce::jmax (rowHeight - 2, 0);
    layoutTopRow (rowY, rowButtonHeight);
    // Both rows get the same place; setCaptureMode keeps only one of them visible.
    layoutCaptureRow (rowY, rowButtonHeight);

    // With W 400 and H 300: title 26, row 20, rest 254; the preset row takes 36, its buttons 28 px
    // high at y 50, prev at x 10, next at x 360 and the label between them 320 px wide.
    const int presetRowDepth = juce::jmin (rest, 36);
    const int presetY = rowBottom + 4;
    const int presetHeight = juce::jmax (presetRowDepth - 8, 0);
    const int prevWidth = juce::jmin (usable, 30);
    const int nextWidth = juce::jmin (usable - prevWidth, 30);
    prevPresetButton.setBounds (10, presetY, prevWidth, presetHeight);
    nextPresetButton.setBounds (10 + usable - nextWidth, presetY, nextWidth, presetHeight);
    presetDisplayLabel.setBounds (10 + prevWidth, presetY, usable - prevWidth - nextWidth, presetHeight);

    // Four columns over the width less 12 px, three rows over what is left below the preset row
    // less 12 px; at 400 by 300 a cell is 97 by 68 and the grid starts at y 82.
    const int cellWidth = juce::jmax (W - 12, 0) / 4;
    const int cellHeight = juce::jmax (rest - presetRowDepth - 12, 0) / 3;
    const int gridTop = rowBottom + presetRowDepth;
    const int labelHeight = juce::jmin (cellHeight, 14);
    // The SHIFT/Q pair needs 31 px; a taller cell pushes it to the bottom, a shorter one squeezes
    // it and centres the shortfall. With cellHeight 40: labelHeight 14, pairSpace 26, pairOffset
    // 14 + (-5) / 2 = 12.
    const int pairSpace = juce::jmin (cellHeight - labelHeight, 31);
    const int pairOffset = (cellHeight - pairSpace) + (pairSpace - 31) / 2;

    for (int band = 0; band < numBands; ++band)
    {
        auto& controls = knobs[(size_t) band];
        const int left = (band % 4) * cellWidth;
        const int top = gridTop + (band / 4) * cellHeight;
        // The pair is treated as 54 px wide and centred in the cell: at cellWidth 97, pairLeft is
        // left + 21.
        const int pairLeft = left + (cellWidth - 54) / 2;

        controls.label.setBounds (left + 6, top + 6, cellWidth, labelHeight);
        // The band knob takes what is left between its label and the pair, 4 px less.
        controls.knob.setBounds (left + 10, top + 8 + labelHeight, juce::jmax (cellWidth - 8, 0),
                                 juce::jmax (cellHeight - labelHeight - pairSpace - 4, 0));
        controls.shiftKnob.setBounds (pairLeft + 6, top + 6 + pairOffset, 22, 22);
        controls.shiftLabel.setBounds (pairLeft, top + 28 + pairOffset, 34, 9);
        controls.qKnob.setBounds (pairLeft + 38, top + 6 + pairOffset, 22, 22);
        controls.qLabel.setBounds (pairLeft + 32, top + 28 + pairOffset, 34, 9);
    }
}

// The four model buttons share the usable width; what is left after each button and gap is all
// the next one may take.
void AnalogEqPanel::layoutTopRow (int y, int height)
{
    const int W = getWidth();
    int remaining = juce::jmax (W - 20, 0);
    int x = 10;
    for (auto& button : eqModelButtons)
    {
        // Each button takes a quarter of the width after 20 px of margins and three 3 px gaps, 29
        // in all: at W 400 that is 92, and the clamp to remaining keeps the last ones from
        // overrunning a narrow panel.
        const int width = juce::jmax (0, juce::jmin (remaining, (W - 29) / 4));
        button.setBounds (x, y, width, height);
        remaining -= width;
        // The gap shrinks to what remains, so x never passes the usable width.
        const int gap = juce::jmin (remaining, 3);
        remaining -= gap;
        x += width + gap;
    }
}

void AnalogEqPanel::setCaptureMode (bool shouldCapture)
{
    captureMode = shouldCapture;
    // Model buttons and capture tools swap visibility, then the layout is redone for the tools now
    // shown.
    for (auto& button : eqModelButtons)
        button.setVisible (!captureMode);
    for (auto* tool : captureTools())
        tool->setVisible (captureMode);
    resized();
}

//==============================================================================
void AnalogEqPanel::timerCallback()
{
    refreshPresetDisplay();
    // Re-read each tick so parameter changes not made through these controls still show.
    eqModelBinding->showValue();
}

juce::AudioParameterChoice* AnalogEqPanel::presetChoice() const
{
    // The cast gives null when the parameter is missing or is not a choice parameter.
    return dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter ("aeqPresetIndex"));
}

void AnalogEqPanel::refreshPresetDisplay() { PresetChoiceRow::show (presetDisplayLabel, presetChoice()); }
