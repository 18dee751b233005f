/*
 * Tests the transform tables and the in-place complex transform: the tables' contents at size 4,
 * the empty tables that do nothing, impulse and round trip at 4, 2048 and 4096, agreement with the
 * direct sum, the split and merge that carry two real signals in one transform, and bit-exact
 * agreement with the reference radix-2 loop. Each test builds AirFftTables of its size first and
 * passes them to every airFft call; split and merge take the size as an argument.
 */
#include "air/AirFft.h"
#include "dsp/Radix2Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

TEST (AirFft, FourPointTables)
{
    AirFftTables t;
    t.build (4);
    EXPECT_EQ (t.size, 4);
    // A periodic Hann window, 0.5 - 0.5 cos(2 pi i / 4) for i = 0..3: it rises to 1 at the middle
    // and does not return to 0 at the last point.
    EXPECT_EQ (t.window, (std::vector<float>{ 0.0f, 0.5f, 1.0f, 0.5f }));
    // Two-bit index reversal: 1 (01) becomes 2 (10) and 2 becomes 1, while 0 and 3 map to
    // themselves.
    EXPECT_EQ (t.bitReverse, (std::vector<std::int32_t>{ 0, 2, 1, 3 }));
    // The twiddle tables hold n / 2 entries, cos and sin of 2 pi k / n, here at angles 0 and pi /
    // 2; the sin is stored positive and the direction's sign is applied later (see the reference
    // loop below).
    ASSERT_EQ (t.cosTable.size(), 2u);
    ASSERT_EQ (t.sinTable.size(), 2u);
    EXPECT_FLOAT_EQ (t.cosTable[0], 1.0f);
    // cos(pi / 2) rounded to float is not exactly 0, hence a tolerance here but exact checks
    // elsewhere.
    EXPECT_NEAR (t.cosTable[1], 0.0f, 1.0e-7f);
    EXPECT_FLOAT_EQ (t.sinTable[0], 0.0f);
    EXPECT_FLOAT_EQ (t.sinTable[1], 1.0f);

    // A size below 1 leaves every table empty; a transform with them does nothing.
    AirFftTables empty;
    empty.build (0);
    EXPECT_TRUE (empty.window.empty() && empty.bitReverse.empty() && empty.cosTable.empty());
    // One complex value and empty tables: the transform must leave it untouched.
    float re = 3.0f, im = 4.0f;
    airFft (&re, &im, false, empty);
    EXPECT_EQ (re, 3.0f);
    EXPECT_EQ (im, 4.0f);
}

TEST (AirFft, ImpulseAndRoundTripAtEverySizeInUse)
{
    for (int n : { 4, 2048, 4096 })
    {
        AirFftTables t;
        t.build (n);

        std::vector<float> re ((size_t) n, 0.0f), im ((size_t) n, 0.0f);
        // A unit impulse transforms to 1 + 0i in every bin; the check is exact, not within a
        // tolerance.
        re[0] = 1.0f;
        airFft (re.data(), im.data(), false, t);
        for (int k = 0; k < n; ++k)
        {
            ASSERT_EQ (re[(size_t) k], 1.0f) << n << " bin " << k;
            ASSERT_EQ (im[(size_t) k], 0.0f) << n << " bin " << k;
        }

        // A fixed seed gives the same random input on every run.
        std::mt19937 random (7);
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        std::vector<float> inRe ((size_t) n), inIm ((size_t) n);
        for (int i = 0; i < n; ++i)
        {
            inRe[(size_t) i] = uniform (random);
            inIm[(size_t) i] = uniform (random);
        }
        re = inRe;
        im = inIm;
        airFft (re.data(), im.data(), false, t);
        // The inverse includes the 1 / n scaling, so forward then inverse returns the input up to
        // float rounding, here within 1e-5.
        airFft (re.data(), im.data(), true, t);
        double worst = 0.0;
        for (int i = 0; i < n; ++i)
        {
            worst = std::max (worst, (double) std::abs (re[(size_t) i] - inRe[(size_t) i]));
            worst = std::max (worst, (double) std::abs (im[(size_t) i] - inIm[(size_t) i]));
        }
        EXPECT_LT (worst, 1.0e-5) << n;
    }
}

// The forward transform against the sum that defines it, on a non-trivial signal.
TEST (AirFft, ForwardMatchesTheDefiningSum)
{
    const int n = 64;
    AirFftTables t;
    t.build (n);
    std::vector<float> re ((size_t) n), im ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        re[(size_t) i] = (float) std::sin (0.37 * i * i);
        im[(size_t) i] = (float) std::cos (1.1 * i);
    }
    const auto inRe = re, inIm = im;
    airFft (re.data(), im.data(), false, t);

    for (int k = 0; k < n; ++k)
    {
        double sr = 0.0, si = 0.0;
        for (int j = 0; j < n; ++j)
        {
            // Forward convention X[k] = sum of x[j] e^(-2 pi i j k / n), expanded into real and
            // imaginary parts and summed in double.
            const double a = -2.0 * M_PI * j * k / n;
            sr += inRe[(size_t) j] * std::cos (a) - inIm[(size_t) j] * std::sin (a);
            si += inRe[(size_t) j] * std::sin (a) + inIm[(size_t) j] * std::cos (a);
        }
        EXPECT_NEAR (re[(size_t) k], sr, 1.0e-4) << k;
        EXPECT_NEAR (im[(size_t) k], si, 1.0e-4) << k;
    }
}

// a = cos(2 pi 5 n / N) and b = sin(2 pi 9 n / N) through one complex transform: the split finds
// each alone in its bins, and the merge takes them back.
TEST (AirFft, TwoRealSignalsShareOneTransform)
{
    const int n = 64;
    AirFftTables t;
    t.build (n);
    std::vector<float> zRe ((size_t) n), zIm ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        zRe[(size_t) i] = (float) std::cos (2.0 * M_PI * 5 * i / n);
        zIm[(size_t) i] = (float) std::sin (2.0 * M_PI * 9 * i / n);
    }
    const auto a = zRe, b = zIm;
    airFft (zRe.data(), zIm.data(), false, t);

    std::vector<float> aRe ((size_t) n), aIm ((size_t) n), bRe ((size_t) n), bIm ((size_t) n);
    splitTwoRealSpectra (zRe.data(), zIm.data(), aRe.data(), aIm.data(), bRe.data(), bIm.data(), n);

    // With n = 64, cos at bin 5 puts 32 real into bins 5 and 59; sin at bin 9 puts -32i into bin 9
    // and +32i into bin 55, because sin = (e^(ix) - e^(-ix)) / 2i.
    const float half = n / 2.0f;
    for (int k = 0; k < n; ++k)
    {
        const float expectARe = (k == 5 || k == n - 5) ? half : 0.0f;
        const float expectBIm = k == 9 ? -half : (k == n - 9 ? half : 0.0f);
        EXPECT_NEAR (aRe[(size_t) k], expectARe, 1.0e-4f) << k;
        EXPECT_NEAR (aIm[(size_t) k], 0.0f, 1.0e-4f) << k;
        EXPECT_NEAR (bRe[(size_t) k], 0.0f, 1.0e-4f) << k;
        EXPECT_NEAR (bIm[(size_t) k], expectBIm, 1.0e-4f) << k;
    }

    // The buffers are cleared so that the merge has to write every bin itself.
    std::fill (zRe.begin(), zRe.end(), 0.0f);
    std::fill (zIm.begin(), zIm.end(), 0.0f);
    mergeTwoRealSpectra (aRe.data(), aIm.data(), bRe.data(), bIm.data(), zRe.data(), zIm.data(), n);
    // After the inverse, the real part holds a and the imaginary part holds b again.
    airFft (zRe.data(), zIm.data(), true, t);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_NEAR (zRe[(size_t) i], a[(size_t) i], 1.0e-5f) << i;
        EXPECT_NEAR (zIm[(size_t) i], b[(size_t) i], 1.0e-5f) << i;
    }
}

// The butterflies follow the plain loop step for step: each stage formed in double from the
// float values and the tables' twiddles, stored as float. Any other order or a fused multiply
// and add would move the last bits, and with them every result pinned downstream.
TEST (AirFft, MatchesThePlainButterflyLoopBitForBit)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> uniform (-1000.0f, 1000.0f);
    for (int n : { 2, 4, 8, 16, 64, 2048, 4096 })
    {
        AirFftTables t;
        t.build (n);
        for (const bool inverse : { false, true })
        {
            std::vector<float> re ((size_t) n), im ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                re[(size_t) i] = uniform (random);
                im[(size_t) i] = uniform (random);
            }
            auto plainRe = re, plainIm = im;
            airFft (re.data(), im.data(), inverse, t);

            // The sin table is stored positive: -1 gives the forward transform, +1 the inverse.
            const double sign = inverse ? 1.0 : -1.0;
            radix2Transform<double> (plainRe.data(), plainIm.data(), 1, n, t.bitReverse.data(),
                                     [&] (int half, int j)
                                     {
                                         // For a stage of half-length half, the stride n / (2
                                         // half) picks the angle 2 pi j / (2 half) from the n / 2
                                         // entries; for n = 8, half = 2, j = 1 it reads index 2,
                                         // angle pi / 2.
                                         const auto at = (size_t) (j * (n / (2 * half)));
                                         return Twiddle<double>{ t.cosTable[at], sign * t.sinTable[at] };
                                     });
            if (inverse)
                scaleByInverseSize<double> (plainRe.data(), plainIm.data(), 1, n);

            for (int k = 0; k < n; ++k)
            {
                // Exact float equality: one bit of difference fails.
                ASSERT_EQ (re[(size_t) k], plainRe[(size_t) k])
                    << n << (inverse ? " inverse" : " forward") << " bin " << k;
                ASSERT_EQ (im[(size_t) k], plainIm[(size_t) k])
                    << n << (inverse ? " inverse" : " forward") << " bin " << k;
            }
        }
    }
}
