#pragma once

#include "air/grid/GridTypes.h"

#include <atomic>
#include <vector>

// The waveform that repeats with every codec frame, followed through the song: per song segment
// and comb band, cross-validated grid components whose per-block strength is crossfaded between
// block centres and synthesised sample by sample.

// The blocks and groups of one segment [s, e) under blocks of blockLength samples (blockCount in
// the song): blocks first .. first + count - 1, groups of perGroup blocks.
struct CombSegmentGroups
{
    int firstBlock = 0;
    int blockCount = 0;
    int blocksPerGroup = 4;
    int groupCount = 0;

    // Fewer than 5 groups (16 blocks or fewer) leave too few groups to hold out.
    bool isShort() const noexcept { return groupCount < 5; }
};
CombSegmentGroups combSegmentGroups (SongSegment segment, int blockLength, int songBlockCount) noexcept;

// trackedComb = the channel's grid-locked comb (n samples; zeros outside the segments and in
// bands without a model). A set cancel flag ends the work at the next block or band model,
// leaving the rest at 0.
void trackGridComb (ChannelView channel, double fs, double gridHz, const std::vector<SongSegment>& segments,
                    std::vector<float>& trackedComb, const std::atomic<bool>* cancel = nullptr);
