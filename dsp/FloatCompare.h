#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

// The approximate comparison every setter uses to decide whether a setting changed:
// absolute tolerance the smallest normal value, relative tolerance the type's epsilon
// (scaled by the larger magnitude); infinities and NaN compare exactly, so NaN never
// counts as "unchanged". Kept here because JUCE 7's approximatelyEqual differs.
template <typename T>
inline bool approximatelyEqualValues (T a, T b) noexcept
{
    if (a == b) // the usual case, a setting that did not move: settled before any other test
        return true;
    if (!(std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const T diff = std::abs (a - b);
    return diff <= std::numeric_limits<T>::min()
           || diff <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}
