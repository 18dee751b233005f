/*
 * Pins down the latency terms of the soft limiter, the maximizer, the transient STFT engine and
 * air repair at several sample rates. Table rows give each term per rate, and edge cases check
 * rounding, floors and size-factor boundaries. The maximizer's current latency is checked per
 * combination of settings. Each stage's largest latency must equal the maximum over every setting
 * the test varies, since the host is told that value.
 */
#include "air/AirRepair.h"
#include "modules/maximizer/Maximizer.h"
#include "modules/maximizer/SoftLimiter.h"
#include "modules/trans/TransStftEngine.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST (LatencyTerms, FollowTheSampleRate)
{
    struct Row
    {
        double rate;
        int limiter, maximizerOwn, firHalf, trans;
    };
    // The transient latency matches hop plus kernel half: 1024 + 2048 = 3072 at factor 1. It
    // doubles at 96 kHz and quadruples at 192 kHz as the size factor grows.
    const Row rows[] = { { 44100.0, 13, 70, 59, 3072 },
                         { 48000.0, 14, 76, 64, 3072 },
                         { 96000.0, 29, 148, 128, 6144 },
                         { 192000.0, 58, 292, 256, 12288 } };

    for (const auto& r : rows)
    {
        SoftLimiter limiter;
        limiter.prepare (r.rate);
        EXPECT_EQ (limiter.getLookahead(), r.limiter) << r.rate;

        Maximizer maximizer;
        maximizer.prepare (r.rate, 512);
        EXPECT_EQ (maximizer.getLimiterLookahead(), r.limiter) << r.rate;
        EXPECT_EQ (maximizer.getBandLimiterLookahead(), r.limiter) << r.rate;
        EXPECT_EQ (maximizer.getOwnLookahead(), r.maximizerOwn) << r.rate;
        // The FIR length is odd, 2·half + 1, so integer division by 2 gives back the half.
        EXPECT_EQ (maximizer.getFirLength(), 2 * r.firHalf + 1) << r.rate;
        EXPECT_EQ (maximizer.getFirLength() / 2, r.firHalf) << r.rate;

        TransStftEngine trans;
        trans.prepare (r.rate, 2);
        EXPECT_EQ (trans.getLatencySamples(), r.trans) << r.rate;
    }
}

TEST (LatencyTerms, SizesAndLookaheadsAtTheEdges)
{
    // The lookahead rule rounds halves away from zero and never goes below 1 (or 16 + 4).
    EXPECT_EQ (SoftLimiter::lookaheadFor (88200.0), 27);
    EXPECT_EQ (SoftLimiter::lookaheadFor (1000.0), 1);
    EXPECT_EQ (SoftLimiter::lookaheadFor (0.0), 1);
    // The clean lookahead follows 72 at 48 kHz: 88.2 kHz gives 132 and 22.05 kHz gives 33. At 8
    // kHz the scaled 12 is raised to the floor of 16.
    EXPECT_EQ (Maximizer::cleanLookaheadFor (88200.0), 132);
    EXPECT_EQ (Maximizer::cleanLookaheadFor (22050.0), 33);
    EXPECT_EQ (Maximizer::cleanLookaheadFor (8000.0), 16);
    EXPECT_EQ (Maximizer::firLengthFor (22050.0), 2 * 30 + 1);

    struct Row
    {
        double rate;
        int k;
    };
    // Boundaries: factor 1 up to 50000 Hz, factor 2 up to 100000 Hz, 4 above. FFT size, hop and
    // kernel half all scale by the factor.
    for (const auto& r :
         { Row{ 22050.0, 1 }, Row{ 50000.0, 1 }, Row{ 50001.0, 2 }, Row{ 100000.0, 2 }, Row{ 100001.0, 4 } })
    {
        TransStftEngine trans;
        trans.prepare (r.rate, 1);
        EXPECT_EQ (trans.getSizeFactor(), r.k) << r.rate;
        EXPECT_EQ (trans.getFftSize(), 8192 * r.k) << r.rate;
        EXPECT_EQ (trans.getHopSize(), 1024 * r.k) << r.rate;
        EXPECT_EQ (trans.getKernelHalf(), 2048 * r.k) << r.rate;
    }
}

// Before any prepare call the stages already hold their 48 kHz values, so early latency queries
// match the 48 kHz row.
TEST (LatencyTerms, ConstructedForFortyEightKilohertz)
{
    SoftLimiter limiter;
    EXPECT_EQ (limiter.getLookahead(), 14);

    Maximizer maximizer;
    // The own lookahead, 76, is 4 above the clean 72.
    EXPECT_EQ (maximizer.getCleanLookahead(), 72);
    EXPECT_EQ (maximizer.getOwnLookahead(), 76);
    EXPECT_EQ (maximizer.getLimiterLookahead(), 14);

    TransStftEngine trans;
    EXPECT_EQ (trans.getFftSize(), 8192);
    EXPECT_EQ (trans.getLatencySamples(), 3072);
}

TEST (LatencyTerms, MaximizerCurrentLatencyFollowsItsSettings)
{
    struct Row
    {
        bool punch, dirtOn, multibandPunch;
        float multiband;
        int expected;
        const char* label;
    };
    // 48 kHz: limiter 14, own 76, FIR half 64 (+20), band limiter 14.
    const Row rows[] = { { true, false, false, 0.5f, 14, "PUNCH" },
                         { false, false, false, 0.5f, 76, "CLEAN" },
                         { false, true, false, 0.5f, 76 + 84, "CLEAN with DIRT" },
                         { true, true, true, 0.5f, 14 + 84 + 14, "everything in PUNCH" },
                         { false, true, true, 0.5f, 76 + 84 + 14, "everything in CLEAN" },
                         { true, false, true, 0.0f, 14, "band punch without multiband amount" } };

    // One maximizer is reused and prepared once, so setSettings alone must update the latency.
    // DIRT adds the FIR half 64 plus 20, that is 84. Band punch adds the band limiter's 14 only
    // when multiband is above 0, as the last row shows.
    Maximizer maximizer;
    maximizer.prepare (48000.0, 512);
    for (const auto& r : rows)
    {
        MaximizerSettings s;
        s.enabled = true;
        s.punch = r.punch;
        s.dirtOn = r.dirtOn;
        s.multibandPunch = r.multibandPunch;
        s.multiband = r.multiband;
        maximizer.setSettings (s);
        EXPECT_EQ (maximizer.getCurrentLatency(), r.expected) << r.label;
    }
}

// The host is told each stage's largest latency: it must cover every setting the stage can run
// with, or a setting would leave the output earlier than reported.
TEST (LatencyTerms, LargestLatencyCoversEverySetting)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        Maximizer maximizer;
        maximizer.prepare (rate, 512);
        int maximizerLargest = 0;
        // Four switches give 16 combinations, one bit each, with multiband either 0 or 0.5.
        for (int bits = 0; bits < 16; ++bits)
        {
            MaximizerSettings s;
            s.enabled = true;
            s.punch = (bits & 1) != 0;
            s.dirtOn = (bits & 2) != 0;
            s.multibandPunch = (bits & 4) != 0;
            s.multiband = (bits & 8) != 0 ? 0.5f : 0.0f;
            maximizer.setSettings (s);
            maximizerLargest = std::max (maximizerLargest, maximizer.getCurrentLatency());
        }
        EXPECT_EQ (maximizer.getLargestLatency(), maximizerLargest) << rate;

        AirRepair air;
        air.prepare ({ rate, 512, 2 });
        int airLargest = 0;
        // For air repair only the deringer's HD flag is varied, once off and once on.
        for (const bool hd : { false, true })
        {
            AirSettings s;
            s.enabled = true;
            s.deringer.hd = hd;
            air.setSettings (s);
            airLargest = std::max (airLargest, air.getLatency());
        }
        EXPECT_EQ (air.getLargestLatency(), airLargest) << rate;
    }
}
