/*
 * Tests a recorder that mixes each host block to mono into a ring, with a host position for every
 * sample, and that applies per-channel comb and buzz corrections from a published song at the
 * position where a sync round locked it. The tests drive prepare, processBlock, replaceSong and
 * syncRound directly. lockedFrames builds a synthetic song, feeds one block of its mono mix at a
 * known offset and runs one round, so each correction case starts from a locked state. The
 * threaded tests check that prepare starts the sync thread once, that destruction stops it
 * promptly, and that a replaced song outlives a reader inside inspectSong.
 */
#include "air/AirFrames.h"
#include "air/frames/SyncFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

// Before any prepare, every getter holds its resting value. getLivePosition reads 0 here, but
// after a prepare it reads -1 until something is recorded.
TEST (AirFrames, ConstructionLeavesTheThreadStopped)
{
    auto frames = std::make_unique<AirFrames>();
    EXPECT_FALSE (frames->isThreadRunning());
    EXPECT_EQ (frames->getThreadName(), juce::String ("AIR frames sync"));
    EXPECT_EQ (frames->getSampleRate(), 0.0);
    EXPECT_EQ (frames->getLoadState(), 0);
    EXPECT_EQ (frames->getSyncState(), 0);
    EXPECT_EQ (frames->getProgress(), 0.0f);
    EXPECT_TRUE (frames->getSongPath().isEmpty());
    EXPECT_TRUE (frames->getStatus().isEmpty());
    EXPECT_FALSE (frames->getMeasurement().valid);
    // An invalid measurement reports an infinite level rather than 0, so it cannot pass for a real
    // reading.
    EXPECT_TRUE (std::isinf (frames->getMeasurement().sideMidDb));
    EXPECT_EQ (frames->getWriteIndex(), 0);
    EXPECT_EQ (frames->getLivePosition (0), 0);

    // Destroying without a prepare is clean.
    frames.reset();
}

TEST (AirFrames, PrepareStartsTheSyncThreadOnceAndDestroyStopsItPromptly)
{
    auto frames = std::make_unique<AirFrames>();
    frames->prepare (48000.0);
    EXPECT_TRUE (frames->isThreadRunning());
    EXPECT_EQ (frames->getLivePosition (123), -1);

    frames->prepare (44100.0); // already running: no second start
    EXPECT_TRUE (frames->isThreadRunning());
    EXPECT_EQ (frames->getSampleRate(), 44100.0);

    // The thread waits 250 ms between rounds; a stop request cuts the wait short. Without that a
    // stop takes about 220 ms every time; a busy machine may delay any one stop, so the quickest
    // of three counts.
    auto quickestMs = std::numeric_limits<long long>::max();
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        // Only the first attempt reuses the instance prepared above; each later attempt builds a
        // new one, because the reset below leaves the pointer null.
        if (frames == nullptr)
        {
            frames = std::make_unique<AirFrames>();
            frames->prepare (48000.0);
        }
        // The pause lets the thread reach its wait between rounds, so the stop timed below has to
        // cut that wait short.
        juce::Thread::sleep (30);
        const auto start = std::chrono::steady_clock::now();
        frames.reset();
        const auto took = std::chrono::steady_clock::now() - start;
        quickestMs =
            std::min (quickestMs, (long long) std::chrono::duration_cast<std::chrono::milliseconds> (took).count());
    }
    // The 200 ms limit sits below the roughly 220 ms a stop takes when the wait runs out on its
    // own.
    EXPECT_LT (quickestMs, 200);
}

TEST (AirFrames, RecordsMonoSumWithPositions)
{
    auto frames = std::make_unique<AirFrames>();
    frames->prepare (48000.0);

    // Left holds i and right holds 1, so the mono sum is (i + 1) / 2; for i = 3 that is 2.0.
    juce::AudioBuffer<float> block (2, 4);
    for (int i = 0; i < 4; ++i)
    {
        block.setSample (0, i, (float) i);
        block.setSample (1, i, 1.0f);
    }

    // Host playing at 1000.
    frames->processBlock (block, 1000, true, true, 0.0f, 0.0f, false, 0.0f, true);
    // The write index advances by the number of samples written, here 4.
    EXPECT_EQ (frames->getWriteIndex(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (frames->getLiveSample (i), ((float) i + 1.0f) * 0.5f);
        EXPECT_EQ (frames->getLivePosition (i), 1000 + i);
    }
    EXPECT_EQ (block.getSample (0, 3), 3.0f); // no correction without a song

    // Host stopped: positions unknown.
    frames->processBlock (block, 5000, false, true, 0.5f, 0.5f, false, 0.0f, true);
    EXPECT_EQ (frames->getLivePosition (5), -1);

    // No host time: the own counter runs from 0 and grows by the block length.
    frames->processBlock (block, -1, true, false, 0.0f, 0.0f, false, 0.0f, false);
    frames->processBlock (block, -1, true, false, 0.0f, 0.0f, false, 0.0f, false);
    EXPECT_EQ (frames->getLivePosition (8), 0);
    EXPECT_EQ (frames->getLivePosition (15), 7);

    // Mono: the only channel is averaged with itself.
    juce::AudioBuffer<float> mono (1, 1);
    mono.setSample (0, 0, 0.75f);
    // This single-sample block lands at ring index 16.
    frames->processBlock (mono, 0, true, true, 0.0f, 0.0f, false, 0.0f, true);
    EXPECT_EQ (frames->getLiveSample (16), 0.75f);

    // Wraps around the ring.
    juce::AudioBuffer<float> big (2, AirFrames::ringSize);
    big.clear();
    frames->processBlock (big, 0, true, true, 0.0f, 0.0f, false, 0.0f, false);
    EXPECT_EQ (frames->getWriteIndex(), 17);

    // Empty blocks change nothing.
    juce::AudioBuffer<float> empty (2, 0);
    frames->processBlock (empty, 0, true, true, 0.0f, 0.0f, false, 0.0f, true);
    EXPECT_EQ (frames->getWriteIndex(), 17);

    // A new prepare clears the ring and the own counter.
    frames->prepare (48000.0);
    EXPECT_EQ (frames->getWriteIndex(), 0);
    EXPECT_EQ (frames->getLiveSample (3), 0.0f);
    frames->processBlock (block, -1, true, false, 0.0f, 0.0f, false, 0.0f, false);
    EXPECT_EQ (frames->getLivePosition (0), 0);
}

// The last processBlock argument turns the monitor on or off. When it is on and no song is locked,
// the first two channels become silence, while the ring still records the dry input.
TEST (AirFrames, MonitorIsSilentWhileNothingIsLocked)
{
    auto frames = std::make_unique<AirFrames>();
    frames->prepare (48000.0);

    juce::AudioBuffer<float> block (3, 8);
    block.clear();
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 8; ++i)
            block.setSample (c, i, 0.5f);

    // Monitor requested but inactive: untouched.
    frames->processBlock (block, 0, true, true, 1.0f, 1.0f, true, 20.0f, false);
    EXPECT_EQ (block.getMagnitude (0, 0, 8), 0.5f);

    frames->processBlock (block, 0, true, true, 1.0f, 1.0f, true, 20.0f, true);
    EXPECT_EQ (block.getMagnitude (0, 0, 8), 0.0f);
    EXPECT_EQ (block.getMagnitude (1, 0, 8), 0.0f);
    EXPECT_EQ (block.getMagnitude (2, 0, 8), 0.5f); // only the first two channels
    // The ring recorded the input before the monitor replaced it.
    EXPECT_EQ (frames->getLiveSample (8), 0.5f);
}

namespace
{
// The song's length in samples; song indices run from 0 to songLength - 1.
constexpr std::int64_t songLength = 120000;
constexpr std::int64_t lockedOffset = -20000; // host position 10000 plays song sample 30000

// A published, locked song with hand-made corrections: comb ramps per channel, buzz a constant
// per channel, each with its own scale. The mono mix is a bounded random walk for the lock.
std::unique_ptr<AirFrames> lockedFrames (int songChannels, std::int64_t offset = lockedOffset)
{
    // The mono mix is a random walk in steps of 0.01. Once its magnitude passes 0.5, each step
    // turns back toward zero, so it stays near ±0.51. Seed 11 makes every call build the same
    // song.
    auto song = std::make_unique<AirFramesSong>();
    song->channels = songChannels;
    song->length = songLength;
    song->mono.resize ((size_t) songLength);
    juce::Random rng (11);
    float value = 0.0f;
    for (auto& v : song->mono)
        v = (value += (std::abs (value) > 0.5f ? -std::copysign (0.01f, value) : (rng.nextBool() ? 0.01f : -0.01f)));
    for (int c = 0; c < songChannels; ++c)
    {
        // The comb ramp is (j % 200) - 100 + 1000 c. For channel 1 at j = 30000 that is 900, and
        // with combScale 2e-3 the correction is 1.8.
        song->comb[c].resize ((size_t) songLength);
        // Buzz is constant per channel: 100 (c + 1) times 1e-4, which gives 0.01 on channel 0 and
        // 0.02 on channel 1.
        song->buzz[c].assign ((size_t) songLength, (std::int16_t) (100 * (c + 1)));
        for (size_t j = 0; j < (size_t) songLength; ++j)
            song->comb[c][j] = (std::int16_t) ((int) (j % 200) - 100 + 1000 * c);
        song->combScale[c] = 1e-3f * (float) (c + 1);
        song->buzzScale[c] = 1e-4f;
    }
    buildSyncFeatures (*song);
    // The mono mix is copied before release, because replaceSong takes ownership of the song.
    const std::vector<float> mono = song->mono;

    auto frames = std::make_unique<AirFrames>();
    frames->replaceSong (song.release());
    juce::AudioBuffer<float> block (1, 16384);
    // Song samples 40000..56383 are fed at host position 40000 + offset. The round then locks song
    // index = host position - offset.
    std::copy (mono.begin() + 40000, mono.begin() + 40000 + 16384, block.getWritePointer (0));
    frames->processBlock (block, 40000 + offset, true, true, 0.0f, 0.0f, false, 0.0f, false);
    // One round on this block is enough for the lock, which the callers assert.
    frames->syncRound (0);
    return frames;
}
} // namespace

TEST (AirFrames, ProcessBlockCorrectsAtTheLockedSongPosition)
{
    struct Row
    {
        const char* label;
        int songChannels, bufferChannels;
        std::int64_t hostPosition;
        bool playing, hostTime;
        float comb, buzz;
        bool monitor;
        float gainDb;
        bool active = true, unlock = false;
        int blocksBefore = 0; // earlier blocks of the same length (own counter)
        // The lock offset for this row; the song index is host position minus this offset.
        std::int64_t offset = lockedOffset;
    };
    const Row rows[] = {
        { "stereo, playing", 2, 2, 10000, true, true, 0.5f, 0.25f, false, 0.0f },
        { "host stopped", 2, 2, 10000, false, true, 0.5f, 0.25f, false, 0.0f },
        { "own counter from prepare", 2, 2, -1, true, false, 1.0f, 0.0f, false, 0.0f, true, false, 2 },
        { "mono song on a stereo host", 1, 2, 10000, true, true, 0.5f, 0.5f, false, 0.0f },
        { "mono host buffer", 2, 1, 10000, true, true, 0.5f, 0.5f, false, 0.0f },
        { "three channels: the third untouched", 2, 3, 10000, true, true, 0.5f, 0.5f, false, 0.0f },
        { "block running past the song's end", 2, 2, songLength + lockedOffset - 10, true, true, 1.0f, 1.0f, false,
          0.0f },
        { "block starting before the song", 2, 2, 20000 - 5, true, true, 1.0f, 1.0f, false, 0.0f, true, false, 0,
          20000 },
        { "amounts 0: nothing corrected", 2, 2, 10000, true, true, 0.0f, 0.0f, false, 0.0f },
        { "inactive", 2, 2, 10000, true, true, 1.0f, 1.0f, false, 0.0f, false },
        { "unlocked", 2, 2, 10000, true, true, 1.0f, 1.0f, false, 0.0f, true, true },
        { "monitor 0 %/0 %: whole comb minus buzz", 2, 2, 10000, true, true, 0.0f, 0.0f, true, 0.0f },
        { "monitor +30 dB, comb only", 1, 2, 10000, true, true, 1.0f, 0.0f, true, 30.0f },
        { "monitor past the song's end", 2, 2, songLength + lockedOffset - 10, true, true, 0.5f, 0.5f, true, 10.0f },
        { "monitor while unlocked", 2, 2, 10000, true, true, 1.0f, 1.0f, true, 20.0f, true, true },
        { "monitor while stopped", 2, 2, 10000, false, true, 1.0f, 1.0f, true, 20.0f },
    };

    // Every checked block is 64 samples long.
    constexpr int n = 64;
    for (const auto& row : rows)
    {
        auto frames = lockedFrames (row.songChannels, row.offset);
        ASSERT_EQ (frames->getSyncState(), AirFrames::syncLocked) << row.label;
        ASSERT_EQ (frames->getSongOffset(), row.offset) << row.label;
        // Publishing a fresh song with no data replaces the locked one, and the state falls back
        // to searching.
        if (row.unlock)
        {
            // A song that never locked, published in its place: searching.
            auto other = std::make_unique<AirFramesSong>();
            other->channels = row.songChannels;
            frames->replaceSong (other.release());
            ASSERT_EQ (frames->getSyncState(), AirFrames::syncSearching);
        }

        juce::AudioBuffer<float> block (row.bufferChannels, n);
        std::int64_t position = row.hostPosition;
        // The rows run blocksBefore + 1 blocks and check only the last one. The input is refilled
        // before each block, because processBlock overwrites it.
        for (int b = 0; b <= row.blocksBefore; ++b)
        {
            for (int c = 0; c < row.bufferChannels; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, 0.1f + 0.01f * (float) c);
            frames->processBlock (block, row.hostPosition, row.playing, row.hostTime, row.comb, row.buzz, row.monitor,
                                  row.gainDb, row.active);
            // With the own counter, block b starts at position b × 64, so after two earlier blocks
            // the checked block starts at 128.
            if (!row.hostTime)
                position = (std::int64_t) b * n;
        }

        // What the block must hold, sample by sample.
        const bool locked = row.active && !row.unlock && (row.playing || !row.hostTime);
        float a = row.comb, bz = row.buzz;
        // A monitor with both amounts at 0 plays the whole correction, as if both amounts were 1.
        if (row.monitor && a <= 0.0f && bz <= 0.0f)
            a = bz = 1.0f;
        const float g = std::pow (10.0f, row.gainDb / 20.0f);
        for (int c = 0; c < row.bufferChannels; ++c)
        {
            // Buffer channels beyond the song's channels reuse its last channel; a mono song
            // serves both outputs from channel 0.
            const int s = std::min (row.songChannels - 1, c);
            for (int i = 0; i < n; ++i)
            {
                const float in = 0.1f + 0.01f * (float) c;
                // For host position 10000 and offset -20000, sample 0 reads song index 30000.
                const std::int64_t j = position + i - row.offset;
                // Outside 0..songLength - 1 the correction is zero. In the row starting before the
                // song, j runs from -5, so the first five samples pass unchanged.
                const bool usable = locked && j >= 0 && j < songLength;
                const float comb = usable ? (float) ((int) (j % 200) - 100 + 1000 * s) * 1e-3f * (float) (s + 1) : 0.0f;
                const float buzz = usable ? 100.0f * (float) (s + 1) * 1e-4f : 0.0f;
                float expected = in;
                // For "stereo, playing", channel 0, sample 0: comb -0.1 and buzz 0.01 give 0.1 +
                // 0.01 × 0.25 + 0.1 × 0.5 = 0.1525. Channels from the third on, and inactive rows,
                // keep their input.
                if (c < 2 && row.active)
                    expected = row.monitor ? (comb * a - buzz * bz) * g : in + buzz * bz - comb * a;
                EXPECT_NEAR (block.getSample (c, i), expected, 1e-5f)
                    << row.label << ", channel " << c << ", sample " << i;
            }
        }
    }
}

// The song's rate is left at the rate before any prepare. Before a prepare the rates match, so the
// correction reaches a silent block; after prepare(48000) they differ, and the block stays silent.
TEST (AirFrames, ASongBuiltForAnotherRateIsNeverApplied)
{
    auto frames = lockedFrames (2); // built for rate 0, the rate before any prepare
    ASSERT_EQ (frames->getSyncState(), AirFrames::syncLocked);
    juce::AudioBuffer<float> block (2, 32);
    block.clear();
    frames->processBlock (block, 10000, true, true, 1.0f, 1.0f, false, 0.0f, true);
    EXPECT_GT (block.getMagnitude (0, 0, 32), 0.0f);

    frames->prepare (48000.0);
    block.clear();
    frames->processBlock (block, 10000, true, true, 1.0f, 1.0f, false, 0.0f, true);
    EXPECT_EQ (block.getMagnitude (0, 0, 32), 0.0f);
}

// replaceSong must wait while inspectSong holds the old song. readerDone being true right after
// the first replacement shows the call waited out the reader's 150 ms.
TEST (AirFrames, AReplacedSongIsFreedOnlyAfterItsReaderIsDone)
{
    AirFrames frames;
    auto first = std::make_unique<AirFramesSong>();
    first->length = 1234;
    first->mono.assign (1234, 0.5f);
    frames.replaceSong (first.release());

    std::atomic<bool> readerHolds{ false }, readerDone{ false };
    std::atomic<std::int64_t> seenAtEnd{ -1 };
    std::thread reader (
        [&]
        {
            frames.inspectSong (
                [&] (const AirFramesSong* song)
                {
                    readerHolds = true;
                    juce::Thread::sleep (150); // a long round on the song
                    seenAtEnd = song != nullptr ? song->length + (std::int64_t) song->mono.size() : -1;
                    readerDone = true;
                });
        });
    // Spinning until the reader holds the song makes sure the replacement below overlaps its read.
    while (!readerHolds.load())
        juce::Thread::yield();

    // Two replacements in a row: the first song may only go once the reader let it go.
    frames.replaceSong (std::make_unique<AirFramesSong>().release());
    EXPECT_TRUE (readerDone.load());
    frames.replaceSong (nullptr);
    reader.join();
    // 1234 + 1234 proves the reader saw the first song intact until the end of its callback.
    EXPECT_EQ (seenAtEnd.load(), 2468);
}

// ctest-labels: threaded
