#include "air/AirFrames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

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

    // The thread waits 250 ms between rounds; a stop request cuts the wait short.
    juce::Thread::sleep (30);
    const auto start = std::chrono::steady_clock::now();
    frames.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT (std::chrono::duration_cast<std::chrono::milliseconds> (took).count(), 200);
}

TEST (AirFrames, RecordsMonoSumWithPositions)
{
    auto frames = std::make_unique<AirFrames>();
    frames->prepare (48000.0);

    juce::AudioBuffer<float> block (2, 4);
    for (int i = 0; i < 4; ++i)
    {
        block.setSample (0, i, (float) i);
        block.setSample (1, i, 1.0f);
    }

    // Host playing at 1000.
    frames->processBlock (block, 1000, true, true, 0.0f, 0.0f, false, 0.0f, true);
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
