#pragma once

#include "bproc_ui/BprocView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class PlenwickAudioProcessor;

// The band-processor part of the editor's debug snapshot: an off-screen window content posed by
// the ORVEL_UI_SNAPSHOT_HAASBANDS, _BPROCUIMODE, _BPROCHOVER and _BPROCVALUES variables, and the
// text file of band values beside its image. Message thread only.
namespace BprocSnapshot
{
// The view, 1280 wide at its preferred height, on the processor's model, posed as the variables
// say; with BPROCVALUES the test pattern is set and the values text written to textFile.
std::unique_ptr<BandProcUi::BprocView> makePosedView (PlenwickAudioProcessor&, const juce::File& textFile);

// The band values the test pattern is checked by: "id=value " for each of nine parameters, three
// decimals, no line end.
juce::String bandValuesText (PlenwickAudioProcessor&);

// Writes text whole through a hidden temporary file beside target, which then replaces it.
bool writeText (const juce::File& target, const juce::String& text);
} // namespace BprocSnapshot
