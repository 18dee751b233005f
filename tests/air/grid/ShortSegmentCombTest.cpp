#include "air/grid/ShortSegmentComb.h"

#include "air/grid/GridCombTracking.h"
#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>

using namespace gridtest;

TEST (ShortSegmentComb, HarmonicsStandingOutBuildTheirBandsWaveform)
{
    // 50 Hz at 48 kHz: P = 960. Ten periods of a unit cosine at harmonic 40 (exactly 2000 Hz) and
    // one at harmonic 400 (exactly 20000 Hz), against a noisy control.
    constexpr int period = 960, periods = 10;
    std::vector<double> fold (period), control (period + 1);
    for (int t = 0; t < period; ++t)
        fold[(size_t) t] =
            periods * (std::cos (twoPi * 40 * t / period + 0.3) + 0.7 * std::cos (twoPi * 400 * t / period));
    std::mt19937 random (3);
    std::normal_distribution<double> normal;
    for (auto& c : control)
        c = normal (random);

    const GridSinCosTable table (period), controlTable (period + 1);
    const auto shapes =
        shortSegmentBandWaveforms (fold.data(), control.data(), period, 50.0, periods * period, table, controlTable);
    EXPECT_EQ (shapes.selected, 1); // 20 kHz is left out
    for (size_t b = 0; b < shapes.waveforms.size(); ++b)
    {
        ASSERT_EQ (shapes.waveforms[b].size(), (size_t) period);
        double worst = 0.0;
        for (int t = 0; t < period; ++t)
        {
            const double expected = b == 1 ? std::cos (twoPi * 40 * t / period + 0.3) : 0.0;
            worst = std::max (worst, std::abs (shapes.waveforms[b][(size_t) t] - expected));
        }
        EXPECT_LT (worst, 1e-9) << "band " << b;
    }
    EXPECT_NEAR (shapes.energies[1], period / 2.0, 1e-6);
    EXPECT_EQ (shapes.energies[0], 0.0);
}

TEST (ShortSegmentComb, AmplitudesAreMedianSmoothedThenCapped)
{
    struct Case
    {
        const char* label;
        std::vector<double> amplitudes;
        double bandEnergy;
        std::vector<double> expected;
    } cases[] = {
        { "one-block spike", { 1.0, 1.0, 5.0, 1.0, 1.0 }, 1e9, { 1.0, 1.0, 1.0, 1.0, 1.0 } },
        // An end block stands in for its missing neighbour, so a spike there stays.
        { "spike in the first block", { 5.0, 1.0, 1.0 }, 1e9, { 5.0, 1.0, 1.0 } },
        { "spike in the last block", { 1.0, 1.0, 5.0 }, 1e9, { 1.0, 1.0, 5.0 } },
        { "smoothed from the unsmoothed values", { 0.0, 2.0, 0.0, 2.0, 0.0 }, 1e9, { 0.0, 0.0, 2.0, 0.0, 0.0 } },
        // 4 periods x 2^2 x waveform energy 1 = 16 against a cap of 0.3: a = 2 sqrt(0.3 / 16).
        { "capped", { 2.0, 2.0 }, 1.0, { 2.0 * std::sqrt (0.3 / 16.0), 2.0 * std::sqrt (0.3 / 16.0) } },
    };
    constexpr int period = 8;
    for (const auto& c : cases)
    {
        auto a = c.amplitudes;
        const std::vector<int> lengths (a.size(), 4 * period);
        smoothAndCapShortAmplitudes (a, lengths, period, 1.0, std::vector<double> (a.size(), c.bandEnergy));
        ASSERT_EQ (a.size(), c.expected.size());
        for (size_t m = 0; m < a.size(); ++m)
            EXPECT_NEAR (a[m], c.expected[m], 1e-12) << c.label << " block " << m;
    }
}

TEST (ShortSegmentComb, AnEightSecondSongTakesTheShortPath)
{
    // 8 s at 44.1 kHz with the 44100/1024 Hz grid: 16 blocks of 22528 samples, 4 groups.
    constexpr double fs = 44100.0, gridHz = 44100.0 / 1024.0;
    const auto s = makeCombSong (fs, gridHz, 8.0, 5);
    const auto views = s.song.views();
    for (size_t c = 0; c < 2; ++c)
    {
        const std::vector<SongSegment> whole{ { 0, views[c].count } };
        std::vector<float> shortComb, tracked;
        EXPECT_GT (estimateShortSegmentComb (views[c], fs, gridHz, whole, shortComb), 100);
        trackGridComb (views[c], fs, gridHz, whole, tracked);
        EXPECT_EQ (tracked, shortComb);
        const double below = errorBelowDb (shortComb, s.comb[c]);
        // 8 s hold too little to raise the weakest harmonics above the control (about 6 dB here).
        EXPECT_GE (below, 5.0) << "channel " << c;
        RecordProperty ("errorBelowCombDb" + std::to_string (c), std::to_string (below));
    }
}
