#include "bproc/VibeSpectralStage.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

TEST (VibeSpectralStage, FrameSizeFollowsTheRate)
{
    VibeSpectralStage s;
    EXPECT_EQ (s.getFrameSize(), 2048);
    EXPECT_EQ (s.getHopSize(), 512);

    struct Case
    {
        double fs;
        int n;
    };
    const Case cases[] = { { 22050.0, 2048 }, { 44100.0, 2048 },  { 48000.0, 2048 },
                           { 64000.0, 2048 }, { 64001.0, 4096 },  { 88200.0, 4096 },
                           { 96000.0, 4096 }, { 176400.0, 8192 }, { 192000.0, 8192 } };
    for (const auto& c : cases)
    {
        s.prepare (c.fs);
        EXPECT_EQ (s.getFrameSize(), c.n) << c.fs;
        EXPECT_EQ (s.getHopSize(), c.n / 4) << c.fs;
    }

    for (double bad :
         { 0.0, -48000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
    {
        s.prepare (bad);
        EXPECT_EQ (s.getFrameSize(), 2048);
    }
}

TEST (VibeSpectralStage, DelaysByExactlyOneFrameInAnyBlocking)
{
    for (double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        for (int blockSize : { 1, 37, 512, 4096 })
        {
            VibeSpectralStage s;
            s.prepare (fs);
            const int n = s.getFrameSize();
            const int total = 3 * n + 1000;
            const int impulseAt = 123;

            std::vector<float> outLeft, outRight;
            juce::AudioBuffer<float> block (2, blockSize);
            for (int start = 0; start < total; start += blockSize)
            {
                const int len = std::min (blockSize, total - start);
                block.setSize (2, len, false, false, true);
                block.clear();
                for (int i = 0; i < len; ++i)
                {
                    if (start + i == impulseAt)
                        block.setSample (0, i, 1.0f);
                    if (start + i == impulseAt + 5)
                        block.setSample (1, i, -0.5f);
                }
                s.process (block, 0.3f);
                for (int i = 0; i < len; ++i)
                {
                    outLeft.push_back (block.getSample (0, i));
                    outRight.push_back (block.getSample (1, i));
                }
            }

            for (int i = 0; i < total; ++i)
            {
                ASSERT_EQ (outLeft[(size_t) i], i == impulseAt + n ? 1.0f : 0.0f)
                    << fs << " block " << blockSize << " at " << i;
                ASSERT_EQ (outRight[(size_t) i], i == impulseAt + 5 + n ? -0.5f : 0.0f) << fs << " block " << blockSize;
            }
        }
    }
}

TEST (VibeSpectralStage, MonoBlocksAndEdgeCases)
{
    VibeSpectralStage s;

    // Before prepare nothing happens.
    juce::AudioBuffer<float> block (1, 16);
    block.clear();
    block.setSample (0, 0, 1.0f);
    s.process (block, 0.0f);
    EXPECT_EQ (block.getSample (0, 0), 1.0f);

    s.prepare (48000.0);
    std::vector<float> out;
    for (int b = 0; b < 300; ++b)
    {
        block.clear();
        if (b == 0)
            block.setSample (0, 3, 0.25f);
        s.process (block, 0.0f);
        for (int i = 0; i < 16; ++i)
            out.push_back (block.getSample (0, i));
    }
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], i == 3 + 2048 ? 0.25f : 0.0f) << i;

    // Empty blocks and blocks without channels are harmless; extra channels pass untouched.
    juce::AudioBuffer<float> none (0, 16);
    s.process (none, 0.5f);
    juce::AudioBuffer<float> empty (2, 0);
    s.process (empty, 0.5f);
    juce::AudioBuffer<float> wide (3, 8);
    wide.clear();
    wide.setSample (2, 4, 0.7f);
    s.process (wide, 0.5f);
    EXPECT_EQ (wide.getSample (2, 4), 0.7f);

    s.setAmount (3.0f);
    EXPECT_EQ (s.getAmount(), 1.0f);
    s.setAmount (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (s.getAmount(), 0.0f);

    // Reset clears the delayed audio.
    s.prepare (48000.0);
    block.clear();
    block.setSample (0, 0, 1.0f);
    s.process (block, 0.0f);
    s.reset();
    float sum = 0.0f;
    for (int b = 0; b < 200; ++b)
    {
        block.clear();
        s.process (block, 0.0f);
        sum += block.getMagnitude (0, 16);
    }
    EXPECT_EQ (sum, 0.0f);
}
