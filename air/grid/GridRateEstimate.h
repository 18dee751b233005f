#pragma once

#include "air/grid/GridTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Whether a song carries a frame grid (a pattern repeating once per codec frame of the generator
// that made it) and at which rate.

// The candidate rates in Hz, in the order they are tried; the order is also the tie-break.
constexpr std::array<double, 11> frameGridCandidates{ 21.533203125, 23.4375,    25.0,  43.06640625, 46.875, 50.0,
                                                      75.0,         86.1328125, 93.75, 100.0,       150.0 };

struct GridRateScore
{
    double rateHz = 0.0;
    double score = 0.0; // share of examined harmonics that stand out, 0..1
    int peakCount = 0;
};

// A candidate whose period is not a whole number of samples is folded into this many times more
// bins than its period: folding into the nearest of P bins moves each sample by up to half a bin,
// and that phase error turns other periodic content (the song's own, or a grid at another rate)
// into false harmonics.
constexpr int fractionalPeriodBinFactor = 16;

// The analysed part of a song of n samples: the middle nearest(90 fs) samples, or all of a shorter
// song.
struct GridRateWindow
{
    std::int64_t begin = 0;
    std::int64_t length = 0;
};
GridRateWindow gridRateWindow (std::int64_t n, double fs) noexcept;

// Scores every candidate with at least 16 samples per period over the middle 90 s (at most) of
// the song: per channel, the share of harmonics between about 1 and 16 kHz whose magnitude in the
// grid fold exceeds four times the median of a fold detuned by P / (P + 1) around them. A set
// cancel flag ends the work at the next candidate (the list then stops there).
std::vector<GridRateScore> scoreGridRateCandidates (const ChannelView* channels, int channelCount, double fs,
                                                    const std::atomic<bool>* cancel = nullptr);

// The first score in list order with score >= 0.15, at least 15 peaks and at least 0.75 times the
// best score: a lower rate close to the best wins, so a grid is not read at its second harmonic.
// 0 when none qualifies.
double chooseGridRate (const std::vector<GridRateScore>& scores) noexcept;

// The song's frame-grid rate in Hz, or 0 when none is found (also when cancelled: the caller
// tests the flag).
double estimateGridRate (const ChannelView* channels, int channelCount, double fs,
                         const std::atomic<bool>* cancel = nullptr);
