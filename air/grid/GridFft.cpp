/*
 * Implements the FFT plan and small helpers for analysis frames. The constructor builds the
 * bit-reversal order and the per-stage twiddle layout once; transform passes them to the shared
 * radix-2 routine, choosing the sine sign by direction and scaling only the inverse. The remaining
 * functions give power-of-two frame sizes, (square-root) Hann windows and full-circle sine/cosine
 * tables of any length.
 */
#include "air/grid/GridFft.h"

#include "dsp/PiConstants.h"
#include "dsp/Radix2Fft.h"
#include "dsp/Windows.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
}

GridFft::GridFft (int n)
{
    // n & (n - 1) is zero only for powers of two, so n = 1 passes and n = 0 is rejected by the
    // first test.
    valid = n >= 1 && (n & (n - 1)) == 0;
    if (!valid)
        return;

    size = n;
    bitReverse = bitReversalOrder (n);

    std::vector<double> cosTable ((size_t) (n / 2)), sinTable ((size_t) (n / 2));
    for (int j = 0; j < n / 2; ++j)
    {
        const double angle = twoPi * (double) j / (double) n;
        cosTable[(size_t) j] = std::cos (angle);
        sinTable[(size_t) j] = std::sin (angle);
    }
    stageCos.assign ((size_t) std::max (1, n), 0.0);
    stageSin.assign ((size_t) std::max (1, n), 0.0);
    // For n = 8: stage half 1 stores j = 0 at entry 1; half 2 stores angles 0 and 2π·2/8 at
    // entries 2, 3 (stride 2); half 4 stores all four at entries 4..7 (stride 1). Entry 0 is never
    // read.
    for (int half = 1; half < n; half *= 2)
        for (int j = 0; j < half; ++j)
        {
            const auto stride = (size_t) (n / (2 * half));
            stageCos[(size_t) (half + j)] = cosTable[(size_t) j * stride];
            stageSin[(size_t) (half + j)] = sinTable[(size_t) j * stride];
        }
}

void GridFft::transform (double* re, double* im, bool inverse) const noexcept
{
    if (!valid)
        return;

    // The inverse uses the conjugate twiddles by flipping the sine sign.
    const double sign = inverse ? 1.0 : -1.0;
    radix2Transform<double> (
        re, im, 1, size, bitReverse.data(),
        [&] (int half, int j) noexcept {
            return Twiddle<double>{ stageCos[(size_t) (half + j)], sign * stageSin[(size_t) (half + j)] };
        });
    if (inverse)
        scaleByInverseSize<double> (re, im, 1, size);
}

int nearestPowerOfTwoSize (double length) noexcept
{
    // Rounds the exponent: 1500 gives log2 ≈ 10.55, so 2048; 1400 gives 10.45, so 1024.
    // Non-positive or non-finite lengths give 2.
    const double exponent = length > 0.0 ? std::floor (std::log2 (length) + 0.5) : 1.0;
    return 1 << (int) std::max (1.0, std::min (24.0, std::isfinite (exponent) ? exponent : 1.0));
}

std::vector<double> makeHannWindow (int n, bool squareRoot)
{
    auto w = periodicHann (n);
    // The clamp keeps a tiny negative window value from giving a NaN root.
    if (squareRoot)
        for (auto& value : w)
            value = std::sqrt (std::max (0.0, value));
    return w;
}

GridSinCosTable::GridSinCosTable (int n)
    : size (std::max (0, n))
    , cosines ((size_t) size)
    , sines ((size_t) size)
{
    for (int i = 0; i < size; ++i)
    {
        const double angle = twoPi * (double) i / (double) size;
        cosines[(size_t) i] = std::cos (angle);
        sines[(size_t) i] = std::sin (angle);
    }
}
