#include "modules/maximizer/SoftLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <juce_core/juce_core.h>
#include <vector>

namespace
{
struct Run
{
    std::vector<float> out;
    std::vector<float> meterDb; // gain change after each call
};

// Feeds the same signal to both inputs and records the left output and the meter per call.
Run run (SoftLimiter& limiter, const std::vector<float>& in)
{
    Run r;
    for (float x : in)
    {
        float l = 0.0f, rr = 0.0f;
        limiter.processSample (x, x, l, rr);
        r.out.push_back (l);
        r.meterDb.push_back (limiter.getGainChangeDb());
    }
    return r;
}

double clipperCurve (double x, double w) { return std::clamp (0.972 * x + 0.028 * w * std::tanh (x / w), -w, w); }

SoftLimiter preparedLimiter (double rate, float ceilingDb, bool slowOnly = false)
{
    SoftLimiter l;
    l.prepare (rate);
    l.setCeilingDb (ceilingDb);
    l.setSlowOnly (slowOnly);
    return l;
}
} // namespace

// A steady sine whose sample peaks stand 1 dB over the threshold leaves with exactly 1 dB of
// reduction at its peaks, and the soft clipper's value at the threshold; nothing passes w.
TEST (SoftLimiter, SinePeaksOneDecibelOverAreCutByExactlyOneDecibel)
{
    for (float ceiling : { -1.0f, 0.0f, -6.0f })
    {
        auto limiter = preparedLimiter (48000.0, ceiling);
        const int n = limiter.getLookahead();
        const double threshold = ceiling - 0.1952;
        const double w = std::pow (10.0, threshold / 20.0);
        const double peak = std::pow (10.0, (threshold + 1.0) / 20.0);

        std::vector<float> in (48000);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = (float) (peak * std::sin (2.0 * M_PI * (double) i / 48.0)); // peaks on samples 12 + 48k
        const auto r = run (limiter, in);

        for (int i = 24000 + 12; i < 48000 - n; i += 48)
        {
            ASSERT_NEAR (r.meterDb[(size_t) (i + n)], -1.0, 1e-5) << "ceiling " << ceiling << ", peak at " << i;
            ASSERT_NEAR (r.out[(size_t) (i + n)], clipperCurve ((double) in[(size_t) i] * std::pow (10.0, -0.05), w),
                         1e-6);
        }
        for (float y : r.out)
            ASSERT_LE (std::abs (y), (float) w);
    }
}

// The knee: a peak exactly at the threshold takes 0.32015² / 1.2806 = 0.0800 dB.
TEST (SoftLimiter, KneeValues)
{
    EXPECT_NEAR (SoftLimiter::kneeOvershoot (0.0), 0.0800, 5e-5);
    EXPECT_EQ (SoftLimiter::kneeOvershoot (-0.33), 0.0);
    EXPECT_EQ (SoftLimiter::kneeOvershoot (0.5), 0.5);
    EXPECT_NEAR (SoftLimiter::kneeOvershoot (0.32015), 0.32015, 1e-9) << "continuous at the upper edge";

    auto limiter = preparedLimiter (48000.0, -1.0f);
    std::vector<float> in (100, 0.0f);
    in[20] = (float) std::pow (10.0, (-1.0 - 0.1952) / 20.0);
    const auto r = run (limiter, in);
    EXPECT_NEAR (r.meterDb[20 + (size_t) limiter.getLookahead()], -0.0800, 1e-4);
}

// A single-sample spike lowers the gain of the N + 1 outputs up to and including itself; then
// the reduction falls back to the small smoothed value. Slow-only lets it pass nearly whole.
TEST (SoftLimiter, SpikeInsideTheLookahead)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto limiter = preparedLimiter (rate, -1.0f);
        const int n = limiter.getLookahead();
        constexpr int spikeAt = 300;
        std::vector<float> in (1000, 0.1f);
        in[spikeAt] = 2.0f;
        const double overshoot = 20.0 * std::log10 (2.0) - (-1.1952);
        const auto r = run (limiter, in);
        const double w = limiter.getClipLevel();

        EXPECT_EQ (r.meterDb[spikeAt - 1], 0.0f) << rate << ": the output before the window is untouched";
        for (int call = spikeAt; call <= spikeAt + n; ++call)
            EXPECT_NEAR (r.meterDb[(size_t) call], -overshoot, 1e-4) << rate << ", output of input " << call - n;
        EXPECT_GT (r.meterDb[spikeAt + n + 8], -overshoot * 0.1) << rate << ": the fast follower lets go";
        const float after = r.meterDb[spikeAt + n + 60];
        EXPECT_LT (after, 0.0f) << rate << ": the smoothed reduction remains";
        EXPECT_GT (after, -overshoot * 0.02) << rate;
        EXPECT_LE (std::abs (r.out[spikeAt + (size_t) n]), (float) w);

        auto slow = preparedLimiter (rate, -1.0f, true);
        const auto s = run (slow, in);
        EXPECT_GT (s.out[spikeAt + (size_t) n], 2.0f * 0.99f) << rate << ": slow-only barely reduces a spike";
        EXPECT_GT (s.out[spikeAt + (size_t) n], (float) w) << rate << ": and does not clip it";
    }
}

// More than 0.32015 dB under the threshold the gain is exactly 1: the output is the input
// delayed by N through the clipper curve only, or untouched with slow-only.
TEST (SoftLimiter, BelowTheKneeOnlyTheClipperCurveActs)
{
    struct Row
    {
        double rate;
        int lookahead;
    };
    for (const Row row :
         { Row{ 44100.0, 13 }, Row{ 48000.0, 14 }, Row{ 88200.0, 27 }, Row{ 96000.0, 29 }, Row{ 192000.0, 58 } })
    {
        for (bool slowOnly : { false, true })
        {
            auto limiter = preparedLimiter (row.rate, -1.0f, slowOnly);
            ASSERT_EQ (limiter.getLookahead(), row.lookahead);
            const double peak = std::pow (10.0, (-1.1952 - 0.33) / 20.0);
            juce::Random random (7);
            std::vector<float> in (4000);
            for (auto& x : in)
                x = (float) (peak * (2.0 * random.nextDouble() - 1.0));
            in[100] = (float) peak;

            const auto r = run (limiter, in);
            for (size_t i = 0; i < in.size(); ++i)
            {
                ASSERT_EQ (r.meterDb[i], 0.0f) << row.rate;
                const double expected =
                    i < (size_t) row.lookahead
                        ? 0.0
                        : (slowOnly ? in[i - (size_t) row.lookahead]
                                    : clipperCurve (in[i - (size_t) row.lookahead], limiter.getClipLevel()));
                ASSERT_NEAR (r.out[i], expected, 1e-7)
                    << row.rate << (slowOnly ? " slow-only" : "") << ", sample " << i;
            }
        }
    }
}

// Noise 20 dB over the threshold never leaves above w, whatever the ceiling.
TEST (SoftLimiter, LoudNoiseStaysUnderTheClipLevel)
{
    for (float ceiling : { 0.0f, -1.0f, -3.0f, -12.0f })
    {
        auto limiter = preparedLimiter (48000.0, ceiling);
        const double w = std::pow (10.0, (ceiling - 0.1952) / 20.0);
        juce::Random random (3);
        std::vector<float> in (48000);
        for (auto& x : in)
            x = (float) (w * 10.0 * (2.0 * random.nextDouble() - 1.0));
        float highest = 0.0f;
        for (float y : run (limiter, in).out)
            highest = std::max (highest, std::abs (y));
        EXPECT_LE (highest, (float) w) << ceiling;
        EXPECT_GT (highest, (float) w * 0.95f) << ceiling << ": it limits, it does not mute";
    }
}

// After a reset the first N outputs are silence: nothing from before comes back.
TEST (SoftLimiter, ResetForgetsTheRings)
{
    auto limiter = preparedLimiter (48000.0, -1.0f);
    run (limiter, std::vector<float> (50, 3.0f));
    limiter.reset();
    const auto r = run (limiter, std::vector<float> (30, 0.0f));
    for (size_t i = 0; i < r.out.size(); ++i)
    {
        EXPECT_EQ (r.out[i], 0.0f) << i;
        EXPECT_EQ (r.meterDb[i], 0.0f) << i;
    }
}

// A non-finite sample neither sticks in the envelopes nor silences what follows.
TEST (SoftLimiter, NonFiniteSamplesDoNotStick)
{
    auto limiter = preparedLimiter (48000.0, -1.0f);
    run (limiter, { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f });
    const auto r = run (limiter, std::vector<float> (4 * 48000, 0.25f));
    EXPECT_TRUE (std::isfinite (r.meterDb.back()));
    EXPECT_NEAR (r.out.back(), clipperCurve (0.25, limiter.getClipLevel()), 1e-3) << "recovered";
}
