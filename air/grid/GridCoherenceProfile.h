#pragma once

#include "air/grid/GridTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// How well the phase pattern of a song's frame grid agrees across each block boundary: the
// ground on which a song generated in several parts is cut apart.

// Per channel, the running sums over blocks of the cosine and sine sums of the kept harmonics.
struct HarmonicPhaseTable
{
    int width = 0;                   // two columns (cosine, sine) per kept harmonic, at most 320
    std::vector<double> prefix;      // (blockCount + 1) rows of width values; row 0 is zeros
    std::vector<std::int32_t> bands; // per kept harmonic, its band in gridBandEdges

    // Column e of row r.
    double at (int row, int column) const noexcept { return prefix[(size_t) row * (size_t) width + (size_t) column]; }
};

struct GridCoherenceProfile
{
    int blockLength = 0; // whole grid periods, about half a second
    int blockCount = 0;
    bool scored = false;
    std::vector<double> scores;               // per block, the seam score of the boundary at its start (0: none)
    std::vector<HarmonicPhaseTable> channels; // empty below 41 blocks
};

// Blocks are scored only from this many on.
constexpr int minimumScoredBlocks = 41;

// Builds the profile of the song at gridRate. A set cancel flag ends the work at the next block
// or boundary and returns an unscored profile.
GridCoherenceProfile buildGridCoherenceProfile (const ChannelView* channels, int channelCount, double fs,
                                                double gridRate, const std::atomic<bool>* cancel = nullptr);

// Per band, the correlation of the phasor sums of block windows [a, b) and [c, d) over every
// channel's kept harmonics (cosine and sine columns as separate components).
std::array<double, 5> bandCoherence (const GridCoherenceProfile& profile, int a, int b, int c, int d) noexcept;
