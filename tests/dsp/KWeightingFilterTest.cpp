#include "dsp/KWeightingFilter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace
{
double gainOfSine (const KWeightingFilter& k, double fs, double freq)
{
    KWeightingFilter::State s;
    const int n = (int) fs * 2;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = std::sin (2.0 * 3.141592653589793 * freq * i / fs);
        const double y = k.process (s, x);
        if (i >= n / 2) // after settling
        {
            in += x * x;
            out += y * y;
        }
    }
    return 10.0 * std::log10 (out / in);
}
} // namespace

TEST (KWeighting, MatchesTheReferenceCoefficientsAt48k)
{
    KWeightingFilter k;
    k.design (48000.0);
    EXPECT_NEAR (k.shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR (k.shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR (k.shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR (k.shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR (k.shelf.a2, 0.73248077421585, 1e-9);
    EXPECT_NEAR (k.highPass.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR (k.highPass.a2, 0.99007225036621, 1e-9);
}

TEST (KWeighting, ResponseAtAnyRate)
{
    KWeightingFilter passThrough;
    KWeightingFilter::State s;
    EXPECT_EQ (passThrough.process (s, 0.75), 0.75);

    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        KWeightingFilter k;
        k.design (fs);
        // About +0.69 dB at 1 kHz (what the -0.691 of the loudness formula takes back), +4 dB
        // shelf on top, and the high-pass well down at 20 Hz.
        EXPECT_NEAR (gainOfSine (k, fs, 997.0), 0.69, 0.05) << fs;
        EXPECT_NEAR (gainOfSine (k, fs, 10000.0), 4.0, 0.3) << fs;
        EXPECT_LT (gainOfSine (k, fs, 20.0), -10.0) << fs;
    }
}

TEST (KWeighting, NonFiniteInputDoesNotStick)
{
    KWeightingFilter k;
    k.design (48000.0);
    KWeightingFilter::State s;
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        k.process (s, bad);
        double y = 0.0;
        for (int i = 0; i < 100; ++i)
            y = k.process (s, 0.5 * std::sin (0.1 * i));
        EXPECT_TRUE (std::isfinite (y)) << bad;
    }
}

// Each lane of the pair and of the four-lane step takes the single filter's sums: four channels
// of different noise give, lane by lane, exactly what process gives each of them. The pair's
// check clears only the lane that went non-finite, as process clears its state.
TEST (KWeighting, LanesGiveEachChannelsFiguresBitForBit)
{
    KWeightingFilter k;
    k.design (44100.0);
    std::mt19937 random (7);
    std::uniform_real_distribution<double> noise (-0.5, 0.5);
    std::array<KWeightingFilter::State, 4> single{};
    KWeightingFilter::LanesState<KWeightingFilter::Quad> quad;
    KWeightingFilter::PairState pair;
    for (int i = 0; i < 5000; ++i)
    {
        std::array<double, 4> x{};
        for (auto& v : x)
            v = noise (random) * (i % 700 < 350 ? 1.0 : 1.0e-3);
        if (i == 3000)
            x[1] = std::numeric_limits<double>::infinity();

        KWeightingFilter::Quad y;
        if (i < 3000)
            k.processLanesUnchecked (quad, KWeightingFilter::Quad{ x[0], x[1], x[2], x[3] }, y);
        const auto p = k.processPair (pair, KWeightingFilter::Pair{ x[0], x[1] });
        for (size_t lane = 0; lane < 4; ++lane)
        {
            const double expected = k.process (single[lane], x[lane]);
            if (i < 3000)
            {
                ASSERT_EQ (y[lane], expected) << "lane " << lane << ", sample " << i;
            }
            if (lane < 2 && (i != 3000 || lane == 0))
            {
                ASSERT_EQ (p[lane], expected) << "pair lane " << lane << ", sample " << i;
            }
        }
    }
}
