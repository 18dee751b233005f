#pragma once

#include <atomic>

// The output monitor choice, written by the editor's monitor buttons and read once per block by
// the audio thread; lives only in memory (never saved).
struct MonitorMode : std::atomic<int>
{
    static constexpr int STEREO = 0;
    static constexpr int MID = 1;
    static constexpr int SIDE = 2;
    static constexpr int SWAP = 3;

    MonitorMode() noexcept
        : std::atomic<int> (STEREO)
    {
    }

    using std::atomic<int>::operator=;
};
