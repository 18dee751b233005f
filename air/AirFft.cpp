#include "air/AirFft.h"

#include <algorithm>
#include <cmath>
#include <utility>

void AirFftTables::build (std::int32_t n)
{
    size = std::max<std::int32_t> (n, 0);
    const auto count = (size_t) size;
    window.assign (count, 0.0f);
    bitReverse.assign (count, 0);
    cosTable.assign (count / 2, 0.0f);
    sinTable.assign (count / 2, 0.0f);
    if (size < 1)
        return;

    constexpr double twoPi = 6.283185307179586476925286766559;
    const double step = twoPi / (double) size;
    for (size_t i = 0; i < count; ++i)
        window[i] = (float) (0.5 - 0.5 * std::cos ((double) i * step));

    int bits = 0;
    while ((std::int64_t{ 1 } << bits) < (std::int64_t) size)
        ++bits;
    for (std::int32_t j = 0; j < size; ++j)
    {
        std::int32_t reversed = 0;
        for (int b = 0; b < bits; ++b)
            reversed |= ((j >> b) & 1) << (bits - 1 - b);
        bitReverse[(size_t) j] = reversed;
    }

    for (size_t i = 0; i < count / 2; ++i)
    {
        cosTable[i] = (float) std::cos ((double) i * step);
        sinTable[i] = (float) std::sin ((double) i * step);
    }
}

void airFft (float* re, float* im, bool inverse, const AirFftTables& tables) noexcept
{
    const std::int32_t n = tables.size;
    if (n < 2)
        return;

    for (std::int32_t i = 0; i < n; ++i)
    {
        const auto r = tables.bitReverse[(size_t) i];
        if (i < r)
        {
            std::swap (re[i], re[r]);
            std::swap (im[i], im[r]);
        }
    }

    const double sign = inverse ? 1.0 : -1.0;
    for (std::int32_t length = 2; length <= n; length <<= 1)
    {
        const std::int32_t half = length / 2;
        const std::int32_t stride = n / length;
        for (std::int32_t j = 0; j < half; ++j)
        {
            const double wr = tables.cosTable[(size_t) (j * stride)];
            const double wi = sign * tables.sinTable[(size_t) (j * stride)];
            for (std::int32_t g = 0; g < n; g += length)
            {
                const auto top = g + j;
                const auto bottom = top + half;
                const double xr = re[bottom], xi = im[bottom];
                const double tr = wr * xr - wi * xi;
                const double ti = wr * xi + wi * xr;
                const double ar = re[top], ai = im[top];
                re[bottom] = (float) (ar - tr);
                im[bottom] = (float) (ai - ti);
                re[top] = (float) (ar + tr);
                im[top] = (float) (ai + ti);
            }
        }
    }

    if (inverse)
    {
        const double scale = 1.0 / (double) n;
        for (std::int32_t i = 0; i < n; ++i)
        {
            re[i] = (float) (re[i] * scale);
            im[i] = (float) (im[i] * scale);
        }
    }
}

void splitTwoRealSpectra (const float* zRe, const float* zIm, float* aRe, float* aIm, float* bRe, float* bIm,
                          std::int32_t n) noexcept
{
    for (std::int32_t k = 0; k < n; ++k)
    {
        const std::int32_t m = (n - k) % n;
        const double zr = zRe[k], zi = zIm[k], mr = zRe[m], mi = zIm[m];
        aRe[k] = (float) ((zr + mr) * 0.5);
        aIm[k] = (float) ((zi - mi) * 0.5);
        bRe[k] = (float) ((zi + mi) * 0.5);
        bIm[k] = (float) ((mr - zr) * 0.5);
    }
}

void mergeTwoRealSpectra (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* zRe,
                          float* zIm, std::int32_t n) noexcept
{
    for (std::int32_t k = 0; k < n; ++k)
    {
        zRe[k] = (float) ((double) aRe[k] - (double) bIm[k]);
        zIm[k] = (float) ((double) aIm[k] + (double) bRe[k]);
    }
}
