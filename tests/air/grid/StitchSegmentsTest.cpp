#include "air/grid/StitchSegments.h"

#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace gridtest;

namespace
{
constexpr double stitchRate = 48000.0;
constexpr double stitchGridHz = 46.875; // a whole period of 1024 samples at 48 kHz
constexpr int blockLength = 23552;      // 1024 x nearest(46.875 / 2)
constexpr std::int64_t seamSample = 1440000;

// 60 s stereo: a comb of the 149 harmonics between 1 and 8 kHz at -40 dBFS over white noise at
// -60 dBFS, whose waveform moves by 0.3 period at 30 s when shifted.
const Song& stitchedSong (bool shifted)
{
    static Song songs[2];
    auto& song = songs[shifted ? 1 : 0];
    if (song.channels.empty())
    {
        song.fs = stitchRate;
        const auto length = (std::int64_t) (60.0 * stitchRate);
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            auto x = makeComb (stitchRate, stitchGridHz, 22, 170, dbToGainPow (-40.0), length, 30 + c, 0.3,
                               shifted ? seamSample : -1);
            addInto (x, makeWhiteNoise (length, dbToGainPow (-60.0), 40 + c));
            song.channels.push_back (std::move (x));
        }
    }
    return song;
}

// A one-harmonic, one-channel profile whose blocks carry the given phasors.
GridCoherenceProfile profileOfBlocks (const std::vector<std::array<double, 2>>& blocks)
{
    GridCoherenceProfile profile;
    profile.blockLength = 100;
    profile.blockCount = (int) blocks.size();
    profile.scored = true;
    profile.scores.assign (blocks.size(), 0.0);
    HarmonicPhaseTable table;
    table.width = 2;
    table.bands = { 1 };
    table.prefix.assign (2, 0.0);
    for (const auto& b : blocks)
    {
        table.prefix.push_back (table.prefix[table.prefix.size() - 2] + b[0]);
        table.prefix.push_back (table.prefix[table.prefix.size() - 2] + b[1]);
    }
    profile.channels.push_back (table);
    return profile;
}
} // namespace

TEST (StitchSegments, PeakRules)
{
    auto scoresWith = [] (std::vector<std::pair<int, double>> values)
    {
        std::vector<double> s (80, 0.0);
        for (const auto& [block, score] : values)
            s[(size_t) block] = score;
        return s;
    };
    struct Case
    {
        const char* label;
        std::vector<double> scores;
        std::vector<int> peaks;
    } cases[] = {
        { "all zero", scoresWith ({}), {} },
        { "one seam", scoresWith ({ { 30, 0.6 }, { 29, 0.55 }, { 31, 0.58 } }), { 30 } },
        { "equal scores 5 apart: the first", scoresWith ({ { 20, 0.6 }, { 25, 0.6 } }), { 20 } },
        { "a higher one 8 blocks on: only it", scoresWith ({ { 20, 0.6 }, { 28, 0.7 } }), { 28 } },
        { "higher one exactly 10 on", scoresWith ({ { 20, 0.6 }, { 30, 0.7 } }), { 30 } },
        { "11 apart: both", scoresWith ({ { 20, 0.6 }, { 31, 0.7 } }), { 20, 31 } },
        { "at the ends", scoresWith ({ { 0, 0.6 }, { 79, 0.6 } }), { 0, 79 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (findStitchPeaks (c.scores), c.peaks) << c.label;
}

TEST (StitchSegments, SplitRules)
{
    struct Case
    {
        const char* label;
        std::vector<int> splits;
        std::vector<SongSegment> segments;
    } cases[] = {
        { "no split", {}, { { 0, 10050 } } },
        { "3 blocks after the start: dropped", { 3 }, { { 0, 10050 } } },
        { "4 blocks after the start: kept", { 4 }, { { 0, 400 }, { 400, 10050 } } },
        { "a dropped split leaves the earlier boundary",
          { 10, 13, 15 },
          { { 0, 1000 }, { 1000, 1500 }, { 1500, 10050 } } },
        { "at or before an earlier boundary: dropped", { 50, 40 }, { { 0, 5000 }, { 5000, 10050 } } },
        { "within 4 blocks of the end: dropped", { 97 }, { { 0, 10050 } } },
        { "4.5 blocks before the end: kept, last ends at n", { 96 }, { { 0, 9600 }, { 9600, 10050 } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (segmentsFromSplits (c.splits, 100, 10050), c.segments) << c.label;
}

TEST (StitchSegments, RefinementFindsTheEarliestBestBoundary)
{
    // Phase pattern (1, 0) up to block 29 and (0, 1) from block 30: the split is 30 whichever
    // nearby block scored highest.
    std::vector<std::array<double, 2>> blocks (80, { 1.0, 0.0 });
    for (size_t b = 30; b < blocks.size(); ++b)
        blocks[b] = { 0.0, 1.0 };
    for (const int peak : { 25, 30, 33 })
        EXPECT_EQ (refineStitchSplit (profileOfBlocks (blocks), { peak }, 0), 30) << peak;

    // Two silent blocks at the seam make splits 28, 29 and 30 equally good: the earliest wins.
    blocks[28] = blocks[29] = { 0.0, 0.0 };
    EXPECT_EQ (refineStitchSplit (profileOfBlocks (blocks), { 30 }, 0), 28);

    // The neighbouring peaks bound the search: with a peak at 27 before it, the candidates for the
    // peak at 37 start at block 28.
    EXPECT_EQ (refineStitchSplit (profileOfBlocks (blocks), { 27, 37 }, 1), 28);
}

TEST (StitchSegments, GridMovedHalfWayIsSplitAtTheSeam)
{
    const auto& song = stitchedSong (true);
    const auto views = song.views();
    const auto segments = findStitchSegments (views.data(), 2, stitchRate, stitchGridHz);
    ASSERT_EQ (segments.size(), 2u);
    EXPECT_EQ (segments[0].begin, 0);
    EXPECT_EQ (segments[1].end, (std::int32_t) song.length());
    EXPECT_EQ (segments[0].end, segments[1].begin);
    EXPECT_EQ (segments[1].begin % blockLength, 0);
    EXPECT_NEAR (segments[1].begin, 61 * blockLength, blockLength) << "seam at sample " << seamSample;

    const auto profile = buildGridCoherenceProfile (views.data(), 2, stitchRate, stitchGridHz);
    EXPECT_EQ (profile.blockLength, blockLength);
    EXPECT_EQ (profile.blockCount, 123);
    ASSERT_EQ (profile.channels.size(), 2u);
    // Over the whole song the two halves of the harmonics h = 5 mod 10 cancel (0.3 h is a half
    // cycle): 15 of the 149 are not kept.
    EXPECT_EQ (profile.channels[0].width, 2 * 134);
}

TEST (StitchSegments, SteadyGridHasNoSeam)
{
    const auto& song = stitchedSong (false);
    const auto views = song.views();
    const auto profile = buildGridCoherenceProfile (views.data(), 2, stitchRate, stitchGridHz);
    ASSERT_TRUE (profile.scored);
    ASSERT_EQ (profile.channels.size(), 2u);
    EXPECT_EQ (profile.channels[0].width, 2 * 149);
    for (int i = 0; i < profile.blockCount; ++i)
        ASSERT_EQ (profile.scores[(size_t) i], 0.0) << i;
    EXPECT_EQ (findStitchSegments (views.data(), 2, stitchRate, stitchGridHz),
               (std::vector<SongSegment>{ { 0, (std::int32_t) song.length() } }));
}

TEST (StitchSegments, AtMostTheStrongest160HarmonicsAreKept)
{
    // 100 strong harmonics (22..121) and 129 weaker ones (122..250): every strong one is kept,
    // the rest of the 160 are weak ones.
    const auto length = (std::int64_t) (21.0 * stitchRate);
    auto x = makeComb (stitchRate, stitchGridHz, 22, 121, dbToGainPow (-40.0), length, 4);
    addInto (x, makeComb (stitchRate, stitchGridHz, 122, 250, dbToGainPow (-40.0) * std::sqrt (129.0 / 100.0) / 2.0,
                          length, 5));
    const ChannelView view{ x.data(), (std::int32_t) length };
    const auto profile = buildGridCoherenceProfile (&view, 1, stitchRate, stitchGridHz);
    ASSERT_EQ (profile.channels.size(), 1u);
    const auto& bands = profile.channels[0].bands;
    ASSERT_EQ (profile.channels[0].width, 320);
    ASSERT_EQ (bands.size(), 160u);
    EXPECT_EQ (std::count (bands.begin(), bands.end(), 0), 21); // 22..42: 1031..1969 Hz, all strong
    for (size_t k = 0; k < 100; ++k)
        EXPECT_LE (bands[k], 2) << "the strong harmonics come first, by magnitude";
    EXPECT_EQ (std::count (bands.begin() + 100, bands.end(), 0), 0);
}

TEST (StitchSegments, UnscoredProfilesGiveTheWholeSong)
{
    // Under 41 blocks: no scores, no tables.
    const auto& long_ = stitchedSong (true);
    const ChannelView shortView{ long_.channels[0].data(), 40 * blockLength };
    const auto shortProfile = buildGridCoherenceProfile (&shortView, 1, stitchRate, stitchGridHz);
    EXPECT_FALSE (shortProfile.scored);
    EXPECT_TRUE (shortProfile.channels.empty());
    EXPECT_TRUE (shortProfile.scores.empty());
    EXPECT_EQ (shortProfile.blockCount, 40);
    EXPECT_EQ (findStitchSegments (&shortView, 1, stitchRate, stitchGridHz),
               (std::vector<SongSegment>{ { 0, 40 * blockLength } }));

    // Fewer than 20 strong harmonics in every channel: no scores even for a moving grid.
    const auto length = (std::int64_t) (60.0 * stitchRate);
    const auto few = makeComb (stitchRate, stitchGridHz, 22, 40, dbToGainPow (-40.0), length, 3, 0.3, seamSample);
    const ChannelView fewView{ few.data(), (std::int32_t) length };
    const auto fewProfile = buildGridCoherenceProfile (&fewView, 1, stitchRate, stitchGridHz);
    EXPECT_FALSE (fewProfile.scored);
    ASSERT_EQ (fewProfile.channels.size(), 1u);
    EXPECT_EQ (fewProfile.channels[0].width, 2 * 17); // 19 harmonics, 25 and 35 cancelled
    EXPECT_EQ (findStitchSegments (&fewView, 1, stitchRate, stitchGridHz).size(), 1u);

    // A set cancel flag ends the search with the whole song; a clear one changes nothing.
    const auto views = long_.views();
    std::atomic<bool> cancel{ true };
    EXPECT_FALSE (buildGridCoherenceProfile (views.data(), 2, stitchRate, stitchGridHz, &cancel).scored);
    EXPECT_EQ (findStitchSegments (views.data(), 2, stitchRate, stitchGridHz, &cancel).size(), 1u);
    cancel = false;
    EXPECT_EQ (findStitchSegments (views.data(), 2, stitchRate, stitchGridHz, &cancel),
               findStitchSegments (views.data(), 2, stitchRate, stitchGridHz));
}
