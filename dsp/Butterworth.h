#pragma once

#include <array>
#include <cmath>

// Second-order Butterworth sections by the bilinear transform, designed in the precision of T:
// {b0, b1, b2, a0 = 1, a1, a2}.
template <typename T>
std::array<T, 6> butterworthHighPass (T hz, T rate) noexcept
{
    const T sqrt2 = std::sqrt (T (2));
    const T k = std::tan (T (3.14159265358979323846) * hz / rate);
    const T norm = T (1) / (T (1) + sqrt2 * k + k * k);
    return { norm, T (-2) * norm, norm, T (1), T (2) * norm * (k * k - T (1)), norm * (T (1) - sqrt2 * k + k * k) };
}

template <typename T>
std::array<T, 6> butterworthLowPass (T hz, T rate) noexcept
{
    const T sqrt2 = std::sqrt (T (2));
    const T k = T (1) / std::tan (T (3.14159265358979323846) * hz / rate);
    const T norm = T (1) / (T (1) + sqrt2 * k + k * k);
    return { norm, T (2) * norm, norm, T (1), T (2) * norm * (T (1) - k * k), norm * (T (1) - sqrt2 * k + k * k) };
}
