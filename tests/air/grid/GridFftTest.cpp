/*
 * Checks GridFft, the Hann windows and the sine/cosine table against their definitions. A plan
 * built for size n transforms separate real and imaginary arrays in place; the tests compare it
 * with a direct O(n^2) DFT in both directions and check an impulse, a forward-then-inverse round
 * trip, size 1, and a size that is not a power of two, which the plan reports invalid and leaves
 * untouched. makeHannWindow and GridSinCosTable are checked at four points and for the square-root
 * window's overlap.
 */
#include "air/grid/GridFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
// The definition itself: X[k] = sum x[j] e^(-+2 pi i jk / n), the inverse divided by n.
std::vector<std::complex<double>> directDft (const std::vector<std::complex<double>>& x, bool inverse)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> out (n);
    const double sign = inverse ? 1.0 : -1.0;
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (size_t j = 0; j < n; ++j)
            sum += x[j] * std::polar (1.0, sign * 2.0 * M_PI * (double) ((j * k) % n) / (double) n);
        // The inverse is scaled by 1 / n, so forward then inverse gives back the input.
        out[k] = inverse ? sum / (double) n : sum;
    }
    return out;
}

// Seeded, so each size sees the same data on every run.
std::vector<std::complex<double>> randomSignal (size_t n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> value (-1.0, 1.0);
    std::vector<std::complex<double>> x (n);
    for (auto& v : x)
        v = { value (random), value (random) };
    return x;
}

// Splits the complex values into the two double arrays GridFft works on, transforms them in place
// with a new plan, and joins them again.
std::vector<std::complex<double>> runPlan (const std::vector<std::complex<double>>& x, bool inverse)
{
    std::vector<double> re, im;
    for (const auto& v : x)
    {
        re.push_back (v.real());
        im.push_back (v.imag());
    }
    GridFft ((int) x.size()).transform (re.data(), im.data(), inverse);
    std::vector<std::complex<double>> out;
    for (size_t i = 0; i < x.size(); ++i)
        out.emplace_back (re[i], im[i]);
    return out;
}
} // namespace

TEST (GridFft, MatchesTheDirectTransformBothWays)
{
    for (const int n : { 1, 2, 4, 8, 64, 1024 })
        for (const bool inverse : { false, true })
        {
            const auto x = randomSignal ((size_t) n, (unsigned) n);
            const auto expected = directDft (x, inverse);
            const auto actual = runPlan (x, inverse);
            for (size_t k = 0; k < x.size(); ++k)
                ASSERT_LT (std::abs (actual[k] - expected[k]), 1e-11 * n)
                    << "n " << n << " inverse " << inverse << " bin " << k;
        }
}

TEST (GridFft, ImpulseGivesOneInEveryBin)
{
    std::vector<double> re (256, 0.0), im (256, 0.0);
    // A unit impulse at index 0 makes every bin a single term e^0 = 1, so the match is exact.
    re[0] = 1.0;
    GridFft (256).transform (re.data(), im.data(), false);
    for (size_t k = 0; k < re.size(); ++k)
    {
        EXPECT_DOUBLE_EQ (re[k], 1.0) << k;
        EXPECT_DOUBLE_EQ (im[k], 0.0) << k;
    }
}

TEST (GridFft, RoundTripAndSingleValue)
{
    const auto x = randomSignal (32768, 7);
    const auto back = runPlan (runPlan (x, false), true);
    for (size_t k = 0; k < x.size(); ++k)
        ASSERT_LT (std::abs (back[k] - x[k]), 1e-12) << k;

    double re = 0.75, im = -0.25;
    // A one-point transform is the identity, so the values must come back unchanged.
    GridFft (1).transform (&re, &im, false);
    EXPECT_EQ (re, 0.75);
    EXPECT_EQ (im, -0.25);
}

TEST (GridFft, SizeThatIsNotAPowerOfTwoLeavesTheDataAlone)
{
    std::vector<double> re{ 1.0, 2.0, 3.0 }, im{ 0.0, 0.0, 0.0 };
    const GridFft plan (3);
    EXPECT_FALSE (plan.isValid());
    // Calling transform on an invalid plan is a no-op, not an error.
    plan.transform (re.data(), im.data(), false);
    EXPECT_EQ (re, (std::vector<double>{ 1.0, 2.0, 3.0 }));
}

TEST (GridWindowsAndTables, FourPointHannTableAndSquareRoot)
{
    const auto hann = makeHannWindow (4, false);
    const auto root = makeHannWindow (4, true);
    // The periodic Hann 0.5 - 0.5 cos (2 pi i / n) at n = 4: 0, 0.5, 1, 0.5.
    const double expected[] = { 0.0, 0.5, 1.0, 0.5 };
    ASSERT_EQ (hann.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (hann[i], expected[i], 1e-15) << i;
        EXPECT_NEAR (root[i], std::sqrt (expected[i]), 1e-15) << i;
    }

    // Entry i holds the cosine and sine of 2 pi i / n, so n = 4 gives quarter turns.
    const GridSinCosTable table (4);
    const double cosines[] = { 1.0, 0.0, -1.0, 0.0 }, sines[] = { 0.0, 1.0, 0.0, -1.0 };
    ASSERT_EQ (table.size, 4);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (table.cosines[i], cosines[i], 1e-15) << i;
        EXPECT_NEAR (table.sines[i], sines[i], 1e-15) << i;
    }
}

TEST (GridWindowsAndTables, SquareRootHannPairsOverlapToOne)
{
    // Analysis and synthesis with the square-root window at half-window hops must rebuild the
    // signal: w^2 at i and i + n/2 sum to 1.
    const auto w = makeHannWindow (512, true);
    for (size_t i = 0; i < 256; ++i)
        ASSERT_NEAR (w[i] * w[i] + w[i + 256] * w[i + 256], 1.0, 1e-14) << i;
}
