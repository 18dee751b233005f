#include "air/AirFrames.h"
#include "air/frames/SyncFeatures.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr int syncWindow = syncfeatures::windowSize;

// A song whose mono mix is a bounded walk of steps +-stepSize: its first differences are exact
// small integers, so correlations built from them are exact too.
std::unique_ptr<AirFramesSong> walkSong (int length, float stepSize, unsigned seed)
{
    auto song = std::make_unique<AirFramesSong>();
    song->mono.resize ((size_t) length);
    std::mt19937 rng (seed);
    float value = 0.0f;
    for (auto& v : song->mono)
    {
        float step = (rng() & 1) != 0 ? stepSize : -stepSize;
        if (std::abs (value) >= 8.0f * stepSize)
            step = value > 0.0f ? -stepSize : stepSize;
        value += step;
        v = value;
    }
    song->length = length;
    song->channels = 1;
    for (auto* corr : { &song->comb[0], &song->buzz[0] })
        corr->assign ((size_t) length, 0);
    song->combScale[0] = song->buzzScale[0] = 1.0f;
    buildSyncFeatures (*song);
    return song;
}

// The first song index k at or after `from` where the mix before k is 0, so a live window that
// starts there has the same first difference as the song.
std::int64_t zeroStart (const AirFramesSong& song, std::int64_t from)
{
    for (auto k = std::max<std::int64_t> (from, 1); k + syncWindow <= song.length; ++k)
        if (song.mono[(size_t) k - 1] == 0.0f)
            return k;
    return -1;
}

// Live input: the song from songStart with an added walk whose steps are +-errorStep and
// orthogonal to the song's own steps, so the fine correlation is exactly
// stepSize / sqrt(stepSize^2 + errorStep^2).
std::vector<float> liveCopy (const AirFramesSong& song, std::int64_t songStart, int count, float errorStep)
{
    std::vector<float> live ((size_t) count);
    float error = 0.0f, driftSign = 1.0f;
    for (int i = 0; i < count; i += 2)
    {
        const auto k = (size_t) (songStart + i);
        const float b0 = song.monoDiff[k], b1 = i + 1 < count ? song.monoDiff[k + 1] : 0.0f;
        float e0, e1;
        if ((b0 > 0.0f) == (b1 > 0.0f))
        {
            e0 = errorStep;
            e1 = -errorStep;
        }
        else
        {
            e0 = e1 = driftSign * errorStep;
            driftSign = -driftSign;
        }
        error += e0;
        live[(size_t) i] = song.mono[k] + error;
        if (i + 1 < count)
        {
            error += e1;
            live[(size_t) i + 1] = song.mono[k + 1] + error;
        }
    }
    return live;
}

void feed (AirFrames& frames, const std::vector<float>& live, std::int64_t hostStart, bool playing = true)
{
    juce::AudioBuffer<float> block (2, 512);
    for (size_t done = 0; done < live.size(); done += 512)
    {
        const int n = (int) std::min<size_t> (512, live.size() - done);
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (c, i, live[done + (size_t) i]);
        frames.processBlock (block, hostStart + (std::int64_t) done, playing, true, 0.0f, 0.0f, false, 0.0f, false);
    }
}
} // namespace

TEST (AirFramesSync, LocksOnAnOffsetCopyInTheFirstRound)
{
    AirFrames frames;
    frames.replaceSong (walkSong (200000, 12.0f, 1).release());
    EXPECT_EQ (frames.getSyncState(), AirFrames::syncSearching);

    // A start off the decimation grid; the live difference at the window's start is the only one
    // that differs from the song's.
    const std::int64_t songStart = 70001;
    const auto reference = walkSong (200000, 12.0f, 1);
    std::vector<float> live (reference->mono.begin() + songStart, reference->mono.begin() + songStart + 20000);
    feed (frames, live, 480000);

    frames.syncRound (1000);
    EXPECT_EQ (frames.getSyncState(), AirFrames::syncLocked);
    EXPECT_EQ (frames.getSongOffset(), 480000 - songStart);
}

TEST (AirFramesSync, ExactThresholdsDoNotPass)
{
    // Fine correlation 12 / sqrt(12^2 + 9^2) = 0.8 exactly, against a hair above.
    struct LockRow
    {
        float errorStep;
        bool locks;
    };
    for (const LockRow row : { LockRow{ 9.0f, false }, LockRow{ 8.5f, true } })
    {
        AirFrames frames;
        frames.replaceSong (walkSong (200000, 12.0f, 2).release());
        const auto reference = walkSong (200000, 12.0f, 2);
        const auto k = zeroStart (*reference, 50000);
        ASSERT_GE (k, 0);
        feed (frames, liveCopy (*reference, k, syncWindow, row.errorStep), 1000000);
        frames.syncRound (1000);
        EXPECT_EQ (frames.getSyncState() == AirFrames::syncLocked, row.locks) << row.errorStep;
        if (row.locks)
        {
            EXPECT_EQ (frames.getSongOffset(), 1000000 - k);
        }
    }

    // Re-check correlation 12 / sqrt(12^2 + 16^2) = 0.6 exactly: two failed checks drop the lock.
    struct HoldRow
    {
        float errorStep;
        bool holds;
    };
    for (const HoldRow row : { HoldRow{ 16.0f, false }, HoldRow{ 15.5f, true } })
    {
        AirFrames frames;
        frames.replaceSong (walkSong (200000, 12.0f, 3).release());
        const auto reference = walkSong (200000, 12.0f, 3);
        const auto k = zeroStart (*reference, 40000);
        ASSERT_GE (k, 0);
        const std::int64_t offset = 123456;
        feed (frames, liveCopy (*reference, k, syncWindow, 0.0f), k + offset);
        frames.syncRound (1000);
        ASSERT_EQ (frames.getSyncState(), AirFrames::syncLocked);

        const auto k2 = zeroStart (*reference, k + 30000);
        feed (frames, liveCopy (*reference, k2, syncWindow, row.errorStep), k2 + offset);
        frames.syncRound (2999); // not yet due
        frames.syncRound (3000); // first failure keeps the lock
        EXPECT_EQ (frames.getSyncState(), AirFrames::syncLocked) << row.errorStep;
        frames.syncRound (5000);
        EXPECT_EQ (frames.getSyncState() == AirFrames::syncLocked, row.holds) << row.errorStep;
        EXPECT_EQ (frames.getSongOffset(), offset);
    }
}

TEST (AirFramesSync, ADroppedLockSearchesAgainInTheSameRound)
{
    AirFrames frames;
    frames.replaceSong (walkSong (200000, 12.0f, 4).release());
    const auto reference = walkSong (200000, 12.0f, 4);

    std::vector<float> first (reference->mono.begin() + 30000, reference->mono.begin() + 30000 + syncWindow);
    feed (frames, first, 500000);
    frames.syncRound (0);
    ASSERT_EQ (frames.getSongOffset(), 470000);

    // The host now plays the song from another place of its timeline (a second copy of it).
    std::vector<float> moved (reference->mono.begin() + 100000, reference->mono.begin() + 100000 + syncWindow);
    feed (frames, moved, 900000);
    frames.syncRound (2000);
    EXPECT_EQ (frames.getSongOffset(), 470000); // one miss keeps it
    frames.syncRound (4000);
    EXPECT_EQ (frames.getSyncState(), AirFrames::syncLocked);
    EXPECT_EQ (frames.getSongOffset(), 800000);
}

TEST (AirFramesSync, UnusableWindowsChangeNothing)
{
    const auto reference = walkSong (200000, 12.0f, 5);
    std::vector<float> live (reference->mono.begin() + 20000, reference->mono.begin() + 20000 + syncWindow);

    struct Row
    {
        const char* label;
        std::function<void (AirFrames&)> play;
    };
    const Row rows[] = {
        { "host stopped", [&] (AirFrames& f) { feed (f, live, 1000, false); } },
        { "position jump inside the window",
          [&] (AirFrames& f)
          {
              std::vector<float> a (live.begin(), live.begin() + 8192), b (live.begin() + 8192, live.end());
              feed (f, a, 1000);
              feed (f, b, 1000 + 8192 + 512);
          } },
        { "too short a stretch",
          [&] (AirFrames& f) { feed (f, std::vector<float> (live.begin(), live.end() - 1), 1000); } },
        { "quiet window",
          [&] (AirFrames& f)
          {
              auto quiet = live;
              for (auto& v : quiet)
                  v *= 1e-5f;
              feed (f, quiet, 1000);
          } },
    };
    for (const auto& row : rows)
    {
        AirFrames frames;
        frames.prepare (48000.0); // positions unknown before the host plays
        frames.stopThread (1000); // the test runs the rounds itself
        frames.replaceSong (walkSong (200000, 12.0f, 5).release());
        row.play (frames);
        frames.syncRound (1000);
        EXPECT_EQ (frames.getSyncState(), AirFrames::syncSearching) << row.label;
    }

    // Without a song the round does nothing at all.
    AirFrames empty;
    feed (empty, live, 1000);
    empty.syncRound (1000);
    EXPECT_EQ (empty.getSyncState(), AirFrames::syncOff);
}

TEST (AirFramesSync, QuietPassageWhileLockedStillCountsAsACheck)
{
    AirFrames frames;
    frames.replaceSong (walkSong (200000, 12.0f, 6).release());
    const auto reference = walkSong (200000, 12.0f, 6);
    std::vector<float> live (reference->mono.begin() + 10000, reference->mono.begin() + 10000 + syncWindow);
    feed (frames, live, 10000);
    frames.syncRound (0);
    ASSERT_EQ (frames.getSyncState(), AirFrames::syncLocked);

    // Unrelated but quiet input at 2000 and 4000: skipped, so the lock never misses.
    std::vector<float> quiet ((size_t) syncWindow, 1e-4f);
    feed (frames, quiet, 60000);
    frames.syncRound (2000);
    frames.syncRound (4000);
    EXPECT_EQ (frames.getSyncState(), AirFrames::syncLocked);

    // Loud unrelated input: the next due check is 6000, not 4001.
    std::vector<float> noise ((size_t) syncWindow);
    std::mt19937 rng (8);
    std::normal_distribution<float> g;
    for (auto& v : noise)
        v = g (rng);
    feed (frames, noise, 90000);
    frames.syncRound (5999);
    frames.syncRound (6000);
    frames.syncRound (7999);
    EXPECT_EQ (frames.getSyncState(), AirFrames::syncLocked);
    frames.syncRound (8000);
    EXPECT_EQ (frames.getSyncState(), AirFrames::syncSearching);
}

// ctest-labels: threaded
