#include "dsp/VectorMath.h"

#include "dsp/CpuClones.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

// The helpers below are always inlined, so no call passes their four-double vectors; the
// warning about how such a call would pass them without AVX does not apply.
#if defined(__GNUC__)
    #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
using Floats = float __attribute__ ((vector_size (4 * sizeof (float))));
using Ints = std::int32_t __attribute__ ((vector_size (4 * sizeof (std::int32_t))));
using Doubles = double __attribute__ ((vector_size (4 * sizeof (double))));
using Longs = std::int64_t __attribute__ ((vector_size (4 * sizeof (std::int64_t))));

constexpr double ln2 = 0.693147180559945309417232121458176568;
constexpr double log2Of10 = 3.32192809488736234787031942948939018;
constexpr double inverseLn10 = 0.434294481903251827651128918916605082;

[[gnu::always_inline]] inline Floats load (const float* source) noexcept
{
    Floats v;
    std::memcpy (&v, source, sizeof (v));
    return v;
}

[[gnu::always_inline]] inline void store (float* destination, Floats v) noexcept
{
    std::memcpy (destination, &v, sizeof (v));
}

[[gnu::always_inline]] inline bool anyLane (Ints mask) noexcept { return (mask[0] | mask[1] | mask[2] | mask[3]) != 0; }

// log x = e ln 2 + 2 atanh ((m - 1) / (m + 1)) with m in [sqrt 1/2, sqrt 2); the series to
// f^17 leaves a relative error under 1e-15 there.
[[gnu::always_inline]] inline Doubles naturalLogOfNormals (Floats x) noexcept
{
    const auto bits = (Ints) x;
    const Ints exponent = (bits - 0x3f3504f3) >> 23; // 0x3f3504f3: sqrt 1/2 as a float
    const auto mantissa = (Floats) (bits - (Ints) ((std::uint32_t __attribute__ ((vector_size (16)))) exponent << 23));
    const auto m = __builtin_convertvector(mantissa, Doubles);
    const auto f = (m - 1.0) / (m + 1.0);
    const auto s = f * f;
    Doubles series = Doubles{} + 1.0 / 17.0;
    for (const double c : { 1.0 / 15.0, 1.0 / 13.0, 1.0 / 11.0, 1.0 / 9.0, 1.0 / 7.0, 1.0 / 5.0, 1.0 / 3.0, 1.0 })
        series = series * s + c;
    return __builtin_convertvector(exponent, Doubles) * ln2 + (f + f) * series;
}

// 10^y = 2^n e^r with n the nearest integer to y log2 10 and |r| <= ln 2 / 2; the Taylor
// series to r^12 leaves a relative error under 1e-15.
[[gnu::always_inline]] inline Doubles powerOfTenInRange (const Doubles& y) noexcept
{
    constexpr double shifter = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer
    constexpr std::int64_t shifterBits = 0x4338000000000000;
    const Doubles t = y * log2Of10;
    const Doubles shifted = t + shifter;
    const Doubles n = shifted - shifter;
    const Doubles r = (t - n) * ln2;
    const auto twoToN = (Doubles) (((Longs) shifted - shifterBits + 1023) << 52);

    constexpr double inverseFactorials[] = { 1.0 / 479001600.0,
                                             1.0 / 39916800.0,
                                             1.0 / 3628800.0,
                                             1.0 / 362880.0,
                                             1.0 / 40320.0,
                                             1.0 / 5040.0,
                                             1.0 / 720.0,
                                             1.0 / 120.0,
                                             1.0 / 24.0,
                                             1.0 / 6.0,
                                             0.5,
                                             1.0,
                                             1.0 };
    Doubles series = Doubles{} + inverseFactorials[0];
    for (int i = 1; i < 13; ++i)
        series = series * r + inverseFactorials[i];
    return twoToN * series;
}

// Common logs are the natural log times 1 / ln 10, taken in double before the one rounding.
template <bool common>
[[gnu::always_inline]] inline void logFour (const float* in, float* out) noexcept
{
    const Floats x = load (in);
    const auto bits = (Ints) x;
    // Negative values have the sign bit, so they count as below the smallest normal.
    if (anyLane ((bits < 0x00800000) | (bits >= 0x7f800000)))
    {
        for (int i = 0; i < 4; ++i)
            out[i] = common ? std::log10 (in[i]) : std::log (in[i]);
        return;
    }
    const auto natural = naturalLogOfNormals (x);
    store (out, __builtin_convertvector(common ? natural * inverseLn10 : natural, Floats));
}

[[gnu::always_inline]] inline void powerOfTenFour (const float* in, float* out) noexcept
{
    const Floats x = load (in);
    // Not a number fails both comparisons and so takes the library's path.
    if (anyLane (~((x >= -37.0f) & (x <= 37.0f))))
    {
        for (int i = 0; i < 4; ++i)
            out[i] = std::pow (10.0f, in[i]);
        return;
    }
    store (out, __builtin_convertvector(powerOfTenInRange (__builtin_convertvector(x, Doubles)), Floats));
}

} // namespace

namespace
{
template <bool common>
[[gnu::always_inline]] inline void logs (const float* in, float* out, int count) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        logFour<common> (in + i, out + i);
    // A tail shorter than four runs padded with a harmless value.
    if (i < count)
    {
        float tail[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
        std::memcpy (tail, in + i, sizeof (float) * (size_t) (count - i));
        logFour<common> (tail, tail);
        std::memcpy (out + i, tail, sizeof (float) * (size_t) (count - i));
    }
}
} // namespace

ORVEL_CPU_CLONES
void naturalLogs (const float* in, float* out, int count) noexcept { logs<false> (in, out, count); }

ORVEL_CPU_CLONES
void commonLogs (const float* in, float* out, int count) noexcept { logs<true> (in, out, count); }

ORVEL_CPU_CLONES
void powersOfTen (const float* exponents, float* out, int count) noexcept
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        powerOfTenFour (exponents + i, out + i);
    if (i < count)
    {
        float tail[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
        std::memcpy (tail, exponents + i, sizeof (float) * (size_t) (count - i));
        powerOfTenFour (tail, tail);
        std::memcpy (out + i, tail, sizeof (float) * (size_t) (count - i));
    }
}
