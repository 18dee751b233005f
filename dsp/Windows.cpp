/*
 * Window and kernel helpers in double: a periodic Hann table, normalised sinc and a power-series
 * Bessel I0.
 */
#include "dsp/Windows.h"

#include "dsp/PiConstants.h"

#include <algorithm>
#include <cmath>

std::vector<double> periodicHann (int n)
{
    std::vector<double> w ((size_t) std::max (0, n));
    for (int i = 0; i < n; ++i)
        w[(size_t) i] = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) n);
    return w;
}

double sinc (double x) noexcept { return x == 0.0 ? 1.0 : std::sin (pi * x) / (pi * x); }

double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        // Stops once a term falls below 1e-17 of the sum, under double's resolution, so later
        // terms cannot change it.
        if (term < sum * 1.0e-17)
            break;
    }
    return sum;
}
