#pragma once

#include "panels/LabelledKnob.h"

// The AIR page's on colours and the slots its rows are cut into, shared by its frame and its
// sub-tabs.
namespace AirPanelStyle
{
inline juce::Colour moduleGreen() { return PanelControls::colour (0.1, 0.6, 0.42, 0.9); }
inline juce::Colour listenYellow() { return PanelControls::colour (0.95, 0.8, 0.15, 0.95); }
inline juce::Colour optionBlue() { return PanelControls::colour (0.2, 0.45, 0.85, 0.9); }
inline juce::Colour radioAmber() { return PanelControls::colour (0.85, 0.55, 0.1, 0.9); }
inline juce::Colour autoTeal() { return PanelControls::colour (0.1, 0.45, 0.55, 0.9); }

using Rect = juce::Rectangle<int>;

// A slot of this size from one side of a row or area, never more than it has left.
inline Rect takeLeft (Rect& row, int width) { return row.removeFromLeft (juce::jlimit (0, row.getWidth(), width)); }
inline Rect takeRight (Rect& row, int width) { return row.removeFromRight (juce::jlimit (0, row.getWidth(), width)); }
inline Rect takeTop (Rect& area, int height) { return area.removeFromTop (juce::jlimit (0, area.getHeight(), height)); }
inline Rect takeBottom (Rect& area, int height)
{
    return area.removeFromBottom (juce::jlimit (0, area.getHeight(), height));
}

// A slot shrunk by dx on the left and right and dy at top and bottom, never below 0 x 0.
inline Rect shrunk (Rect slot, int dx, int dy)
{
    return { slot.getX() + dx, slot.getY() + dy, juce::jmax (0, slot.getWidth() - 2 * dx),
             juce::jmax (0, slot.getHeight() - 2 * dy) };
}
inline Rect inset1 (Rect slot) { return shrunk (slot, 1, 2); }
inline Rect inset2 (Rect slot) { return shrunk (slot, 2, 2); }
inline Rect insetAll1 (Rect slot) { return shrunk (slot, 1, 1); }
} // namespace AirPanelStyle
