#include "air/AirDisplaySpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
void feedConstant (AirDisplaySpectrum& d, float value, int count)
{
    std::vector<float> block ((size_t) count, value);
    d.feed (block.data(), block.data(), count);
}

int peakBin (const AirDisplaySpectrum& d)
{
    int best = 0;
    for (int k = 1; k < AirDisplaySpectrum::numBins; ++k)
        if (d.getDb (k) > d.getDb (best))
            best = k;
    return best;
}
} // namespace

TEST (AirDisplaySpectrum, ReadsTheFloorUntilItsFirstUpdate)
{
    AirDisplaySpectrum d;
    d.prepare();
    for (int k : { 0, 85, 2047 })
        EXPECT_EQ (d.getDb (k), -140.0f) << k;

    feedConstant (d, 0.5f, 2047);
    EXPECT_EQ (d.getDb (0), -140.0f) << "one sample short of an update";
    feedConstant (d, 0.5f, 1);
    EXPECT_GT (d.getDb (0), -140.0f);
}

// A full-scale 1 kHz sine at 48 kHz peaks at bin 85.3: bin 85 or 86, far above the bins an
// octave away.
TEST (AirDisplaySpectrum, SinePeaksAtItsBin)
{
    AirDisplaySpectrum d;
    d.prepare();
    std::vector<float> left (8192), right (8192);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = right[i] = (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0);
    d.feed (left.data(), right.data(), (int) left.size());

    const int peak = peakBin (d);
    EXPECT_TRUE (peak == 85 || peak == 86) << peak;
    EXPECT_GT (d.getDb (85) - d.getDb (170), 60.0f);

    // The spectrum is of the mid: opposite channels cancel.
    AirDisplaySpectrum side;
    side.prepare();
    for (size_t i = 0; i < left.size(); ++i)
        right[i] = -left[i];
    side.feed (left.data(), right.data(), (int) left.size());
    EXPECT_LT (side.getDb (85), -200.0f);
}

// Once the rings hold only silence, every update multiplies the smoothed magnitude by 0.72
// (-2.85 dB), down to the floor of 20 log10(1e-12) = -240 dB.
TEST (AirDisplaySpectrum, SilenceDecaysByTheSmoothingFactor)
{
    AirDisplaySpectrum d;
    d.prepare();
    std::vector<float> tone (4096);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) std::sin (2.0 * M_PI * 3000.0 * (double) i / 48000.0);
    d.feed (tone.data(), tone.data(), 4096);
    feedConstant (d, 0.0f, 4096); // the rings now hold silence only

    const int bin = 256; // 3 kHz
    for (int update = 0; update < 5; ++update)
    {
        const float before = d.getDb (bin);
        feedConstant (d, 0.0f, 2048);
        EXPECT_NEAR (d.getDb (bin) - before, 20.0 * std::log10 (0.72), 1.0e-3) << update;
    }

    feedConstant (d, 0.0f, 2048 * 120);
    for (int k : { 0, bin, 2047 })
        EXPECT_EQ (d.getDb (k), -240.0f) << k;
}

TEST (AirDisplaySpectrum, BadSamplesCountAsSilenceOrAreLimited)
{
    AirDisplaySpectrum d;
    d.prepare();
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f };
    std::vector<float> block (2048, 0.0f);
    for (size_t i = 0; i < 5; ++i)
        block[i * 100] = bad[i];
    d.feed (block.data(), block.data(), 2048);
    for (int k = 0; k < AirDisplaySpectrum::numBins; ++k)
        ASSERT_TRUE (std::isfinite (d.getDb (k))) << k;
    // Two limited samples of 1e6 and nothing else: the smoothed spectrum stays bounded.
    EXPECT_LT (d.getDb (0), 20.0f * std::log10 (0.28f * 2.0e6f / 4096.0f) + 0.01f);

    // After the bad samples have left, silence decays as usual.
    feedConstant (d, 0.0f, 2048 * 130);
    EXPECT_EQ (d.getDb (100), -240.0f);
}

// On demand, nothing is computed until someone reads; a read lets the next 24 updates through,
// fed from the rings that kept running all along.
TEST (AirDisplaySpectrum, OnDemandUpdatesFollowTheReads)
{
    std::vector<float> tone (2048 * 5);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = (float) std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0);

    // Silence fed after the read, in updates.
    const auto afterRead = [&] (int updates)
    {
        AirDisplaySpectrum d;
        d.prepare();
        d.setOnDemand (true);
        d.feed (tone.data(), tone.data(), 2048 * 4);
        for (int k = 0; k < AirDisplaySpectrum::numBins; k += 97)
            EXPECT_EQ (d.getDb (k), -140.0f) << "nobody read it, so nothing was measured";

        d.feed (tone.data(), tone.data(), 2048);
        const int peak = peakBin (d);
        EXPECT_TRUE (peak == 85 || peak == 86) << peak;

        const float atPeak = d.getDb (85);
        feedConstant (d, 0.0f, 2048 * updates);
        const float now = d.getDb (85);
        EXPECT_LT (now, atPeak - 30.0f) << "the updates after a read measure the silence";
        return now;
    };
    const float held = afterRead (24);
    EXPECT_EQ (afterRead (25), held);
    EXPECT_EQ (afterRead (40), held);
}

// How the input is cut into blocks changes nothing: blocks that end inside an update period,
// cross the ring's end or span several updates give the same spectrum as one long feed.
TEST (AirDisplaySpectrum, BlockSizesDoNotChangeTheSpectrum)
{
    std::vector<float> left (2048 * 7 + 123), right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = (float) std::sin (2.0 * M_PI * 3000.0 * (double) i / 48000.0);
        right[i] = i % 977 == 0 ? std::numeric_limits<float>::quiet_NaN() : (float) std::cos (0.001 * (double) i * i);
    }

    AirDisplaySpectrum whole;
    whole.prepare();
    whole.feed (left.data(), right.data(), (int) left.size());

    for (const int block : { 1, 7, 2047, 2049, 5000 })
    {
        AirDisplaySpectrum cut;
        cut.prepare();
        for (size_t at = 0; at < left.size(); at += (size_t) block)
            cut.feed (left.data() + at, right.data() + at, (int) std::min ((size_t) block, left.size() - at));
        for (int k = 0; k < AirDisplaySpectrum::numBins; ++k)
            ASSERT_EQ (cut.getDb (k), whole.getDb (k)) << "block " << block << ", bin " << k;
    }
}
