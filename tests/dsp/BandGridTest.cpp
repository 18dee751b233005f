/*
 * Tests the 21-band frequency grid: the fixed list from 20 Hz to 20 kHz with 8100 Hz at index 17,
 * nearestBandIndex's log-scale lookup, warpedBandGrid's movement of the low and high edges, and
 * spreadBandValues' shift of each band toward a neighbour. bandGridFrequencies is expected to
 * return one shared array, and the warped and spread grids are measured against it.
 */
#include "dsp/BandGrid.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

TEST (BandGrid, TwentyOnePointsWith8100InsertedAtSeventeen)
{
    const float expected[21] = { 20,   29,   41,   60,   86,   123,  177,  255,  367,   527,  759,
                                 1091, 1570, 2258, 3248, 4671, 6720, 8100, 9666, 13904, 20000 };
    const auto& grid = bandGridFrequencies();
    for (size_t i = 0; i < 21; ++i)
        EXPECT_EQ (grid[i], expected[i]) << "index " << i;

    // Two calls return the same object, not a fresh array each time.
    EXPECT_EQ (&grid, &bandGridFrequencies());
}

TEST (BandGrid, NearestBandOnLogScale)
{
    struct Case
    {
        float hz;
        int index;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // 8000 Hz is nearer 8100 than 6720 on a log scale. Anything above the top maps to 20, while 20
    // Hz and below, zero, negatives, infinity and NaN all map to 0.
    const Case cases[] = { { 1000.0f, 11 },       { 8000.0f, 17 }, { 7000.0f, 16 }, { 25000.0f, 20 },
                           { 10.0f, 0 },          { 0.0f, 0 },     { -50.0f, 0 },   { inf, 0 },
                           { std::nanf (""), 0 }, { 20.0f, 0 },    { 20000.0f, 20 } };
    for (const auto& c : cases)
        EXPECT_EQ (nearestBandIndex (c.hz), c.index) << c.hz << " Hz";
}

// Halfway between two neighbours on the log scale a frequency belongs to one of the two; where
// the single-precision distances tie exactly (20 and 29 Hz), the first minimum, the lower
// index, wins.
TEST (BandGrid, GeometricMeanOfNeighboursGoesToANeighbourAndTiesToTheLower)
{
    const auto& grid = bandGridFrequencies();
    for (size_t i = 0; i < 20; ++i)
    {
        const int index = nearestBandIndex ((float) std::sqrt ((double) grid[i] * (double) grid[i + 1]));
        EXPECT_TRUE (index == (int) i || index == (int) i + 1) << "between " << grid[i] << " and " << grid[i + 1];
    }
    EXPECT_EQ (nearestBandIndex (std::sqrt (20.0f * 29.0f)), 0);
    // 1100 Hz sits just above 1091; 1400 Hz is nearer 1570 than 1091 on a log scale.
    EXPECT_EQ (nearestBandIndex (1100.0f), 11);
    EXPECT_EQ (nearestBandIndex (1400.0f), 12);
}

TEST (BandGrid, WarpedGridMovesTheEdges)
{
    struct Case
    {
        float low, high, first, last;
    };
    // +1 scales the low edge by 1.5 (30 Hz) and the high edge by 1.15 (23 kHz), and -1 divides
    // them (13.33 and 17391.3). The 5 / -5 case shows values past ±1 acting as ±1.
    const Case cases[] = { { 1.0f, 1.0f, 30.0f, 23000.0f },
                           { -1.0f, -1.0f, 13.3333f, 17391.3f },
                           { 5.0f, -5.0f, 30.0f, 17391.3f },
                           { 0.0f, 0.0f, 20.0f, 20000.0f } };
    for (const auto& c : cases)
    {
        const auto g = warpedBandGrid (c.low, c.high);
        EXPECT_NEAR (g[0], c.first, c.first * 1e-4f) << c.low << "/" << c.high;
        EXPECT_NEAR (g[20], c.last, c.last * 1e-4f) << c.low << "/" << c.high;
    }

    const auto unwarped = warpedBandGrid (0.0f, 0.0f);
    for (size_t i = 0; i < 21; ++i)
        EXPECT_NEAR (unwarped[i], bandGridFrequencies()[i], bandGridFrequencies()[i] * 1e-5f);

    // Moving only the low edge leaves the top at 20 kHz but shifts the middle, band 10 from 759 to
    // about 919.7 Hz.
    const auto lowOnly = warpedBandGrid (1.0f, 0.0f);
    EXPECT_NEAR (lowOnly[20], 20000.0f, 0.5f);
    EXPECT_NEAR (lowOnly[10], 919.7f, 0.2f);
}

TEST (BandGrid, SpreadMovesBandsHalfwayToNeighbours)
{
    const auto& grid = bandGridFrequencies();
    BandFrequencies zero{};
    // All-zero controls give the grid back unchanged.
    EXPECT_EQ (spreadBandValues (grid, zero), grid);

    BandFrequencies controls{};
    controls[20] = 1.0f;
    controls[0] = -1.0f;
    controls[10] = 3.0f; // beyond the range acts as +1
    controls[5] = 0.5f;
    // A control c moves a band c/2 of the way, in log terms, toward the neighbour on that side. +1
    // at band 10 lands on the geometric mean of 759 and 1091, and 0.5 at band 5 goes a quarter of
    // the way to 177. The ends mirror their only step outward: 20000 · sqrt(20000/13904) ≈ 23987,
    // and 20 / sqrt(29/20) ≈ 16.6.
    const auto moved = spreadBandValues (grid, controls);
    EXPECT_NEAR (moved[20], 23987.0f, 1.0f);
    EXPECT_NEAR (moved[0], 16.6f, 0.05f);
    EXPECT_NEAR (moved[10], std::sqrt (759.0f * 1091.0f), 0.01f);
    EXPECT_NEAR (moved[5], 123.0f * std::pow (177.0f / 123.0f, 0.25f), 0.01f);
    // Neighbours are moved from the unmoved base values.
    EXPECT_EQ (moved[11], grid[11]);
    EXPECT_EQ (moved[19], grid[19]);
}
