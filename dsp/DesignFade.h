#pragma once

#include <algorithm>
#include <cmath>

// The count of a linear crossfade from a filter's running design to a new one that starts from
// silence beside it. Filters whose state belongs to one design ring up when another takes it
// over, and settings that move every few samples would keep them there; fading instead keeps
// the output between what the two designs give. One fade at a time: a change that comes during
// a fade waits for its end.
class DesignFade
{
public:
    // 10 ms, at least 32 samples.
    void prepare (double sampleRate) noexcept
    {
        length = std::max (32, (int) std::lround (0.01 * sampleRate));
        remaining = 0;
    }

    void begin() noexcept { remaining = length; }
    void stop() noexcept { remaining = 0; }
    bool isRunning() const noexcept { return remaining > 0; }

    // The new design's share for the next sample, counting the fade on; 1 once it ended.
    float nextShare() noexcept
    {
        if (remaining <= 0)
            return 1.0f;
        const float share = (float) (length - remaining) / (float) length;
        --remaining;
        return share;
    }

private:
    int length = 480, remaining = 0;
};
