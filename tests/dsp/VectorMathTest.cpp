/*
 * Compares the vector functions naturalLogs, commonLogs and powersOfTen, each called with an input
 * pointer, an output pointer and a count, against std::log, std::log10 and std::pow(10, x) element
 * by element. compare records the worst distance in units in the last place and how many results
 * are not bit-identical. The first test sweeps dense ranges of positive inputs and exponents,
 * against the float library and against the double result rounded to float. The second test covers
 * zeros, negatives, denormals, infinities, NaN and overflowing exponents at every length from 0 to
 * 9, in place and not, with every edge value in every lane position.
 */
#include "dsp/VectorMath.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace
{
std::int32_t orderedBits (float x)
{
    std::int32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    // Negative floats have the sign bit set, so their bits read as a negative int and become
    // INT32_MIN - bits, which makes integer order follow float order across zero: -0.0 (bits
    // INT32_MIN) maps to 0, the same as +0.0, and the smallest negative denormal maps to -1.
    return bits < 0 ? std::numeric_limits<std::int32_t>::min() - bits : bits;
}

// Units in the last place between two finite floats of any sign.
std::int64_t ulpsApart (float a, float b) { return std::llabs ((std::int64_t) orderedBits (a) - orderedBits (b)); }

bool sameFloat (float a, float b)
{
    // Two NaNs count as the same whatever their payloads; anything else must match bitwise, so
    // +0.0 and -0.0 differ here.
    return (std::isnan (a) && std::isnan (b)) || std::memcmp (&a, &b, sizeof (a)) == 0;
}

struct Agreement
{
    // These are the worst distance in units in the last place, how many results are not
    // bit-identical, and how many were compared.
    std::int64_t worstUlps = 0, differing = 0, count = 0;
};

template <typename Vector, typename Library>
Agreement compare (const std::vector<float>& inputs, Vector vector, Library library)
{
    std::vector<float> out (inputs.size());
    // The vector function is called once over the whole array, and the library then works on each
    // element in turn.
    vector (inputs.data(), out.data(), (int) inputs.size());
    Agreement a;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const float expected = library (inputs[i]);
        a.worstUlps = std::max (a.worstUlps, ulpsApart (out[i], expected));
        a.differing += sameFloat (out[i], expected) ? 0 : 1;
        ++a.count;
    }
    return a;
}
} // namespace

TEST (VectorMath, AgreesWithTheLibraryAtTheLastPlaceAndIsCorrectlyRounded)
{
    // Every 97th float from 1e-12 (a silent detector's floor) to 1e9, and exponents of ten over
    // the whole fast range at a step that hits every binade.
    std::vector<float> positives, exponents;
    // Both ends are positive, so orderedBits is the raw bit pattern, and a step of 97 visits every
    // 97th representable float in the range.
    for (std::int32_t bits = orderedBits (1.0e-12f); bits < orderedBits (1.0e9f); bits += 97)
    {
        float x;
        std::memcpy (&x, &bits, sizeof (x));
        positives.push_back (x);
    }
    // About 539,000 exponents span the full range; the second loop adds about 18,000 finely spaced
    // exponents near zero, where 10^e lies close to 1.
    for (float e = -37.0f; e <= 37.0f; e += 0.0001373f)
        exponents.push_back (e);
    for (float e = -1.0e-3f; e <= 1.0e-3f; e += 1.1e-7f)
        exponents.push_back (e);

    const auto logs = compare (positives, naturalLogs, [] (float x) { return std::log (x); });
    EXPECT_LE (logs.worstUlps, 1);
    // Fewer than 0.5 % may differ at all from std::log.
    EXPECT_LT (logs.differing, logs.count / 200) << logs.differing << " of " << logs.count;

    // The library's log10 is the least exact of the three: up to two units off.
    const auto commons = compare (positives, commonLogs, [] (float x) { return std::log10 (x); });
    EXPECT_LE (commons.worstUlps, 2);
    // Up to 5 % may differ from std::log10, since its own error is larger.
    EXPECT_LT (commons.differing, commons.count / 20) << commons.differing << " of " << commons.count;

    const auto powers = compare (exponents, powersOfTen, [] (float e) { return std::pow (10.0f, e); });
    EXPECT_LE (powers.worstUlps, 1);
    EXPECT_LT (powers.differing, powers.count / 200) << powers.differing << " of " << powers.count;

    // Against the correctly rounded value, worked out in double, the two barely ever differ.
    const auto correctLogs = compare (positives, naturalLogs, [] (float x) { return (float) std::log ((double) x); });
    // Against the value rounded from double, fewer than 1 in 100,000 results may differ.
    EXPECT_LT (correctLogs.differing, correctLogs.count / 100000);
    const auto correctCommons =
        compare (positives, commonLogs, [] (float x) { return (float) std::log10 ((double) x); });
    EXPECT_LT (correctCommons.differing, correctCommons.count / 100000);
    const auto correctPowers =
        compare (exponents, powersOfTen, [] (float e) { return (float) std::pow (10.0, (double) e); });
    EXPECT_LT (correctPowers.differing, correctPowers.count / 100000);
}

TEST (VectorMath, EdgeValuesAndEveryLengthGiveTheLibrarysResult)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float denormal = std::numeric_limits<float>::denorm_min() * 3.0f;
    const std::vector<float> logInputs = { 1.0f,
                                           0.0f,
                                           -0.0f,
                                           -1.0f,
                                           denormal,
                                           inf,
                                           -inf,
                                           nan,
                                           std::numeric_limits<float>::min(),
                                           std::numeric_limits<float>::max(),
                                           0.70710677f,
                                           1.4142135f,
                                           2.0f,
                                           0.5f,
                                           1.0e-12f };
    const std::vector<float> powerInputs = { 0.0f,   -0.0f,  1.0f,  -5.0f, 37.0f, -37.0f, 38.5f, -38.0f,
                                             -45.0f, -50.0f, 39.0f, inf,   -inf,  nan,    0.05f, -0.3f };

    // Each length from 0 to 9, in place and not, with the edge value in every lane position.
    for (int length = 0; length <= 9; ++length)
        for (size_t at = 0; at < logInputs.size(); ++at)
        {
            // out is filled with 123 rather than zero, so a lane left unwritten would show up as a
            // mismatch.
            std::vector<float> in ((size_t) length), out ((size_t) length, 123.0f);
            for (int i = 0; i < length; ++i)
                in[(size_t) i] = logInputs[(at + (size_t) i) % logInputs.size()];
            for (const bool common : { false, true })
            {
                const auto library = [common] (float x) { return common ? std::log10 (x) : std::log (x); };
                const auto logsOf = common ? commonLogs : naturalLogs;
                logsOf (in.data(), out.data(), length);
                auto inPlace = in;
                logsOf (inPlace.data(), inPlace.data(), length);
                for (int i = 0; i < length; ++i)
                {
                    const float x = in[(size_t) i];
                    const float expected = library (x);
                    // Finite results may be up to 2 units off; non-finite expected results must
                    // match at a distance of zero.
                    EXPECT_LE (ulpsApart (out[(size_t) i], expected), std::isfinite (expected) ? 2 : 0) << x;
                    // Non-finite inputs and anything below the smallest normal float, that is
                    // zeros, negatives and the denormal, must give the library's exact bits.
                    if (!std::isfinite (x) || x < std::numeric_limits<float>::min())
                    {
                        EXPECT_TRUE (sameFloat (out[(size_t) i], expected)) << x;
                    }
                    // Working in place must give the same bits as writing to a separate array.
                    EXPECT_TRUE (sameFloat (out[(size_t) i], inPlace[(size_t) i])) << x;
                }
            }

            std::vector<float> exps ((size_t) length), powers ((size_t) length, 123.0f);
            for (int i = 0; i < length; ++i)
                exps[(size_t) i] = powerInputs[(at + (size_t) i) % powerInputs.size()];
            powersOfTen (exps.data(), powers.data(), length);
            for (int i = 0; i < length; ++i)
            {
                const float e = exps[(size_t) i];
                const float expected = std::pow (10.0f, e);
                // Normal finite powers may be up to 1 unit off; the rest must match exactly, such
                // as -45 giving a denormal, -50 underflowing to zero, 39 overflowing to infinity,
                // and the NaN and infinite exponents.
                if (std::isfinite (expected) && expected > std::numeric_limits<float>::min())
                {
                    EXPECT_LE (ulpsApart (powers[(size_t) i], expected), 1) << e;
                }
                else
                {
                    EXPECT_TRUE (sameFloat (powers[(size_t) i], expected)) << e;
                }
            }
        }
}
