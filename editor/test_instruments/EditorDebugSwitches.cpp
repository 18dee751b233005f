/*
 * Reads the editor's debug environment variables and drives the unattended screenshot sequence.
 * applySnapshotSettings sets parameters, the vibe curve's test pattern and the processors page
 * from whichever snapshot variables are set, and returns the image file. applySnapshotSwitches
 * then toggles capture mode if asked and schedules writeUiSnapshot for 1500 ms later. That call
 * writes the editor image and then either quits or builds the posed band-processor view. In the
 * second case, writeBprocSnapshot writes that view 200 ms later and quits. Both delayed steps hold
 * the editor through a SafePointer, so a closed editor stops the chain.
 */
#include "editor/test_instruments/EditorDebugSwitches.h"

#include "core/PlenwickAudioProcessor.h"
#include "editor/PlenwickAudioProcessorEditor.h"
#include "editor/VibeCurveComponent.h"
#include "editor/test_instruments/BprocSnapshot.h"
#include "panels/processors/ResonancePanel.h"
#include "platform/Platform.h"
#include "ui_kit/ParameterBindings.h"
#include "ui_kit/UiClock.h"

#include <cmath>

namespace EditorDebugSwitches
{
namespace
{
// A value set straight on the parameter as the host would see an automation point.
void setParameterPlain (PlenwickAudioProcessor& processor, const juce::String& id, float value)
{
    ParameterBindings::writePlain (processor.apvts, id, value, ParameterBindings::Gesture::none);
}

// isSet accepts any non-empty value, unlike isOn, which needs exactly "1"; a value of "0"
// therefore counts as set here.
bool isSet (const juce::String& variable) { return platform::environmentVariable (variable).isNotEmpty(); }

// Each lab switch that is exactly "1" selects its tab. When several are on, the last one in the
// list below is the tab left showing.
struct LabSwitch
{
    const char* variable;
    int tab;
};

// In the order they are read: a later one wins.
constexpr LabSwitch labSwitches[] = {
    { "ORVEL_UI_SNAPSHOT_LABMATCH", ResonancePanel::MATCH }, { "ORVEL_UI_SNAPSHOT_LABGLUE", ResonancePanel::GLUE },
    { "ORVEL_UI_SNAPSHOT_LABTAPE", ResonancePanel::CRUSH },  { "ORVEL_UI_SNAPSHOT_LABMULTI", ResonancePanel::MULTI },
    { "ORVEL_UI_SNAPSHOT_LABTRANS", ResonancePanel::TRANS }, { "ORVEL_UI_SNAPSHOT_LABVERB", ResonancePanel::VERB },
    { "ORVEL_UI_SNAPSHOT_LABMS", ResonancePanel::MS },       { "ORVEL_UI_SNAPSHOT_LABNY", ResonancePanel::NY },
};
} // namespace

bool isOn (const juce::String& variable) { return platform::environmentVariable (variable) == "1"; }

// getIntValue takes the leading integer, so "12abc" reads 12 and "abc" reads 0.
int readInteger (const juce::String& variable) { return platform::environmentVariable (variable).getIntValue(); }

float readNumber (const juce::String& variable)
{
    const float value = platform::environmentVariable (variable).getFloatValue();
    return std::isfinite (value) ? value : 0.0f;
}

void applyProcessorSwitches (PlenwickAudioProcessor& processor)
{
    // The two switches are independent; with both on, surprise mode is set before the recipe is
    // exported.
    if (isOn ("ORVEL_DEBUG_FORCE_SURPRISE"))
        processor.setSurpriseMode (true);
    if (isOn ("ORVEL_DEBUG_EXPORT_RECIPE"))
        processor.exportRecipe();
}

juce::File applySnapshotSettings (PlenwickAudioProcessor& processor, VibeCurveComponent& vibeCurve,
                                  ResonancePanel& resonancePanel)
{
    const auto imagePath = platform::environmentVariable ("ORVEL_UI_SNAPSHOT");
    // Without ORVEL_UI_SNAPSHOT nothing else is read, and the empty File tells the caller to stop.
    if (imagePath.isEmpty())
        return {};

    // A variable that is not set leaves its setting as the user left it.
    if (isSet ("ORVEL_UI_SNAPSHOT_PRESET"))
        setParameterPlain (processor, "presetIndex", (float) readInteger ("ORVEL_UI_SNAPSHOT_PRESET"));
    // VIBE is clamped to 0..1 before it is written, e.g. 1.7 becomes 1; the band shifts below are
    // clamped to -1..1 the same way.
    if (isSet ("ORVEL_UI_SNAPSHOT_VIBE"))
        setParameterPlain (processor, "vibeAmount", juce::jlimit (0.0f, 1.0f, readNumber ("ORVEL_UI_SNAPSHOT_VIBE")));
    if (isOn ("ORVEL_UI_SNAPSHOT_FAKEDYN"))
        vibeCurve.forcedDynamics = true;
    if (isSet ("ORVEL_UI_SNAPSHOT_SHIFTLOW"))
        setParameterPlain (processor, "bandShiftLow",
                           juce::jlimit (-1.0f, 1.0f, readNumber ("ORVEL_UI_SNAPSHOT_SHIFTLOW")));
    if (isSet ("ORVEL_UI_SNAPSHOT_SHIFTHIGH"))
        setParameterPlain (processor, "bandShiftHigh",
                           juce::jlimit (-1.0f, 1.0f, readNumber ("ORVEL_UI_SNAPSHOT_SHIFTHIGH")));
    // The numbered page is set first, so any lab switch that is on overrides it.
    if (isSet ("ORVEL_UI_SNAPSHOT_PAGE"))
        resonancePanel.setTab (readInteger ("ORVEL_UI_SNAPSHOT_PAGE"));
    for (const auto& lab : labSwitches)
        if (isOn (lab.variable))
            resonancePanel.setTab (lab.tab);

    // The path is read again through readPath, so a relative value resolves against the working
    // folder.
    return readPath ("ORVEL_UI_SNAPSHOT");
}

juce::File readPath (const juce::String& variable)
{
    const auto path = platform::environmentVariable (variable);
    if (path.isEmpty())
        return {};
    // A relative path resolves under the working directory current at the time of the call.
    return juce::File::isAbsolutePath (path) ? juce::File (path)
                                             : juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

bool writeComponentImage (juce::Component& component, const juce::File& target)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);

    // The inner scope closes the stream before the temporary takes the target's place. Any failure
    // returns false, and the temporary is dropped with the target left as it was.
    juce::TemporaryFile temporary (target);
    {
        juce::FileOutputStream out (temporary.getFile(), 16384);
        if (!out.openedOk())
            return false;
        juce::PNGImageFormat png;
        if (!png.writeImageToStream (image, out))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

void quitStandaloneApp()
{
    if (juce::JUCEApplicationBase::isStandaloneApp())
        juce::JUCEApplicationBase::quit();
}
} // namespace EditorDebugSwitches

//==============================================================================
void PlenwickAudioProcessorEditor::applySnapshotSwitches()
{
    const auto image = EditorDebugSwitches::applySnapshotSettings (processor, vibeCurve, resonancePanel);
    // An empty file means no snapshot was asked for, so capture mode and the delayed writes are
    // skipped.
    if (image == juce::File())
        return;

    // Read after the page switches, in the order the variables are listed.
    if (EditorDebugSwitches::isOn ("ORVEL_UI_SNAPSHOT_AEQCAPTURE"))
    {
        // This flips the current mode rather than switching it on, then sets the label's alpha to
        // match the new state.
        analogEqPanel.setCaptureMode (!analogEqPanel.isCaptureMode());
        aeqCaptureLabel.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) (
                                                                  analogEqPanel.isCaptureMode() ? 0x59 : 0x0D)));
    }

    const auto bprocImage = EditorDebugSwitches::readPath ("ORVEL_UI_SNAPSHOT_BPROC");
    // The delay leaves animated parts, such as the vibe curve that settles within a few hundred
    // milliseconds, time to come to rest. The SafePointer lets the callback find out whether the
    // editor still exists.
    ui::clock().callAfterDelay (1500, [editor = juce::Component::SafePointer<PlenwickAudioProcessorEditor> (this),
                                       image, bprocImage] { writeUiSnapshot (editor, image, bprocImage); });
}

void PlenwickAudioProcessorEditor::writeUiSnapshot (juce::Component::SafePointer<PlenwickAudioProcessorEditor> editor,
                                                    const juce::File& image, const juce::File& bprocImage)
{
    if (editor == nullptr)
        return;

    EditorDebugSwitches::writeComponentImage (*editor, image);
    // Without a band-processor image the run ends here, after the editor image.
    if (bprocImage == juce::File())
    {
        EditorDebugSwitches::quitStandaloneApp();
        return;
    }

    // The editor holds the posed view so it lives until writeBprocSnapshot. Its values text goes
    // beside the image with ".txt" appended, e.g. shot.png gives shot.png.txt.
    editor->bprocSnapshotView = BprocSnapshot::makePosedView (editor->processor, bprocImage.getFullPathName() + ".txt");
    // The editor is captured by SafePointer again; 200 ms later the view is drawn and then
    // released.
    ui::clock().callAfterDelay (200, [editor, bprocImage] { writeBprocSnapshot (editor, bprocImage); });
}

void PlenwickAudioProcessorEditor::writeBprocSnapshot (
    juce::Component::SafePointer<PlenwickAudioProcessorEditor> editor, const juce::File& bprocImage)
{
    // The view went with the editor: nothing to draw, and a closed editor ends nothing.
    if (editor == nullptr || editor->bprocSnapshotView == nullptr)
        return;

    EditorDebugSwitches::writeComponentImage (*editor->bprocSnapshotView, bprocImage);
    // The view is released before quitting, so it does not outlive the write.
    editor->bprocSnapshotView.reset();
    EditorDebugSwitches::quitStandaloneApp();
}
