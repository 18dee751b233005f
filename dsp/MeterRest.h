#pragma once

#include <atomic>
#include <cmath>

// Puts a meter that only the audio thread writes at 0. An idle module does this every block, and
// a fenced store costs more than the rest of such a block: a meter already at rest is left alone.
inline void putMeterAtRest (std::atomic<float>& meter) noexcept
{
    const float now = meter.load (std::memory_order_relaxed);
    if (now != 0.0f || std::signbit (now))
        meter.store (0.0f);
}
