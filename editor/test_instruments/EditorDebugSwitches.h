#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PlenwickAudioProcessor;
class ResonancePanel;
class VibeCurveComponent;

// Environment variables that the editor reads when it opens, for unattended screenshots and
// checks. Nothing here is visible to a user who sets none of them. A switch is on only when its
// value is exactly "1".
// A test instrument: it ships in the bundle because our host drives the built editor through it.
namespace EditorDebugSwitches
{
bool isOn (const juce::String& variable);

// The value's leading decimal integer; 0 when it has none.
int readInteger (const juce::String& variable);

// The value as a number; 0 when it is not a finite one ("nan" and "inf" parse, and would reach
// the parameters).
float readNumber (const juce::String& variable);

// ORVEL_DEBUG_FORCE_SURPRISE (surprise mode on) and ORVEL_DEBUG_EXPORT_RECIPE (one recipe written,
// its path dropped).
void applyProcessorSwitches (PlenwickAudioProcessor&);

// When ORVEL_UI_SNAPSHOT names a file: the preset, VIBE, band-shift, vibe-curve and page settings
// of its sub-variables (those that are set), and that file as the result. Otherwise nothing, and
// an empty path.
juce::File applySnapshotSettings (PlenwickAudioProcessor&, VibeCurveComponent&, ResonancePanel&);

// The file a variable names, relative to the working folder unless absolute; none when it is empty.
juce::File readPath (const juce::String& variable);

// The component's own area at its base size (whatever transform it is shown through) as a PNG,
// written through a temporary file beside the target, which then replaces it. False when it
// could not be written; the old file then stays.
bool writeComponentImage (juce::Component&, const juce::File& target);

// Ends the application when this code runs inside a standalone application; in a plug-in host
// nothing happens.
void quitStandaloneApp();
} // namespace EditorDebugSwitches
