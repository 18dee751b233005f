/*
 * Checks ScopeRing, which takes audio blocks through push, counts the samples written in
 * getWriteCount, and hands back the newest samples, oldest first, through copyLatest. Stereo
 * blocks are expected to be folded to the mean of their two channels, and mono blocks to pass as
 * they are. A fresh ring reads as zeros, and a request longer than the ring wraps round.
 */
#include "core/ScopeRing.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Pushes samples start..start+n-1 as a stereo block whose channel mean is the sample number.
void pushNumbers (ScopeRing& ring, int start, int n)
{
    juce::AudioBuffer<float> block (2, n);
    for (int i = 0; i < n; ++i)
    {
        // The -1 and +1 offsets cancel only in a mean, so a ring that kept a single channel would
        // read every value off by one.
        block.setSample (0, i, (float) (start + i) - 1.0f);
        block.setSample (1, i, (float) (start + i) + 1.0f);
    }
    ring.push (block);
}
} // namespace

TEST (ScopeRing, StartsEmpty)
{
    auto ring = std::make_unique<ScopeRing>();
    EXPECT_EQ (ring->getWriteCount(), 0u);

    // Filled with 99 so that a copy that left the destination untouched would fail: an empty ring
    // must write zeros.
    std::vector<float> d (16, 99.0f);
    ring->copyLatest (d.data(), 16);
    for (float v : d)
        EXPECT_EQ (v, 0.0f);
}

TEST (ScopeRing, CopiesTheNewestSamplesInTimeOrderWhateverTheBlockSizes)
{
    for (int blockSize : { 1, 7, 512, 4096, 10000 })
    {
        auto ring = std::make_unique<ScopeRing>();
        // The last block is cut to what remains, so every block size ends at exactly 10000
        // samples, 10000 itself as one block.
        for (int start = 0; start < 10000; start += blockSize)
            pushNumbers (*ring, start, std::min (blockSize, 10000 - start));

        EXPECT_EQ (ring->getWriteCount(), 10000u);

        // The newest 2048 of 10000 samples begin at 10000 - 2048 = 7952.
        std::vector<float> d (2048);
        ring->copyLatest (d.data(), 2048);
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (d[(size_t) i], (float) (7952 + i)) << "block " << blockSize << " index " << i;
    }
}

TEST (ScopeRing, MonoBlockUsesItsOnlyChannel)
{
    ScopeRing ring;
    juce::AudioBuffer<float> mono (1, 3);
    mono.setSample (0, 0, 0.5f);
    mono.setSample (0, 1, -0.25f);
    mono.setSample (0, 2, 1.0f);
    ring.push (mono);

    float d[3]{};
    ring.copyLatest (d, 3);
    EXPECT_EQ (d[0], 0.5f);
    EXPECT_EQ (d[1], -0.25f);
    EXPECT_EQ (d[2], 1.0f);
}

TEST (ScopeRing, MoreThanTheRingRepeatsIt)
{
    auto ring = std::make_unique<ScopeRing>();
    pushNumbers (*ring, 0, 9000);

    std::vector<float> d (ScopeRing::size + 100);
    ring->copyLatest (d.data(), (int) d.size());
    // The first 100 entries repeat the last 100 of the ring's span.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (d[(size_t) i], d[(size_t) (i + ScopeRing::size)]);
    EXPECT_EQ (d.back(), 8999.0f);
    // Entry 100 starts the ring's full span, the oldest sample still held: with 9000 pushed, that
    // is 9000 - size.
    EXPECT_EQ (d[100], (float) (9000 - ScopeRing::size));
}

TEST (ScopeRing, EmptyBlocksAndRequestsChangeNothing)
{
    ScopeRing ring;
    pushNumbers (ring, 0, 10);

    // One block with no samples and one with no channels; neither may move the write count past
    // the first 10.
    ring.push (juce::AudioBuffer<float> (2, 0));
    ring.push (juce::AudioBuffer<float> (0, 64));
    EXPECT_EQ (ring.getWriteCount(), 10u);

    float d[2] = { 5.0f, 5.0f };
    ring.copyLatest (d, 0);
    ring.copyLatest (d, -3);
    // A null destination must be accepted without anything being written.
    ring.copyLatest (nullptr, 2);
    EXPECT_EQ (d[0], 5.0f);
}
