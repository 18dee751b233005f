#pragma once

#include "air/grid/GridCoherenceProfile.h"
#include "air/grid/GridTypes.h"

#include <atomic>
#include <cstdint>
#include <vector>

// Where a song generated in several parts was stitched together: the boundaries whose seam score
// is a local maximum, each moved to the block that best separates the phase pattern before it
// from the one after it.

// Counted peaks of the seam scores: a positive score with no higher one within 10 blocks and no
// equal one before it within 10 blocks, at least 10 blocks after the previous counted peak.
std::vector<int> findStitchPeaks (const std::vector<double>& scores);

// The block boundary near counted peak number t that best separates the blocks before it from
// the ones after it (the earliest of equal best splits).
int refineStitchSplit (const GridCoherenceProfile& profile, const std::vector<int>& peaks, size_t t);

// Segments from splits in peak order: a split is kept only when it leaves at least 4 blocks
// after the previous kept boundary and before the end n; the last segment ends at n.
std::vector<SongSegment> segmentsFromSplits (const std::vector<int>& splits, int blockLength, std::int64_t n);

// The song's parts at gridRate; a song that is not stitched, or a cancelled search, gives the
// single segment {0, n}.
std::vector<SongSegment> findStitchSegments (const ChannelView* channels, int channelCount, double fs, double gridRate,
                                             const std::atomic<bool>* cancel = nullptr);
