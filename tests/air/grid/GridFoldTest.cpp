#include "air/grid/GridFold.h"

#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace gridtest;

namespace
{
// The bin that one impulse at sample k lands in.
int binOfImpulse (std::int64_t k, int n, double inc)
{
    std::vector<float> x ((size_t) k + 1, 0.0f);
    x[(size_t) k] = 1.0f;
    std::vector<double> bins ((size_t) n, 0.0);
    foldByGridPhase (bins.data(), n, x.data(), 0, k + 1, inc, FoldMode::sum);
    for (int b = 0; b < n; ++b)
        if (bins[(size_t) b] != 0.0)
            return b;
    return -1;
}
} // namespace

TEST (GridFold, WholePeriodAndControlFoldExamples)
{
    const double gridInc = 46.875 / 48000.0;
    EXPECT_TRUE (isWholePeriod (gridInc, 1024));
    EXPECT_TRUE (isWholePeriod (25.0 / 44100.0, 1764));
    EXPECT_FALSE (isWholePeriod (46.875 / 44100.0, 941));
    EXPECT_FALSE (isWholePeriod ((44100.0 / 2048.0) / 48000.0, 2229));

    // Sample 1025 of a 1024-sample period is in bin 1 by the whole-period rule and by the
    // rounded-fraction rule alike.
    EXPECT_EQ (binOfImpulse (1025, 1024, gridInc), 1);
    EXPECT_EQ (roundedFractionBin (1025.0 * gridInc, 1024), 1);

    // The control fold one bin longer than the period, at the detuned rate, is whole too: sample
    // 1025 lands in bin 1025 mod 1025.
    const double controlInc = 1024.0 * 46.875 / 48000.0 / 1025.0;
    EXPECT_TRUE (isWholePeriod (controlInc, 1025));
    EXPECT_EQ (binOfImpulse (1025, 1025, controlInc), 0);
    EXPECT_EQ (roundedFractionBin (1025.0 * controlInc, 1025), 0);
}

TEST (GridFold, RoundedFractionRuleTakesTheNearestBin)
{
    struct Case
    {
        double phase;
        int n;
        int bin;
    } cases[] = {
        { 0.0, 941, 0 },
        { 0.4999 / 941.0, 941, 0 },
        { 0.5001 / 941.0, 941, 1 },
        { 940.6 / 941.0, 941, 0 },
        { 3.25, 4, 1 },
        { 7.0, 5, 0 },
        { -0.25, 4, 3 },
        { std::nan (""), 4, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (roundedFractionBin (c.phase, c.n), c.bin) << c.phase << " of " << c.n;

    // Absolute indices: a fold of [1000, 3000) equals the same range of a fold of [0, 3000)
    // minus the fold of [0, 1000).
    const auto x = makeWhiteNoise (3000, 0.1, 3);
    const double inc = 46.875 / 44100.0;
    std::vector<double> whole (941, 0.0), head (941, 0.0), tail (941, 0.0);
    foldByGridPhase (whole.data(), 941, x.data(), 0, 3000, inc, FoldMode::sum);
    foldByGridPhase (head.data(), 941, x.data(), 0, 1000, inc, FoldMode::sum);
    foldByGridPhase (tail.data(), 941, x.data(), 1000, 3000, inc, FoldMode::sum);
    for (size_t b = 0; b < 941; ++b)
        ASSERT_NEAR (whole[b], head[b] + tail[b], 1e-12) << b;
}

TEST (GridFold, SquareModeAddsSquaresAndFoldsAccumulate)
{
    const std::vector<float> x{ 0.5f, -0.5f };
    std::vector<double> bins (1, 0.0);
    foldByGridPhase (bins.data(), 1, x.data(), 0, 2, 1.0, FoldMode::square);
    EXPECT_EQ (bins[0], 0.5);
    foldByGridPhase (bins.data(), 1, x.data(), 0, 2, 1.0, FoldMode::sum);
    EXPECT_EQ (bins[0], 0.5); // never cleared: +0.5 - 0.5
    foldByGridPhase (bins.data(), 1, x.data(), 1, 1, 1.0, FoldMode::square);
    EXPECT_EQ (bins[0], 0.5); // empty range
}

TEST (GridFold, HarmonicSumsMatchDirectSums)
{
    for (const int n : { 1, 4, 941, 2229 })
    {
        const GridSinCosTable table (n);
        const auto noise = makeWhiteNoise (n, 1.0, (std::uint32_t) n);
        const std::vector<double> fold (noise.begin(), noise.end());
        for (const int h : { 0, 1, 7, n / 2, n - 1, n + 3 })
        {
            double c = 0.0, s = 0.0;
            for (int j = 0; j < n; ++j)
            {
                const double angle = twoPi * (double) h * (double) j / (double) n;
                c += fold[(size_t) j] * std::cos (angle);
                s += fold[(size_t) j] * std::sin (angle);
            }
            const auto sums = harmonicSum (fold.data(), n, h, table);
            EXPECT_NEAR (sums.cosSum, c, 1e-9) << n << " h " << h;
            EXPECT_NEAR (sums.sinSum, s, 1e-9) << n << " h " << h;
        }
    }
}

TEST (GridFold, HarmonicMagnitude)
{
    EXPECT_EQ (harmonicMagnitude (3.0, 4.0), 5.0);
    EXPECT_EQ (harmonicMagnitude (0.0, 0.0), 0.0);
    EXPECT_EQ (harmonicMagnitude (-3.0, 4.0), 5.0);
    EXPECT_NEAR (harmonicMagnitude (3e300, 4e300), 5e300, 1e286);     // no overflow
    EXPECT_NEAR (harmonicMagnitude (3e-300, 4e-300), 5e-300, 1e-314); // no underflow
}

TEST (GridFold, BandBlockEnergies)
{
    const double fs = 48000.0;
    const int blockLength = 24000;

    const Channel silence (72000, 0.0f);
    for (const auto& band : bandBlockEnergies (silence.data(), 72000, fs, blockLength, 3))
        EXPECT_EQ (band, (std::vector<double> (3, 0.0)));

    // A 1 kHz sine in the middle block only: most of its energy in band 0 of that block (its
    // 900 Hz high-pass edge is close: |H|^2 about 0.6), an octave below band 1 (-12 dB), and
    // nothing in the higher bands.
    Channel sine (72000, 0.0f);
    addSine (sine, fs, 1000.0, 1.0, 0.0, 24000, 48000);
    const double sineEnergy = 0.5 * 24000.0;
    const auto energies = bandBlockEnergies (sine.data(), 72000, fs, blockLength, 3);
    EXPECT_NEAR (energies[0][1], 0.57 * sineEnergy, 0.05 * sineEnergy);
    EXPECT_LT (energies[0][0], 1e-6 * sineEnergy);
    EXPECT_LT (energies[0][2], 0.01 * sineEnergy); // the filters' ring after the burst
    EXPECT_LT (energies[1][1], 0.12 * energies[0][1]);
    for (size_t band = 2; band < energies.size(); ++band)
        EXPECT_LT (energies[band][1], 0.01 * energies[0][1]) << band;

    // At 32 kHz the top band's upper edge lies above 0.47 fs: high-pass alone, which passes a
    // 15 kHz sine (a low-pass at 20 kHz would be designed above Nyquist).
    Channel high (32000, 0.0f);
    addSine (high, 32000.0, 15000.0, 1.0);
    const auto top = bandBlockEnergies (high.data(), 32000, 32000.0, 32000, 1);
    EXPECT_TRUE (std::isfinite (top[4][0]));
    EXPECT_GT (top[4][0], 0.6 * 0.5 * 32000.0);
    EXPECT_LT (top[4][0], 1.1 * 0.5 * 32000.0);
}

TEST (GridFold, BandBlockEnergiesStopWhenCancelled)
{
    const auto noise = makeWhiteNoise (48000, 0.1, 1);
    std::atomic<bool> cancel{ true };
    for (const auto& band : bandBlockEnergies (noise.data(), 48000, 48000.0, 12000, 4, &cancel))
        EXPECT_EQ (band, (std::vector<double> (4, 0.0)));

    std::atomic<bool> clear{ false };
    EXPECT_EQ (bandBlockEnergies (noise.data(), 48000, 48000.0, 12000, 4, &clear),
               bandBlockEnergies (noise.data(), 48000, 48000.0, 12000, 4));
}
