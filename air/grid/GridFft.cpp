#include "air/grid/GridFft.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

GridFft::GridFft (int n)
{
    valid = n >= 1 && (n & (n - 1)) == 0;
    if (!valid)
        return;

    size = n;
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;

    bitReverse.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        int reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((i >> b) & 1) << (bits - 1 - b);
        bitReverse[(size_t) i] = reversed;
    }

    std::vector<double> cosTable ((size_t) (n / 2)), sinTable ((size_t) (n / 2));
    for (int j = 0; j < n / 2; ++j)
    {
        const double angle = twoPi * (double) j / (double) n;
        cosTable[(size_t) j] = std::cos (angle);
        sinTable[(size_t) j] = std::sin (angle);
    }
    stageCos.assign ((size_t) std::max (1, n), 0.0);
    stageSin.assign ((size_t) std::max (1, n), 0.0);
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

    const int n = size;
    for (int i = 0; i < n; ++i)
    {
        const int r = bitReverse[(size_t) i];
        if (i < r)
        {
            std::swap (re[i], re[r]);
            std::swap (im[i], im[r]);
        }
    }

    const double sign = inverse ? 1.0 : -1.0;
    for (int half = 1; half < n; half *= 2)
    {
        const double* twiddleCos = stageCos.data() + half;
        const double* twiddleSin = stageSin.data() + half;
        for (int g = 0; g < n; g += 2 * half)
        {
            double* topRe = re + g;
            double* topIm = im + g;
            double* bottomRe = topRe + half;
            double* bottomIm = topIm + half;
            for (int j = 0; j < half; ++j)
            {
                const double wr = twiddleCos[j];
                const double wi = sign * twiddleSin[j];
                const double tr = wr * bottomRe[j] - wi * bottomIm[j];
                const double ti = wr * bottomIm[j] + wi * bottomRe[j];
                bottomRe[j] = topRe[j] - tr;
                bottomIm[j] = topIm[j] - ti;
                topRe[j] += tr;
                topIm[j] += ti;
            }
        }
    }

    if (inverse)
    {
        const double scale = 1.0 / (double) n;
        for (int i = 0; i < n; ++i)
        {
            re[i] *= scale;
            im[i] *= scale;
        }
    }
}

int nearestPowerOfTwoSize (double length) noexcept
{
    const double exponent = length > 0.0 ? std::floor (std::log2 (length) + 0.5) : 1.0;
    return 1 << (int) std::max (1.0, std::min (24.0, std::isfinite (exponent) ? exponent : 1.0));
}

std::vector<double> makeHannWindow (int n, bool squareRoot)
{
    std::vector<double> w ((size_t) std::max (0, n));
    for (int i = 0; i < n; ++i)
    {
        const double value = 0.5 - 0.5 * std::cos (twoPi * (double) i / (double) n);
        w[(size_t) i] = squareRoot ? std::sqrt (std::max (0.0, value)) : value;
    }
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
