#include "air/AirFft.h"

#include "dsp/Radix2Fft.h"
#include "dsp/Windows.h"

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

    const auto hann = periodicHann (size);
    window.assign (hann.begin(), hann.end());

    constexpr double twoPi = 6.283185307179586476925286766559;
    const double step = twoPi / (double) size;

    bitReverse = bitReversalOrder (size);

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

    // Butterflies in double on the single-precision tables.
    const double sign = inverse ? 1.0 : -1.0;
    radix2Transform<double> (re, im, 1, n, tables.bitReverse.data(),
                             [&] (int half, int j) noexcept
                             {
                                 const auto at = (size_t) (j * (n / (2 * half)));
                                 return Twiddle<double>{ tables.cosTable[at], sign * tables.sinTable[at] };
                             });
    if (inverse)
        scaleByInverseSize<double> (re, im, 1, n);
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
