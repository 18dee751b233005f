#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's shared colours as ARGB. Written out as bytes rather than built from their float
// components: a float such as 0.3f times 255 lands just above 76.5 and would round to 77, where
// the design rounds ties to even (0.1 → 26, 0.3 → 76, 0.7 → 178).
namespace OrvelPalette
{
constexpr juce::uint32 accent = 0xFFFF8C59;      // 1.0, 0.55, 0.35
constexpr juce::uint32 accentLight = 0xFFFFAD73; // 1.0, 0.68, 0.45: value arcs and bars
constexpr juce::uint32 buttonOff = 0xFF212121;   // grey 0.13
constexpr juce::uint32 knobCentre = 0xFF4C4C4C;  // grey 0.3
constexpr juce::uint32 knobRim = 0xFF0A0A0A;     // grey 0.04
constexpr juce::uint32 knobPointer = 0xFFF5F5EB; // 0.96, 0.96, 0.92

inline juce::Colour white (juce::uint8 alpha) { return juce::Colour (0xFFFFFFFFu).withAlpha (alpha); }
inline juce::Colour black (juce::uint8 alpha) { return juce::Colour (0xFF000000u).withAlpha (alpha); }
inline juce::Colour withAlpha (juce::uint32 argb, juce::uint8 alpha) { return juce::Colour (argb).withAlpha (alpha); }
} // namespace OrvelPalette
