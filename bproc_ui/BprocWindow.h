#pragma once

#include "bproc_ui/BprocUiModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace BandProcUi
{
// Opens the band-processor window on model: a modal desktop dialog "BPROC" that owns its view,
// is centred on the screen, closes on Escape and deletes itself when closed. It outlives the
// editor that opened it; whoever owns the model closes it with closeBprocWindows before the model
// goes. Message thread only.
juce::DialogWindow* launchBprocWindow (BprocUi::Model& model);

// Deletes every open band-processor window showing model, at once (a pending preview of a
// hovered band is discarded as the view goes).
void closeBprocWindows (BprocUi::Model& model);
} // namespace BandProcUi
