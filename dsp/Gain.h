#pragma once

#include <cmath>

// Linear gain of a level in dB; levels at or below floorDb are silence. In the precision of T.
template <typename T>
T dbToGain (T db, T floorDb) noexcept
{
    return db <= floorDb ? T (0) : std::pow (T (10), db / T (20));
}
