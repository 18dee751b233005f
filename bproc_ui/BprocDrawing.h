#pragma once

#include <juce_graphics/juce_graphics.h>

// Helpers every painter of the band-processor window shares.
namespace BandProcUi
{
// A font by name, drawn with the editor's embedded face for that name ("Segoe UI", "Segoe UI
// Semibold", "Courier New"); styleFlags are juce::Font's; trackingPx is extra space per glyph.
juce::Font makeFont (const juce::String& typeface, float height, int styleFlags, float trackingPx);

// A colour with a float alpha, 0..1 rounded to a byte.
juce::Colour rgba (juce::uint8 red, juce::uint8 green, juce::uint8 blue, float alpha);

// "+1.5dB": a plus sign for values from 0 up, one decimal, then the suffix.
juce::String formatSigned (float value, const juce::String& suffix);

// A delay in ms: one decimal below 9.95, a whole number from there.
juce::String formatDelayMs (float ms);

// A text written in UTF-8 (dashes, arrows, the minus sign).
juce::String utf8 (const char* text);
} // namespace BandProcUi
