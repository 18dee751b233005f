/*
 * Checks the grid-comb tracker and its helpers against exact numbers and synthetic songs.
 * CombGeometry and combBandHarmonics are pinned to known period, block and band values per rate.
 * combSegmentGroups is checked for how a sample range is cut into block groups. trackGridComb is
 * then run on songs from makeCombSong, whose true comb is known: its error is measured in dB, its
 * short segment must match estimateShortSegmentComb sample for sample, and it must give zeros for
 * silence, outside every segment and when cancelled.
 */
#include "air/grid/GridCombTracking.h"

#include "air/grid/CombGeometry.h"
#include "air/grid/GridTestSongs.h"
#include "air/grid/ShortSegmentComb.h"

#include <gtest/gtest.h>

using namespace gridtest;

TEST (GridCombTracking, BlockAndBandGeometry)
{
    // One expected geometry per sample rate and grid rate; bandHarmonics flattens five lo/hi
    // pairs, so band k is read from indices 2k and 2k + 1.
    struct Case
    {
        double fs, gridHz, seconds;
        int period, maxHarmonic, framesPerBlock, blockLength, blockCount;
        bool whole;
        std::array<int, 10> bandHarmonics; // lo, hi of the five bands
    } cases[] = {
        { 44100.0, 150.0, 60.0, 294, 146, 75, 22050, 120, true, { 6, 13, 14, 26, 27, 53, 54, 79, 80, 133 } },
        { 48000.0, 46.875, 60.0, 1024, 511, 23, 23552, 123, true, { 20, 42, 43, 85, 86, 170, 171, 255, 256, 426 } },
        { 44100.0,
          44100.0 / 1024.0,
          8.0,
          1024,
          511,
          22,
          22528,
          16,
          true,
          { 21, 46, 47, 92, 93, 185, 186, 278, 279, 464 } },
        // 21.5 Hz at 48 kHz: not a whole period; 4 frames is the least per block.
        { 48000.0,
          21.533203125,
          10.0,
          2229,
          1113,
          11,
          24519,
          20,
          false,
          { 42, 92, 93, 185, 186, 371, 372, 557, 558, 928 } },
    };
    for (const auto& c : cases)
    {
        // The length in samples is seconds times fs, truncated: 60 s at 44100 Hz gives 2646000.
        const CombGeometry g (c.fs, c.gridHz, (std::int64_t) (c.seconds * c.fs));
        // The expected periods are fs / gridHz rounded, e.g. 48000 / 21.533203125 is about 2229.1,
        // so 2229 and not a whole period.
        EXPECT_EQ (g.period, c.period) << c.gridHz;
        EXPECT_EQ (g.maxHarmonic, c.maxHarmonic) << c.gridHz;
        EXPECT_EQ (g.framesPerBlock, c.framesPerBlock) << c.gridHz;
        // In every case blockLength is period times framesPerBlock, e.g. 1024 * 23 = 23552.
        EXPECT_EQ (g.blockLength, c.blockLength) << c.gridHz;
        // The expected counts are the ceiling of length over blockLength: 2880000 / 23552 is about
        // 122.3, so 123; 2646000 / 22050 is exactly 120.
        EXPECT_EQ (g.blockCount, c.blockCount) << c.gridHz;
        EXPECT_EQ (g.wholePeriod, c.whole) << c.gridHz;
        const auto bands = combBandHarmonics (c.gridHz, g.period);
        for (size_t k = 0; k < bands.size(); ++k)
        {
            EXPECT_EQ (bands[k].lo, c.bandHarmonics[2 * k]) << c.gridHz << " band " << k;
            EXPECT_EQ (bands[k].hi, c.bandHarmonics[2 * k + 1]) << c.gridHz << " band " << k;
        }
    }

    // Upper bands beyond Nyquist have no harmonics: 150 Hz at 16 kHz has P = 107.
    const auto low = combBandHarmonics (150.0, 107);
    // An empty band may report a count of zero or below, so the top band is only required not to
    // be positive.
    EXPECT_GT (low[0].count(), 0);
    EXPECT_LE (low[4].count(), 0);

    // The whole-period rule and the nearest-bin rule give the same phase bins.
    const CombGeometry whole (48000.0, 46.875, 1);
    // Indices reach 230399999, 80 minutes in at 48 kHz, where the product l times gridHz is large
    // and both rules must still agree.
    for (std::int64_t l :
         { (std::int64_t) 0, (std::int64_t) 1025, (std::int64_t) 48000 * 600 + 17, (std::int64_t) 230399999 })
        EXPECT_EQ (whole.phaseIndex (l, 46.875, 48000.0), roundedFractionBin ((double) l * 46.875 / 48000.0, 1024))
            << l;
}

TEST (GridCombTracking, SegmentsAreCutIntoGroupsOfAtLeastFourBlocks)
{
    // b is the block length in samples, so block i covers [i * b, (i + 1) * b); songBlocks caps
    // how many blocks a range may reach.
    constexpr int b = 1000, songBlocks = 2000;
    struct Case
    {
        int fromBlock, toBlock;
        int first, count, perGroup, groups;
        bool isShort;
    } cases[] = {
        { 0, 16, 0, 16, 4, 4, true },  // 16 blocks: the short path
        { 0, 17, 0, 17, 4, 5, false }, // 17 blocks: 5 groups, the last of one block
        { 10, 610, 10, 600, 4, 150, false },
        { 0, 601, 0, 601, 5, 121, false }, // past 600 blocks a group holds ceil(nb / 150)
        { 0, 1000, 0, 1000, 7, 143, false },
    };
    // Up to 600 blocks a group holds 4; for 601 blocks, ceil (601 / 150) = 5 per group and ceil
    // (601 / 5) = 121 groups; for 1000 blocks, 7 per group and 143 groups.
    for (const auto& c : cases)
    {
        // Segments are passed as sample ranges, so the block bounds are multiplied by b.
        const auto g = combSegmentGroups ({ c.fromBlock * b, c.toBlock * b }, b, songBlocks);
        EXPECT_EQ (g.firstBlock, c.first) << c.toBlock;
        EXPECT_EQ (g.blockCount, c.count) << c.toBlock;
        EXPECT_EQ (g.blocksPerGroup, c.perGroup) << c.toBlock;
        EXPECT_EQ (g.groupCount, c.groups) << c.toBlock;
        EXPECT_EQ (g.isShort(), c.isShort) << c.toBlock;
    }
    // A short last block still counts; the song's end bounds the count.
    const auto tail = combSegmentGroups ({ 1990 * b, 1990 * b + 1500 }, b, 1992);
    EXPECT_EQ (tail.firstBlock, 1990);
    EXPECT_EQ (tail.blockCount, 2);
    // An empty range gives no blocks.
    EXPECT_EQ (combSegmentGroups ({ 5 * b, 5 * b }, b, songBlocks).blockCount, 0);
}

// Each channel of a 60 s stereo song is tracked as one segment, and the tracking error must lie at
// least 15 dB below the true comb; RecordProperty stores the measured value with the test results.
TEST (GridCombTracking, TracksTheCombOfALongSong)
{
    struct Case
    {
        double fs, gridHz;
    } cases[] = { { 48000.0, 46.875 }, { 44100.0, 50.0 } };
    for (const auto& c : cases)
    {
        const auto s = makeCombSong (c.fs, c.gridHz, 60.0);
        const auto views = s.song.views();
        for (size_t ch = 0; ch < 2; ++ch)
        {
            std::vector<float> tracked;
            trackGridComb (views[ch], c.fs, c.gridHz, { { 0, views[ch].count } }, tracked);
            // The output holds one sample for each input sample.
            ASSERT_EQ (tracked.size(), s.comb[ch].size());
            const double below = errorBelowDb (tracked, s.comb[ch]);
            EXPECT_GE (below, 15.0) << c.fs << " channel " << ch;
            RecordProperty ("errorBelowCombDb_" + std::to_string ((int) c.fs) + "_" + std::to_string (ch),
                            std::to_string (below));
        }
    }
}

// At 48 kHz, 30 s is 1440000 samples; split is 188416, and end is 96000 samples (2 s) short of the
// end, so the second segment spans about 49 blocks.
TEST (GridCombTracking, EachSegmentTakesItsOwnPath)
{
    // 30 s mono: the first 8 blocks as a short segment, the rest modelled, the last 2 s in none.
    constexpr double fs = 48000.0, gridHz = 46.875;
    constexpr int blockLength = 23552;
    const auto s = makeCombSong (fs, gridHz, 30.0, 2);
    const ChannelView view{ s.song.channels[0].data(), (std::int32_t) s.song.channels[0].size() };
    const std::int32_t split = 8 * blockLength, end = view.count - 96000;
    std::vector<float> tracked, shortPart;
    trackGridComb (view, fs, gridHz, { { 0, split }, { split, end } }, tracked);
    estimateShortSegmentComb (view, fs, gridHz, { { 0, split } }, shortPart);

    ASSERT_EQ (tracked.size(), (size_t) view.count);
    // The short segment must equal the standalone short-segment estimate bit for bit, not just
    // closely.
    EXPECT_TRUE (std::equal (tracked.begin(), tracked.begin() + split, shortPart.begin()));
    EXPECT_TRUE (std::all_of (tracked.begin() + end, tracked.end(), [] (float x) { return x == 0.0f; }));
    const Channel modelled (tracked.begin() + split, tracked.begin() + end);
    const Channel truth (s.comb[0].begin() + split, s.comb[0].begin() + end);
    // The modelled part is held to 12 dB, a lower bar than the 15 dB of the full-song test.
    EXPECT_GE (errorBelowDb (modelled, truth), 12.0);
}

TEST (GridCombTracking, SilenceAndCancellationGiveZeros)
{
    const std::vector<float> silence (48000 * 20, 0.0f);
    const ChannelView view{ silence.data(), (std::int32_t) silence.size() };
    // Starting with five ones shows the output is resized and overwritten, not appended to.
    std::vector<float> tracked (5, 1.0f);
    trackGridComb (view, 48000.0, 46.875, { { 0, view.count } }, tracked);
    ASSERT_EQ (tracked.size(), silence.size());
    EXPECT_EQ (tracked, silence);

    const auto s = makeCombSong (48000.0, 46.875, 20.0, 3);
    const ChannelView song{ s.song.channels[0].data(), (std::int32_t) s.song.channels[0].size() };
    // The flag is already set when the call starts, yet the output is still sized to the channel
    // and filled with zeros.
    const std::atomic<bool> cancel{ true };
    trackGridComb (song, 48000.0, 46.875, { { 0, song.count } }, tracked, &cancel);
    ASSERT_EQ (tracked.size(), (size_t) song.count);
    EXPECT_TRUE (std::all_of (tracked.begin(), tracked.end(), [] (float x) { return x == 0.0f; }));
}
