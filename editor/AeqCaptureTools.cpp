// The Analog EQ panel's capture tools: NEW, the knob box, the +6/-6 switch, CAPTURE, DEL and
// TO BPROC. Each calls one processor operation; failures show in a warning box, successes by a
// short change of the pressed button's text.

#include "core/PlenwickAudioProcessor.h"
#include "editor/AnalogEqPanel.h"
#include "ui_kit/UiClock.h"
#include "ui_kit/UiDialogs.h"

namespace
{
// Fixed widths of the capture row, left to right, with 3-px gaps: 299 px in all.
constexpr int newWidth = 36, knobBoxWidth = 58, stepWidth = 30, captureWidth = 62, deleteWidth = 34, toBprocWidth = 64,
              captureGap = 3;
// Five gaps between six tools; layoutCaptureRow centres this total and steps through the same
// widths.
constexpr int rowWidth =
    newWidth + knobBoxWidth + stepWidth + captureWidth + deleteWidth + toBprocWidth + 5 * captureGap;

const char* const newTip = "Create a new, empty user Analog EQ preset (appears after reloading the plugin)";
const char* const knobBoxTip = "Which knob the captured BPROC sound goes to";
const char* const stepTip = "Click to switch: +6 = the knob turned fully up, -6 = fully down";
const char* const captureTip = "Store the current BPROC settings (all modes + Q) as this knob's +6/-6 sound in the "
                               "selected user preset, then clear BPROC so you hear the knob on its own";
const char* const deleteTip = "Remove this knob's +6/-6 sound from the selected user preset";
const char* const toBprocTip = "Move the current sound (all Analog EQ knobs + VIBE + BPROC) into the BPROC window and "
                               "zero the knobs - sounds the same, but can now be edited in BPROC and captured";

// Every processor error in these tools reaches the user through this warning notice, with the
// returned string as its message.
void warn (const juce::String& title, const juce::String& message)
{
    UiDialogs::current().showNotice ({ UiDialogs::Notice::Kind::warning, title, message });
}
} // namespace

// Wires each tool to its handler and adds them as hidden children: setCaptureMode shows them and
// hides the model buttons.
void AnalogEqPanel::setupCaptureTools()
{
    newPresetButton.setTooltip (newTip);
    newPresetButton.onClick = [this] { openNewPresetDialog(); };

    // Ids are band + 1 because a combo box id of 0 means nothing selected; chosenCaptureKnob reads
    // the 0-based index back, which equals the band.
    for (int band = 0; band < numBands; ++band)
        captureKnobBox.addItem (bandLabels()[band], band + 1);
    // The first band is preselected without a change notification, so CAPTURE and DEL have a
    // target before any knob is dragged.
    captureKnobBox.setSelectedId (1, juce::dontSendNotification);
    captureKnobBox.setTooltip (knobBoxTip);

    captureStepButton.setTooltip (stepTip);
    captureStepButton.onClick = [this] { toggleCaptureStep(); };
    captureButton.setTooltip (captureTip);
    captureButton.onClick = [this] { onCaptureClicked(); };
    deleteStepButton.setTooltip (deleteTip);
    deleteStepButton.onClick = [this] { onDeleteStepClicked(); };
    toBprocButton.setTooltip (toBprocTip);
    toBprocButton.onClick = [this] { onToBprocClicked(); };

    for (auto* tool : captureTools())
        addChildComponent (tool);
}

// setupCaptureTools and setCaptureMode both walk this list, so a new tool must be added here as
// well as to the row in layoutCaptureRow.
std::array<juce::Component*, 6> AnalogEqPanel::captureTools()
{
    return { &newPresetButton, &captureKnobBox, &captureStepButton, &captureButton, &deleteStepButton, &toBprocButton };
}

// Centred at its fixed widths, even when that reaches past the panel's edges.
void AnalogEqPanel::layoutCaptureRow (int y, int height)
{
    // Integer division truncates: a panel 280 px wide gives (280 - 299) / 2 = -9, so the row
    // spills 9 px past the left edge and 10 px past the right.
    int x = (getWidth() - rowWidth) / 2;
    const std::pair<juce::Component*, int> row[] = {
        { &newPresetButton, newWidth },   { &captureKnobBox, knobBoxWidth },  { &captureStepButton, stepWidth },
        { &captureButton, captureWidth }, { &deleteStepButton, deleteWidth }, { &toBprocButton, toBprocWidth },
    };
    for (const auto& [tool, width] : row)
    {
        tool->setBounds (x, y, width, height);
        // A gap follows every tool, the last included, which only moves x past the row's end.
        x += width + captureGap;
    }
}

void AnalogEqPanel::openNewPresetDialog()
{
    UiDialogs::NameRequest request;
    request.title = "New Analog EQ Preset";
    request.message = "Creates an empty preset of your own. It appears in the Analog EQ browser after the plugin "
                      "is reloaded.";
    request.confirmText = "Create";

    // The dialog may be answered after the editor closed: the reply then does nothing.
    UiDialogs::current().askForName (
        request,
        [panel = juce::Component::SafePointer<AnalogEqPanel> (this)] (int result, const juce::String& name)
        {
            // Only result 1 goes on to create the preset; any other answer drops the entered name.
            if (result == 1 && panel != nullptr)
                panel->createPresetNamed (name);
        });
}

void AnalogEqPanel::createPresetNamed (const juce::String& name)
{
    juce::String message;
    // The processor answers with an error string: non-empty means failure, empty means the preset
    // was made.
    const auto error = processor.createAeqPreset (message, name);
    if (error.isNotEmpty())
        warn ("Couldn't create preset", error);
    else
        UiDialogs::current().showNotice (
            { UiDialogs::Notice::Kind::information, "Preset created",
              "Reload the plugin, then select it in the Analog EQ browser to start capturing." });
}

void AnalogEqPanel::toggleCaptureStep()
{
    // capturePlus picks which of the knob's two stored sounds, +6 or -6, CAPTURE and DEL act on;
    // the button text follows it.
    capturePlus = !capturePlus;
    captureStepButton.setButtonText (capturePlus ? "+6" : "-6");
}

void AnalogEqPanel::selectCaptureKnob (int band)
{
    // Called when a band knob starts a drag; outside capture mode the box keeps its choice, so
    // ordinary knob moves don't retarget the capture.
    if (captureMode)
        captureKnobBox.setSelectedId (band + 1, juce::dontSendNotification);
}

// getSelectedItemIndex gives -1 when nothing is selected, and that value is passed on to the
// processor as the knob.
int AnalogEqPanel::chosenCaptureKnob() const { return captureKnobBox.getSelectedItemIndex(); }

void AnalogEqPanel::onCaptureClicked()
{
    juce::String message;
    // On success only the button text changes: SAVED for flashMs, then back to CAPTURE.
    const auto error = processor.captureBprocToAeqKnob (message, chosenCaptureKnob(), capturePlus);
    if (error.isNotEmpty())
        warn ("Couldn't capture", error);
    else
        flashButtonText (captureButton, "SAVED", "CAPTURE");
}

void AnalogEqPanel::onDeleteStepClicked()
{
    juce::String message;
    // Same error-string convention as capture; the flash restores DEL, the button's normal
    // caption.
    const auto error = processor.deleteAeqKnobStep (message, chosenCaptureKnob(), capturePlus);
    if (error.isNotEmpty())
        warn ("Couldn't delete", error);
    else
        flashButtonText (deleteStepButton, "OK", "DEL");
}

void AnalogEqPanel::onToBprocClicked()
{
    // sendToBproc returns nothing to check, so DONE is flashed on every press.
    processor.sendToBproc();
    flashButtonText (toBprocButton, "DONE", "TO BPROC");
}

// Each press schedules its own restore, so a second press within the time shortens its text's
// showing to what is left of the first one's.
void AnalogEqPanel::flashButtonText (juce::Button& button, const juce::String& temporaryText,
                                     const juce::String& restoreText)
{
    button.setButtonText (temporaryText);
    // The SafePointer lets the restore skip a button deleted before flashMs passes; restoreText is
    // copied in because the caller's string may be gone by then.
    ui::clock().callAfterDelay (flashMs,
                                [target = juce::Component::SafePointer<juce::Button> (&button), restoreText]
                                {
                                    if (target != nullptr)
                                        target->setButtonText (restoreText);
                                });
}
