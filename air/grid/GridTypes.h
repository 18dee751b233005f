#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

// Shared shapes of the frame-grid analysis passes. Every pass is a pure function run on the song
// loader's thread; none of them keeps anything between calls.

// One channel of a song as the analysis reads it: the first sample and the number of samples.
// Sample indices inside a pass count from this first sample.
struct ChannelView
{
    const float* samples = nullptr;
    std::int32_t count = 0;
};

// A part of a song that was generated in one go: samples [begin, end).
struct SongSegment
{
    std::int32_t begin = 0;
    std::int32_t end = 0;

    bool operator== (const SongSegment& other) const noexcept { return begin == other.begin && end == other.end; }
};

// The sample count every view can give: the shortest view's (the passes measure the first one,
// and all are meant to be as long), or 0 when a view has no samples.
inline std::int64_t commonChannelLength (const ChannelView* channels, int channelCount) noexcept
{
    if (channels == nullptr || channelCount <= 0)
        return 0;
    std::int64_t n = channels[0].count;
    for (int c = 0; c < channelCount; ++c)
    {
        if (channels[c].samples == nullptr)
            return 0;
        n = std::min<std::int64_t> (n, channels[c].count);
    }
    return std::max<std::int64_t> (0, n);
}

// Progress of a long pass, 0..1; may be empty.
using GridProgress = std::function<void (double)>;

// A stop request shared with the loader. A null flag never stops a pass; a set one makes a pass
// return at its next block or frame, because the loader thread is killed once it outlives its
// stop time-out.
inline bool isGridPassCancelled (const std::atomic<bool>* cancel) noexcept
{
    return cancel != nullptr && cancel->load (std::memory_order_relaxed);
}

// Rounding of the analysis: halves go up, also for negative values.
inline double roundHalfUp (double x) noexcept { return std::floor (x + 0.5); }
