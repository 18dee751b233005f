#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Requests from a test host to the open editor, for unattended checks while audio plays. When
// ORVEL_UI_LIVE_REQUESTS names a file, the editor looks for that file every 50 ms; when it is
// there, it reads it, deletes it and carries out its lines in order:
//   "page <n>"                  shows page n of the processors page, as a click on its strip tile does
//   "columns vibe" | "columns none" | "columns all"   hides the Analog EQ panel and the processors
//                               page, or every part of the window but its own painting, or shows all
//   "snapshot <path prefix>"    writes <prefix>.png (the editor at its base size) and then
//                               <prefix>.txt: the page shown, the page's graph and every showing
//                               button, label and combo box with its bounds (and text), and every
//                               run of drawn text with where it starts
// A host writes the file whole (a temporary file renamed), and waits for the file to go and for
// <prefix>.txt to appear. Nothing happens without the variable.
// A test instrument: it ships in the bundle because our host drives the built editor through it.
namespace LiveProbe
{
// Called once by the editor as it opens; the probe lives as long as the editor.
void attachIfRequested (juce::Component& editor);

// The snapshot's text for a component and its showing children (also used without the variable).
juce::String describe (juce::Component& editor);
} // namespace LiveProbe
