/*
 * Tests the grid-tone stage as a whole and in parts. detectGridTones lists tones in a shared
 * stereo song of five grid harmonics in white noise. resynthesiseGridTones then rebuilds them and
 * is compared sample by sample with the tones alone, while trackGridToneActivity,
 * correctToneAmplitude and blockBlendAt are checked on small hand-made cases. The song is built
 * once and reused by several tests, which only read it. Progress reports and the cancel flag are
 * checked for when they fire and what output they leave behind.
 */
#include "air/grid/GridToneResynthesis.h"

#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>

using namespace gridtest;

namespace
{
constexpr double toneRate = 48000.0;
// 48000 / 1024, so each tone below lies on an exact grid harmonic: harmonic 100 is 4687.5 Hz and
// harmonic 300 is 14062.5 Hz, all under the 24 kHz Nyquist.
constexpr double toneGridHz = 46.875;
constexpr int toneHarmonics[] = { 100, 150, 200, 250, 300 };

struct ToneSong
{
    Song song;
    std::vector<Channel> tones; // the tones alone, per channel
};

// 30 s stereo: five steady grid tones at -50 dBFS (peak) each in white noise at -30 dBFS.
const ToneSong& fiveToneSong()
{
    // Static and filled only while tones is empty, so the 30 s song is generated on the first call
    // and every later caller gets the same object.
    static ToneSong s;
    if (s.tones.empty())
    {
        s.song.fs = toneRate;
        const auto length = (std::int64_t) (30.0 * toneRate);
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            Channel tones ((size_t) length, 0.0f);
            for (const int h : toneHarmonics)
                addSine (tones, toneRate, h * toneGridHz, dbToGainPow (-50.0), 0.7 * h + c);
            // Seeds 50 and 51 give each channel its own noise; the tones are added on top, so
            // tones keeps the exact truth for the error check.
            auto x = makeWhiteNoise (length, dbToGainPow (-30.0), 50 + c);
            addInto (x, tones);
            s.song.channels.push_back (std::move (x));
            s.tones.push_back (std::move (tones));
        }
    }
    return s;
}

// Mean square of the channel, the square of rms.
double powerOf (const Channel& x) { return rms (x) * rms (x); }
} // namespace

TEST (GridToneResynthesis, FiveSteadyTonesAreListedAndRebuilt)
{
    const auto& s = fiveToneSong();
    const auto views = s.song.views();
    const auto tones = detectGridTones (views.data(), 2, toneRate, toneGridHz);
    ASSERT_EQ (tones.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
        for (const int h : toneHarmonics)
            EXPECT_NE (std::find (tones[c].begin(), tones[c].end(), h * toneGridHz), tones[c].end())
                << "channel " << c << " harmonic " << h;

    std::vector<double> reported;
    const auto comb = resynthesiseGridTones (views.data(), 2, toneRate, toneGridHz, tones,
                                             [&reported] (double p) { reported.push_back (p); });
    ASSERT_EQ (comb.size(), 2u);
    for (size_t c = 0; c < 2; ++c)
    {
        ASSERT_EQ (comb[c].size(), s.tones[c].size());
        Channel error (comb[c]);
        for (size_t k = 0; k < error.size(); ++k)
            error[k] -= s.tones[c][k];
        // Tone power over error power in dB; a 15 dB floor means the error power stays under about
        // 3 % of the tones' power.
        const double belowTones = 10.0 * std::log10 (powerOf (s.tones[c]) / powerOf (error));
        EXPECT_GE (belowTones, 15.0) << "channel " << c;
        RecordProperty ("errorBelowTonesDb" + std::to_string (c), std::to_string (belowTones));
    }

    // Progress: 0.7 z / F after every 32nd frame, then 0.85 and 1 after the channels.
    ASSERT_GE (reported.size(), 3u);
    EXPECT_EQ (reported.front(), 0.0);
    EXPECT_EQ (reported[reported.size() - 2], 0.85);
    EXPECT_EQ (reported.back(), 1.0);
    // Every report between the first and the last two must stay under 0.7, the share the comment
    // above gives to the per-frame stage.
    for (size_t i = 1; i + 2 < reported.size(); ++i)
        EXPECT_LT (reported[i], 0.7);
}

TEST (GridToneResynthesis, ActivityNeedsTwoPresentFramesAndSilenceCountsAsPresent)
{
    // Digital silence everywhere (also the zero-padded frames): 0 >= 2 x 0, so the tone is
    // present in every frame and active from the second on.
    const Channel silence (96000, 0.0f);
    const ChannelView view{ silence.data(), 96000 };
    std::vector<double> reported;
    const auto tracks = trackGridToneActivity (&view, 1, toneRate, toneGridHz, { { 100 * toneGridHz } },
                                               [&reported] (double p) { reported.push_back (p); });
    ASSERT_EQ (tracks.size(), 1u);
    ASSERT_EQ (tracks[0].size(), 1u);
    const auto& track = tracks[0][0];
    EXPECT_EQ (track.harmonic, 100);
    EXPECT_EQ (track.bin, 1600); // 4687.5 Hz / (48000 / 16384)
    // Frames with the padding counted, rounded up: (16384 + 96000 - 4096) / 4096 = 26.44, so 27
    // frames.
    const size_t frames = (16384 + 96000 - 4096 + 4095) / 4096;
    ASSERT_EQ (track.active.size(), frames);
    EXPECT_EQ (track.active[0], 0);
    for (size_t z = 1; z < frames; ++z)
        EXPECT_EQ (track.active[z], 1) << z;
    // Progress fires on every 32nd frame, and with only 27 frames it fires just at z = 0.
    EXPECT_EQ (reported, (std::vector<double>{ 0.0 })); // z = 0 only: 27 frames

    // Tones too close to Nyquist for their neighbourhood get no track.
    struct Case
    {
        double tone;
        size_t tracks;
    } cases[] = { { 509 * toneGridHz, 1 }, { 511 * toneGridHz, 0 }, { std::nan (""), 0 }, { 10.0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (trackGridToneActivity (&view, 1, toneRate, toneGridHz, { { c.tone } })[0].size(), c.tracks)
            << c.tone;
}

TEST (GridToneResynthesis, AmplitudeCorrectionAgainstTheNeighbours)
{
    using C = std::complex<double>;
    struct Case
    {
        const char* label;
        C mean, measured;
        double activity;
        C expected;
    } cases[] = {
        { "agrees fully: activity", { 1.0, 1.0 }, { 1.0, 1.0 }, 1.0, { 1.0, 1.0 } },
        { "agrees, 2 M.A >= |M|^2", { 2.0, 0.0 }, { 1.0, 0.0 }, 0.75, { 1.5, 0.0 } },
        { "half of the frames active", { 2.0, 0.0 }, { 2.0, 0.0 }, 0.5, { 1.0, 0.0 } },
        { "a quarter agreement", { 2.0, 0.0 }, { 0.5, 0.0 }, 1.0, { 1.0, 0.0 } },
        { "against the neighbours", { 1.0, 0.0 }, { -1.0, 0.0 }, 1.0, { 0.0, 0.0 } },
        { "at right angles", { 1.0, 0.0 }, { 0.0, 1.0 }, 1.0, { 0.0, 0.0 } },
        { "no neighbour mean", { 0.0, 0.0 }, { 1.0, 0.0 }, 1.0, { 0.0, 0.0 } },
        { "never active", { 1.0, 0.0 }, { 1.0, 0.0 }, 0.0, { 0.0, 0.0 } },
        { "measurement lost", { 1.0, 0.0 }, { std::nan (""), 0.0 }, 1.0, { 1.0, 0.0 } },
    };
    // Read across the table, an agreeing measurement scales the neighbour mean by activity, and a
    // NaN measurement keeps the mean. An opposed or perpendicular measurement gives zero, as do a
    // zero mean and zero activity.
    for (const auto& c : cases)
        EXPECT_EQ (correctToneAmplitude (c.mean, c.measured, c.activity), c.expected) << c.label;
}

TEST (GridToneResynthesis, BlocksBlendBetweenTheirCentres)
{
    struct Case
    {
        double position;
        int blocks;
        int first, second;
        double weight;
    } cases[] = {
        { -0.5, 10, 0, 1, 0.0 },                          // before the centre of block 0: block 0 alone
        { -0.01, 10, 0, 1, 0.0 }, { 0.0, 10, 0, 1, 0.0 }, // at the centre of block 0
        { 0.25, 10, 0, 1, 0.25 }, { 3.5, 10, 3, 4, 0.5 },
        { 8.75, 10, 8, 9, 0.75 }, { 9.0, 10, 9, 9, 0.0 }, // past the last centre: the last block alone
        { 9.4, 10, 9, 9, 0.4 },                           // (its weight goes to the same block)
        { 2.0, 1, 0, 0, 1.0 },
    };
    for (const auto& c : cases)
    {
        // Position is in block units with block centres at whole numbers; weight is the share of
        // second. Positions before centre 0 clamp to block 0, and past the last centre both
        // indices name the last block.
        const auto blend = blockBlendAt (c.position, c.blocks);
        EXPECT_EQ (blend.first, c.first) << c.position;
        EXPECT_EQ (blend.second, c.second) << c.position;
        EXPECT_NEAR (blend.weight, c.weight, 1e-12) << c.position;
    }
}

TEST (GridToneResynthesis, NothingToRebuild)
{
    const auto& s = fiveToneSong();
    const auto views = s.song.views();
    auto isSilent = [] (const Channel& x)
    { return std::all_of (x.begin(), x.end(), [] (float v) { return v == 0.0f; }); };

    // An empty tone list: the channel stays n zeros and reports no progress.
    int calls = 0;
    const auto none =
        resynthesiseGridTones (views.data(), 2, toneRate, toneGridHz, { {}, {} }, [&calls] (double) { ++calls; });
    ASSERT_EQ (none.size(), 2u);
    EXPECT_EQ (none[0].size(), s.song.channels[0].size());
    EXPECT_TRUE (isSilent (none[0]) && isSilent (none[1]));
    // Even with nothing listed, the activity stage walks its frames and reports, so calls is above
    // zero.
    EXPECT_GT (calls, 0); // the activity stage still runs its frames

    // One block (12288 samples at 46.875 Hz): no neighbours, so nothing is kept.
    const ChannelView oneBlock{ s.song.channels[0].data(), 12000 };
    // 12000 samples fit in less than one 12288-sample block, so the tone has no neighbouring block
    // and the output stays all zeros.
    const auto single = resynthesiseGridTones (&oneBlock, 1, toneRate, toneGridHz, { { 100 * toneGridHz } });
    ASSERT_EQ (single.size(), 1u);
    EXPECT_EQ (single[0].size(), 12000u);
    EXPECT_TRUE (isSilent (single[0]));

    // Mono keeps one channel.
    EXPECT_EQ (resynthesiseGridTones (views.data(), 1, toneRate, toneGridHz, { { 100 * toneGridHz } }).size(), 1u);
}

TEST (GridToneResynthesis, CancelEndsAtTheNextFrame)
{
    const auto& s = fiveToneSong();
    const auto views = s.song.views();
    const GridToneLists tones{ { 100 * toneGridHz }, { 100 * toneGridHz } };
    std::atomic<bool> cancel{ false };
    const auto clear = resynthesiseGridTones (views.data(), 2, toneRate, toneGridHz, tones, {}, &cancel);
    // A cancel flag that is never set must give exactly the same output as passing none.
    EXPECT_EQ (clear, resynthesiseGridTones (views.data(), 2, toneRate, toneGridHz, tones));

    std::vector<double> reported;
    const auto stopped = resynthesiseGridTones (
        views.data(), 2, toneRate, toneGridHz, tones,
        [&] (double p)
        {
            reported.push_back (p);
            cancel = true;
        },
        &cancel);
    // Setting cancel at the very first report stops before any sample is written, so no later
    // report comes and channel 0 stays silent.
    EXPECT_EQ (reported, (std::vector<double>{ 0.0 }));
    ASSERT_EQ (stopped.size(), 2u);
    EXPECT_TRUE (std::all_of (stopped[0].begin(), stopped[0].end(), [] (float v) { return v == 0.0f; }));

    // Set after the first channel: the second one stops at its first block and stays silent.
    cancel = false;
    reported.clear();
    const auto half = resynthesiseGridTones (
        views.data(), 2, toneRate, toneGridHz, tones,
        [&] (double p)
        {
            reported.push_back (p);
            // 0.85 is the report sent after the channels, so only that report sets cancel.
            cancel = p == 0.85;
        },
        &cancel);
    // No report follows 0.85, so the final 1.0 never arrives; channel 0 matches the uncancelled
    // run and channel 1 stays silent.
    EXPECT_EQ (reported.back(), 0.85);
    EXPECT_EQ (half[0], clear[0]);
    EXPECT_TRUE (std::all_of (half[1].begin(), half[1].end(), [] (float v) { return v == 0.0f; }));
    EXPECT_FALSE (std::all_of (clear[1].begin(), clear[1].end(), [] (float v) { return v == 0.0f; }));
}
