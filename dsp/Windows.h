#pragma once

#include <vector>

// Periodic Hann window of n points: 0.5 - 0.5 cos(2 pi i / n), w[0] = 0, in double.
std::vector<double> periodicHann (int n);

// sin(pi x) / (pi x), 1 at 0.
double sinc (double x) noexcept;

// Modified Bessel function of the first kind, order 0 (power series), for Kaiser windows.
double besselI0 (double x) noexcept;
