#pragma once

#include "panels/LabelledKnob.h"

// The on colours and the knob tables shared by the processors page's sections.
namespace ResonancePanelStyle
{
inline juce::Colour green() { return PanelControls::switchOnColour(); }
inline juce::Colour violet() { return PanelControls::colour (0.55, 0.3, 0.85, 0.9); }
inline juce::Colour orange() { return PanelControls::colour (0.85, 0.55, 0.1, 0.9); }
inline juce::Colour blue() { return PanelControls::colour (0.2, 0.45, 0.85, 0.9); }
inline juce::Colour amber() { return PanelControls::colour (0.85, 0.55, 0.15, 0.9); }
inline juce::Colour yellow() { return PanelControls::colour (0.95, 0.8, 0.15, 0.95); }
inline juce::Colour red() { return PanelControls::colour (0.85, 0.25, 0.25, 0.9); }
// The one-line legend beside a page's switches.
inline juce::Colour captionLineColour() { return PanelControls::white (0.45); }

// A knob's caption, its parameter (none: bound elsewhere) and its tooltip.
struct KnobText
{
    const char* caption;
    const char* parameterID;
    const char* tooltip;
};
} // namespace ResonancePanelStyle
