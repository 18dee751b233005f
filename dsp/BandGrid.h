#pragma once

#include <array>

// The fixed 21-band grid shared by the band processor, the tone macros and the displays.
constexpr int numGridBands = 21;
using BandFrequencies = std::array<float, numGridBands>;

// The 21 band centres in Hz: a 20-point log law from 20 Hz to 20 kHz with 8100 Hz inserted at index 17.
const BandFrequencies& bandGridFrequencies();

// Grid index nearest to f on a log scale; ties go to the lower index, and 0, negative or
// non-finite input gives 0.
int nearestBandIndex (float frequencyHz);

// The grid stretched by the two global band-shift controls (each clamped to -1..1).
BandFrequencies warpedBandGrid (float low, float high);

// Each base frequency moved toward a neighbour by its own control (-1..1): a full control
// lands halfway (on the log scale) between the band and its neighbour.
BandFrequencies spreadBandValues (const BandFrequencies& base, const BandFrequencies& controls);
