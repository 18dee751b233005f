#pragma once

#include "air/grid/GridFft.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Grid-phase folds (synchronous accumulation of a signal over one frame period), harmonic sums of
// a folded period, and the five-band block energies the comb passes scale and cap with. Double
// precision on float input.

enum class FoldMode
{
    sum,   // adds x[k]
    square // adds x[k] squared (in double)
};

struct GridBand
{
    double lowHz;
    double highHz;
};

// The five comb bands, ascending.
constexpr std::array<GridBand, 5> gridBandEdges{
    { { 900.0, 2000.0 }, { 2000.0, 4000.0 }, { 4000.0, 8000.0 }, { 8000.0, 12000.0 }, { 12000.0, 20000.0 } }
};

// Index of the band with lowHz <= f < highHz, or -1 outside 900 Hz..20 kHz.
int gridBandIndex (double frequencyHz) noexcept;

// True when n bins of increment inc (cycles per sample) make exactly one period, so that sample k
// can be put in bin k mod n.
bool isWholePeriod (double inc, int n) noexcept;

// The rounded-fraction rule: the nearest of n bins to a phase given in cycles,
// floor(fmod(phase, 1) n + 0.5) mod n.
int roundedFractionBin (double phaseCycles, int n) noexcept;

// Adds samples[start..end) to n phase bins (never clears them). Sample k goes to bin k mod n under
// the whole-period rule, else to the nearest of the n bins: floor(fmod(k inc, 1) n + 0.5) mod n.
// The index k is absolute, so folds of different ranges share sample 0 as their phase origin.
void foldByGridPhase (double* bins, int n, const float* samples, std::int64_t start, std::int64_t end, double inc,
                      FoldMode mode) noexcept;

// Clears fold and folds block b ([b blockLength, min((b + 1) blockLength, total))) of a channel of
// total samples into it, at inc with the song's phase origin; returns the samples folded.
std::int64_t foldBlockByGridPhase (std::vector<double>& fold, const float* samples, std::int64_t total, int blockLength,
                                   int b, double inc);

// The same fold of several channels at once (bins[c] receives samples[c]); the phase bins are
// worked out once for all of them.
void foldChannelsByGridPhase (double* const* bins, int n, const float* const* samples, int channels, std::int64_t start,
                              std::int64_t end, double inc, FoldMode mode) noexcept;

struct HarmonicSums
{
    double cosSum = 0.0;
    double sinSum = 0.0;
};

// The cosine and sine sums of harmonic h over an n-bin fold, read from an n-entry table. Harmonics
// outside 0..n-1 are taken modulo n (the same sums).
HarmonicSums harmonicSum (const double* fold, int n, int h, const GridSinCosTable& table) noexcept;

// The inverse of a harmonic sum: adds c cos(2 pi h t / n) + s sin(2 pi h t / n) to wave[t] for
// t = 0..n-1, read from the n-entry table.
void addHarmonicWave (double* wave, int n, int h, double c, double s, const GridSinCosTable& table) noexcept;

// sqrt(c^2 + s^2) without overflow or underflow; 0 for (0, 0).
double harmonicMagnitude (double c, double s) noexcept;
inline double harmonicMagnitude (HarmonicSums sums) noexcept { return harmonicMagnitude (sums.cosSum, sums.sinSum); }

using BandBlockEnergies = std::array<std::vector<double>, gridBandEdges.size()>;

// Per band, the energy of each block of blockLength samples after a band filter: a second-order
// high-pass at the lower edge, and a low-pass at the upper edge only where it lies below 0.47 fs.
// A set cancel flag ends the work at the next block (later blocks stay 0).
BandBlockEnergies bandBlockEnergies (const float* samples, std::int64_t n, double fs, int blockLength, int nBlocks,
                                     const std::atomic<bool>* cancel = nullptr);
