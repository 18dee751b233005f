/*
 * Checks bitReversalOrder and radix2Transform against an O(n²) direct DFT, for split double arrays
 * at stride 1 and for interleaved complex floats at stride 2, where the imaginary pointer sits one
 * float after the real one. The caller supplies the twiddle as a lambda of (half, j) giving the
 * cosine and the signed sine of 2πj/(2·half), with sign -1 for forward and +1 for inverse. The
 * last test runs forward then inverse in place and divides by n with scaleByInverseSize, which
 * must give the input back.
 */
#include "dsp/Radix2Fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

std::vector<std::complex<double>> directTransform (const std::vector<std::complex<double>>& x, bool inverse)
{
    const int n = (int) x.size();
    std::vector<std::complex<double>> out ((size_t) n);
    for (int k = 0; k < n; ++k)
        for (int j = 0; j < n; ++j)
            out[(size_t) k] += x[(size_t) j] * std::polar (1.0, (inverse ? twoPi : -twoPi) * j * k / n);
    return out;
}

std::vector<std::complex<double>> randomValues (int n, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<double> uniform (-1.0, 1.0);
    std::vector<std::complex<double>> x ((size_t) n);
    for (auto& v : x)
        v = { uniform (random), uniform (random) };
    return x;
}
} // namespace

TEST (Radix2Fft, BitReversalOrder)
{
    EXPECT_TRUE (bitReversalOrder (0).empty());
    EXPECT_EQ (bitReversalOrder (1), (std::vector<std::int32_t>{ 0 }));
    // Each index has its three bits reversed: 1 = 001 becomes 100 = 4, and 3 = 011 becomes 110 =
    // 6.
    EXPECT_EQ (bitReversalOrder (8), (std::vector<std::int32_t>{ 0, 4, 2, 6, 1, 5, 3, 7 }));
}

// Split arrays in double and interleaved complex floats both give the defining sum, either way.
TEST (Radix2Fft, MatchesTheDirectSumInEveryLayout)
{
    for (const int n : { 1, 2, 8, 64, 256 })
        for (const bool inverse : { false, true })
        {
            SCOPED_TRACE (std::to_string (n) + (inverse ? " inverse" : " forward"));
            // Seeding with n gives each size its own fixed values on every run.
            const auto x = randomValues (n, (unsigned) n);
            const auto expected = directTransform (x, inverse);
            const auto order = bitReversalOrder (n);
            const double sign = inverse ? 1.0 : -1.0;
            const auto twiddle = [sign] (int half, int j) noexcept
            {
                // For example, half = 4 and j = 1 give an angle of π/4.
                const double angle = twoPi * j / (2.0 * half);
                return Twiddle<double>{ std::cos (angle), sign * std::sin (angle) };
            };

            std::vector<double> re ((size_t) n), im ((size_t) n);
            std::vector<std::complex<float>> interleaved ((size_t) n);
            for (int i = 0; i < n; ++i)
            {
                re[(size_t) i] = x[(size_t) i].real();
                im[(size_t) i] = x[(size_t) i].imag();
                // The float copy is rounded from the double values, which is why its tolerance
                // below is 1e-5 * n against 1e-9 * n for the double arrays.
                interleaved[(size_t) i] = std::complex<float> (x[(size_t) i]);
            }
            radix2Transform<double> (re.data(), im.data(), 1, n, order.data(), twiddle);
            auto* values = reinterpret_cast<float*> (interleaved.data());
            // A stride of 2 walks the interleaved pairs, with real parts at even float offsets and
            // imaginary parts starting at values + 1.
            radix2Transform<double> (values, values + 1, 2, n, order.data(), twiddle);

            for (int k = 0; k < n; ++k)
            {
                // The tolerance scales with n because rounding error builds up over the larger
                // sums.
                EXPECT_NEAR (re[(size_t) k], expected[(size_t) k].real(), 1e-9 * n) << k;
                EXPECT_NEAR (im[(size_t) k], expected[(size_t) k].imag(), 1e-9 * n) << k;
                EXPECT_NEAR (interleaved[(size_t) k].real(), expected[(size_t) k].real(), 1e-5 * n) << k;
                EXPECT_NEAR (interleaved[(size_t) k].imag(), expected[(size_t) k].imag(), 1e-5 * n) << k;
            }
        }
}

TEST (Radix2Fft, InverseScalingReturnsTheInput)
{
    const int n = 32;
    const auto x = randomValues (n, 3);
    const auto order = bitReversalOrder (n);
    std::vector<double> re ((size_t) n), im ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        re[(size_t) i] = x[(size_t) i].real();
        im[(size_t) i] = x[(size_t) i].imag();
    }
    // The forward and then the inverse pass work on the same arrays in place, leaving n times the
    // input, which is 32 times here.
    for (const double sign : { -1.0, 1.0 })
        radix2Transform<double> (re.data(), im.data(), 1, n, order.data(),
                                 [sign] (int half, int j) noexcept
                                 {
                                     const double angle = twoPi * j / (2.0 * half);
                                     return Twiddle<double>{ std::cos (angle), sign * std::sin (angle) };
                                 });
    scaleByInverseSize<double> (re.data(), im.data(), 1, n);
    for (int i = 0; i < n; ++i)
    {
        EXPECT_NEAR (re[(size_t) i], x[(size_t) i].real(), 1e-12) << i;
        EXPECT_NEAR (im[(size_t) i], x[(size_t) i].imag(), 1e-12) << i;
    }
}
