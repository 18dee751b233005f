#pragma once

#include <cmath>

// Input as the AIR module's recursive state takes it: a non-finite sample counts as 0 and
// magnitudes are limited to 1e6, so that one bad sample cannot poison filters for good.
inline float airSafeSample (float x) noexcept
{
    if (!std::isfinite (x))
        return 0.0f;
    return x < -1.0e6f ? -1.0e6f : (x > 1.0e6f ? 1.0e6f : x);
}
