#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The text form of number lists in the saved state: each value in fixed-point with exactly six
// decimals and a "." whatever the locale, joined by "," without spaces; no values give "".
juce::String joinFloatList (const std::vector<float>& values);

// Reads a list written by joinFloatList into values without changing its size: piece i (the
// text split at every ",") becomes element i while both exist. Surplus pieces are ignored,
// elements without a piece keep their value, a piece that is not a number reads as 0; "inf" and
// "nan" read as themselves, so callers that need finite values check them.
void parseFloatList (const juce::String& text, std::vector<float>& values);
