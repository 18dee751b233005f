#include "air/grid/GridToneDetection.h"

#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>

using namespace gridtest;

namespace
{
// At 8 kHz the transform is 4096 points with hops of 2048, so a thousand frames stay cheap.
constexpr double lowFs = 8000.0;
constexpr int lowHop = 2048;
constexpr double lowGrid = 46.875;
constexpr double lowTone = 75 * lowGrid; // 3515.625 Hz: the first candidate, bin 1800 exactly

// frames frames, every one active through a DC offset, which leaves exactly the 1e-20 floor in
// the candidate range; a loud grid tone in toneFrames of them (toneFrames - 1 hops, which
// toneFrames frames overlap). The tone carries a little noise: alone, its float rounding would
// repeat with it and put lines on the other candidates.
Channel activeFramesWithTone (int frames, int toneFrames)
{
    Channel x ((size_t) (frames + 1) * lowHop, 0.1f);
    const std::int64_t from = 10 * lowHop, to = from + (std::int64_t) (toneFrames - 1) * lowHop;
    addSine (x, lowFs, lowTone, 0.05, 0.3, from, to);
    const auto dither = makeWhiteNoise (to - from, 1e-6, 7);
    for (std::int64_t k = from; k < to; ++k)
        x[(size_t) k] += dither[(size_t) (k - from)];
    return x;
}
} // namespace

TEST (GridToneDetection, CandidateRange)
{
    struct Case
    {
        double fs, grid;
        int firstHarmonic;
        double highest;
    } cases[] = {
        { 44100.0, 21.533203125, 163, 928 * 21.533203125 }, // 3509.9 Hz .. 19982.8 Hz
        { 44100.0, 50.0, 70, 20000.0 },                     // both ends exact
        { 48000.0, 46.875, 75, 426 * 46.875 },              // 19968.75 Hz
        { 32000.0, 50.0, 70, 15800.0 },                     // Nyquist - 200 Hz
        { 32000.0, 46.875, 75, 337 * 46.875 },              // 15796.9 Hz
    };
    for (const auto& c : cases)
    {
        const auto candidates = gridToneCandidates (c.fs, c.grid);
        ASSERT_FALSE (candidates.empty());
        EXPECT_EQ (candidates.front(), c.firstHarmonic * c.grid) << c.fs << " " << c.grid;
        EXPECT_EQ (candidates.back(), c.highest) << c.fs << " " << c.grid;
        EXPECT_EQ (candidates.size(), (size_t) std::llround (c.highest / c.grid) - (size_t) c.firstHarmonic + 1);
    }
    EXPECT_TRUE (gridToneCandidates (7000.0, 50.0).empty()); // 3500 Hz > 3300 Hz
    EXPECT_TRUE (gridToneCandidates (48000.0, 0.0).empty());
    EXPECT_TRUE (gridToneCandidates (48000.0, std::nan ("")).empty());
}

TEST (GridToneDetection, ListedFromTwentyPercentOfActiveFrames)
{
    // 1000 active frames: a tone standing out in 200 of them is listed, in 199 it is not.
    for (const int toneFrames : { 200, 199 })
    {
        const auto x = activeFramesWithTone (1000, toneFrames);
        const ChannelView view{ x.data(), (std::int32_t) x.size() };
        std::vector<double> reported;
        const auto tones =
            detectGridTones (&view, 1, lowFs, lowGrid, [&reported] (double p) { reported.push_back (p); });
        ASSERT_EQ (tones.size(), 1u);
        EXPECT_EQ (tones[0], toneFrames == 200 ? std::vector<double>{ lowTone } : std::vector<double>{}) << toneFrames;

        // Progress after every 16th of the 1000 frames.
        ASSERT_EQ (reported.size(), 62u);
        for (size_t i = 0; i < reported.size(); ++i)
            EXPECT_EQ (reported[i], 16.0 * (double) (i + 1) / 1000.0);
    }
}

TEST (GridToneDetection, SilentChannelShortSongAndMono)
{
    const auto tone = activeFramesWithTone (60, 40);
    const Channel silence (tone.size(), 0.0f);

    const ChannelView stereo[] = { { silence.data(), (std::int32_t) tone.size() },
                                   { tone.data(), (std::int32_t) tone.size() } };
    EXPECT_EQ (detectGridTones (stereo, 2, lowFs, lowGrid), (GridToneLists{ {}, { lowTone } }));
    EXPECT_EQ (detectGridTones (&stereo[1], 1, lowFs, lowGrid), (GridToneLists{ { lowTone } }));

    // Shorter than one transform: no frame at all.
    const ChannelView shortView{ tone.data(), 4095 };
    bool called = false;
    EXPECT_EQ (detectGridTones (&shortView, 1, lowFs, lowGrid, [&called] (double) { called = true; }),
               (GridToneLists{ {} }));
    EXPECT_FALSE (called);
}

TEST (GridToneDetection, CancelEndsAtTheNextFrame)
{
    const auto x = activeFramesWithTone (1000, 900);
    const ChannelView view{ x.data(), (std::int32_t) x.size() };
    std::atomic<bool> cancel{ false };
    EXPECT_EQ (detectGridTones (&view, 1, lowFs, lowGrid, {}, &cancel), (GridToneLists{ { lowTone } }));

    int calls = 0;
    const auto tones = detectGridTones (
        &view, 1, lowFs, lowGrid,
        [&] (double)
        {
            ++calls;
            cancel = true;
        },
        &cancel);
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (tones, (GridToneLists{ {} }));
}
