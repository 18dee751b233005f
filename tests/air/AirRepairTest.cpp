#include "air/AirRepair.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Runs an impulse on both channels (left at 10, right at 20) through the module in blocks of
// blockSize and returns where each channel's impulse came out (-1 when it did not).
std::pair<int, int> impulseOutput (AirRepair& air, int blockSize, int total)
{
    int outLeft = -1, outRight = -1;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int start = 0; start < total; start += blockSize)
    {
        const int len = std::min (blockSize, total - start);
        block.setSize (2, len, false, false, true);
        block.clear();
        if (start <= 10 && 10 < start + len)
            block.setSample (0, 10 - start, 1.0f);
        if (start <= 20 && 20 < start + len)
            block.setSample (1, 20 - start, 0.5f);

        air.process (block);
        for (int i = 0; i < len; ++i)
        {
            if (block.getSample (0, i) == 1.0f)
                outLeft = start + i - 10;
            if (block.getSample (1, i) == 0.5f)
                outRight = start + i - 20;
        }
    }
    return { outLeft, outRight };
}
} // namespace

TEST (AirRepair, Construction)
{
    AirRepair air;
    EXPECT_EQ (air.getSampleRate(), 48000.0);
    EXPECT_EQ (air.getMaximumBlockSize(), 512);
    EXPECT_FALSE (air.getSettings().enabled);
    EXPECT_EQ (air.getSettings().cutFreq, 10000.0);
    EXPECT_EQ (air.getSettings().deringer.airWidth, 1.0);
    EXPECT_EQ (air.getAlignmentDelay(), 528);
    EXPECT_EQ (air.getLatency(), 0);
}

TEST (AirRepair, AlignmentDelayPerRate)
{
    struct Case
    {
        double fs;
        int delay;
    };
    const Case cases[] = { { 22050.0, 110 + 132 }, { 44100.0, 486 },   { 48000.0, 528 }, { 88200.0, 970 },
                           { 96000.0, 1056 },      { 192000.0, 2112 }, { 1000.0, 5 + 8 } };
    for (const auto& c : cases)
        EXPECT_EQ (AirRepair::alignmentDelayFor (c.fs), c.delay) << c.fs;
}

TEST (AirRepair, EnabledDelaysByItsLatencyInAnyBlocking)
{
    struct Case
    {
        double fs;
        int alignment;
    };
    const Case cases[] = { { 44100.0, 486 }, { 48000.0, 528 }, { 96000.0, 1056 } };

    for (const auto& c : cases)
    {
        for (bool hd : { true, false })
        {
            for (int blockSize : { 1, 512, 333 })
            {
                AirRepair air;
                air.prepare ({ c.fs, 512, 2 });
                EXPECT_EQ (air.getAlignmentDelay(), c.alignment);

                AirSettings s;
                s.enabled = true;
                s.deringer.hd = hd;
                air.setSettings (s);

                const int expected = c.alignment + (hd ? 4096 : 2048);
                EXPECT_EQ (air.getLatency(), expected);
                const auto [left, right] = impulseOutput (air, blockSize, expected + 600);
                EXPECT_EQ (left, expected) << c.fs << " hd " << hd << " block " << blockSize;
                EXPECT_EQ (right, expected) << c.fs << " hd " << hd << " block " << blockSize;
            }
        }
    }
}

TEST (AirRepair, DisabledOrUnsupportedBlocksPassUnchanged)
{
    AirRepair air;
    air.prepare ({ 48000.0, 256, 2 });
    EXPECT_EQ (impulseOutput (air, 64, 3000), std::make_pair (0, 0)); // disabled

    AirSettings s;
    s.enabled = true;
    air.setSettings (s);

    // A block longer than prepared is left alone.
    EXPECT_EQ (impulseOutput (air, 300, 3000), std::make_pair (0, 0));

    // Mono and empty blocks are left alone.
    juce::AudioBuffer<float> mono (1, 16);
    mono.clear();
    mono.setSample (0, 3, 1.0f);
    air.process (mono);
    EXPECT_EQ (mono.getSample (0, 3), 1.0f);
    juce::AudioBuffer<float> empty (2, 0);
    air.process (empty);

    // Before prepare (no rings) nothing happens either.
    AirRepair fresh;
    fresh.setSettings (s);
    EXPECT_EQ (impulseOutput (fresh, 64, 1000), std::make_pair (0, 0));
}

TEST (AirRepair, ResetClearsTheDelayedAudio)
{
    AirRepair air;
    air.prepare ({ 48000.0, 512, 2 });
    AirSettings s;
    s.enabled = true;
    air.setSettings (s);

    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    block.setSample (0, 0, 1.0f);
    air.process (block);
    air.reset();

    float peak = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        block.clear();
        air.process (block);
        peak = std::max (peak, block.getMagnitude (0, 0, 512));
    }
    EXPECT_EQ (peak, 0.0f);
}
