#include "air/AirFft.h"

#include "air/AirCpuClones.h"

#include "dsp/Lanes.h"
#include "dsp/PiConstants.h"
#include "dsp/Radix2Fft.h"
#include "dsp/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

void AirFftTables::build (std::int32_t n)
{
    size = std::max<std::int32_t> (n, 0);
    const auto count = (size_t) size;
    window.assign (count, 0.0f);
    bitReverse.assign (count, 0);
    stageCos.clear();
    stageSin.clear();
    cosTable.assign (count / 2, 0.0f);
    sinTable.assign (count / 2, 0.0f);
    if (size < 1)
        return;

    const auto hann = periodicHann (size);
    window.assign (hann.begin(), hann.end());

    const double step = twoPi / (double) size;

    bitReverse = bitReversalOrder (size);

    for (size_t i = 0; i < count / 2; ++i)
    {
        cosTable[i] = (float) std::cos ((double) i * step);
        sinTable[i] = (float) std::sin ((double) i * step);
    }

    stageCos.assign (count, 0.0f);
    stageSin.assign (count, 0.0f);
    for (size_t half = 1; half < count; half *= 2)
        for (size_t j = 0; j < half; ++j)
        {
            const size_t at = j * (count / (2 * half));
            stageCos[half + j] = cosTable[at];
            stageSin[half + j] = sinTable[at];
        }
}

namespace
{
// One butterfly run of a stage: top[j] +- w[j] x bottom[j] for j < half, formed in double from
// the float values and stored as float.
inline void butterflyRun (float* __restrict topRe, float* __restrict topIm, float* __restrict bottomRe,
                          float* __restrict bottomIm, const float* __restrict cosines, const float* __restrict sines,
                          std::int32_t half, double sign) noexcept
{
    for (std::int32_t j = 0; j < half; ++j)
    {
        const double wr = cosines[j];
        const double wi = sign * sines[j];
        const double xr = bottomRe[j], xi = bottomIm[j];
        const double tr = wr * xr - wi * xi;
        const double ti = wr * xi + wi * xr;
        const double ar = topRe[j], ai = topIm[j];
        bottomRe[j] = (float) (ar - tr);
        bottomIm[j] = (float) (ai - ti);
        topRe[j] = (float) (ar + tr);
        topIm[j] = (float) (ai + ti);
    }
}

// A stage of short runs (half 2 or 4), whose run loops would be too short to vectorise: the
// run's positions are the lanes of one vector and the loop goes over the groups. Each lane does
// butterflyRun's sums for its position, so the results are the same.
template <typename Floats, typename Doubles>
inline void shortButterflyStage (float* re, float* im, const float* stageCos, const float* stageSin, std::int32_t n,
                                 double sign) noexcept
{
    constexpr std::int32_t half = (std::int32_t) (sizeof (Floats) / sizeof (float));
    static_assert (sizeof (Doubles) == half * sizeof (double));
    Floats cosines, sines;
    lanes::load (cosines, stageCos + half);
    lanes::load (sines, stageSin + half);
    const Doubles wr = __builtin_convertvector(cosines, Doubles);
    const Doubles wi = sign * __builtin_convertvector(sines, Doubles);

    for (std::int32_t g = 0; g < n; g += 2 * half)
    {
        Floats topRe, topIm, bottomRe, bottomIm;
        lanes::load (topRe, re + g);
        lanes::load (topIm, im + g);
        lanes::load (bottomRe, re + g + half);
        lanes::load (bottomIm, im + g + half);

        const Doubles xr = __builtin_convertvector(bottomRe, Doubles);
        const Doubles xi = __builtin_convertvector(bottomIm, Doubles);
        const Doubles tr = wr * xr - wi * xi;
        const Doubles ti = wr * xi + wi * xr;
        const Doubles ar = __builtin_convertvector(topRe, Doubles);
        const Doubles ai = __builtin_convertvector(topIm, Doubles);
        bottomRe = __builtin_convertvector(ar - tr, Floats);
        bottomIm = __builtin_convertvector(ai - ti, Floats);
        topRe = __builtin_convertvector(ar + tr, Floats);
        topIm = __builtin_convertvector(ai + ti, Floats);

        lanes::store (re + g + half, bottomRe);
        lanes::store (im + g + half, bottomIm);
        lanes::store (re + g, topRe);
        lanes::store (im + g, topIm);
    }
}

// Butterflies in double on the single-precision tables, every stage stored back as float. The
// first stage's twiddle is 1, so its butterflies are a float sum and difference (a float result
// of a double sum of two floats is the float sum itself); the next two run a group per step;
// later stages run over contiguous twiddles so that the runs vectorise. sign is -1 forward, +1
// inverse.
ORVEL_AIR_CPU_CLONES
void butterflyStages (float* re, float* im, const float* stageCos, const float* stageSin, std::int32_t n,
                      double sign) noexcept
{
    for (std::int32_t g = 0; g < n; g += 2)
    {
        const float ar = re[g], ai = im[g], xr = re[g + 1], xi = im[g + 1];
        re[g + 1] = ar - xr;
        im[g + 1] = ai - xi;
        re[g] = ar + xr;
        im[g] = ai + xi;
    }

    if (n > 2)
        shortButterflyStage<lanes::Floats2, lanes::Doubles2> (re, im, stageCos, stageSin, n, sign);
    if (n > 4)
        shortButterflyStage<lanes::Floats4, lanes::Doubles4> (re, im, stageCos, stageSin, n, sign);

    for (std::int32_t half = 8; half < n; half *= 2)
    {
        for (std::int32_t g = 0; g < n; g += 2 * half)
            butterflyRun (re + g, im + g, re + g + half, im + g + half, stageCos + half, stageSin + half, half, sign);
    }
}
} // namespace

void airFft (float* re, float* im, bool inverse, const AirFftTables& tables) noexcept
{
    const std::int32_t n = tables.size;
    if (n < 2)
        return;

    const std::int32_t* bitReverse = tables.bitReverse.data();
    for (std::int32_t i = 0; i < n; ++i)
    {
        const std::int32_t r = bitReverse[i];
        if (i < r)
        {
            std::swap (re[i], re[r]);
            std::swap (im[i], im[r]);
        }
    }

    butterflyStages (re, im, tables.stageCos.data(), tables.stageSin.data(), n, inverse ? 1.0 : -1.0);
    if (inverse)
        scaleByInverseSize<double> (re, im, 1, n);
}

ORVEL_AIR_CPU_CLONES
void splitTwoRealSpectra (const float* zRe, const float* zIm, float* aRe, float* aIm, float* bRe, float* bIm,
                          std::int32_t n) noexcept
{
    for (std::int32_t k = 0; k < n; ++k)
    {
        const std::int32_t m = k == 0 ? 0 : n - k;
        const double zr = zRe[k], zi = zIm[k], mr = zRe[m], mi = zIm[m];
        aRe[k] = (float) ((zr + mr) * 0.5);
        aIm[k] = (float) ((zi - mi) * 0.5);
        bRe[k] = (float) ((zi + mi) * 0.5);
        bIm[k] = (float) ((mr - zr) * 0.5);
    }
}

ORVEL_AIR_CPU_CLONES
void mergeTwoRealSpectra (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* zRe,
                          float* zIm, std::int32_t n) noexcept
{
    for (std::int32_t k = 0; k < n; ++k)
    {
        zRe[k] = (float) ((double) aRe[k] - (double) bIm[k]);
        zIm[k] = (float) ((double) aIm[k] + (double) bRe[k]);
    }
}
