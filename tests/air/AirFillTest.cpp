/*
 * Tests the fill stage placed around the ring frequency: band placement from computeFillBands,
 * filter sections at several sample rates, the analysis period per rate, the mulberry32 generator,
 * gain limits, how the gains follow the input, band solo, width, and repeatable output after
 * reset. renderFill drives a prepared fill one sample at a time and records both outputs and the
 * largest gains. fillUp builds enabled settings with a chosen fill amount, and the tests compare
 * the rendered outputs or gains.
 */
#include "AirTestUtils.h"

#include "air/AirFill.h"

#include <gtest/gtest.h>

#include <vector>

using namespace airtest;

namespace
{
// highest starts from a default-constructed Gains and only grows through std::max.
struct Rendered
{
    std::vector<float> left, right;
    AirFill::Gains highest;
};

// Runs `input` through a prepared fill, one settings record per 512 samples, as the module
// does; keeps the largest gains seen.
Rendered renderFill (AirFill& fill, const AirSettings& settings, const juce::AudioBuffer<float>& input)
{
    Rendered r;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        // Settings are applied before samples 0, 512, 1024 and so on, so each record takes effect
        // on the sample it precedes.
        if (i % 512 == 0)
            fill.setSettings (settings);
        float out[2];
        fill.process (input.getSample (0, i), input.getSample (1, i), out);
        r.left.push_back (out[0]);
        r.right.push_back (out[1]);
        // Gains are read after every sample, so highest sees each value, not one per block.
        const auto& g = fill.getGains();
        r.highest.lower = std::max (r.highest.lower, g.lower);
        r.highest.upper = std::max (r.highest.upper, g.upper);
        r.highest.top = std::max (r.highest.top, g.top);
    }
    return r;
}

AirSettings fillUp (double amount = 0.6)
{
    AirSettings s;
    s.enabled = true;
    s.fill = amount;
    return s;
}

// Normalised cross-product without mean removal, taken from index from onward; it divides by zero
// if either signal has no energy.
double correlation (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = from; i < a.size(); ++i)
    {
        ab += (double) a[i] * b[i];
        aa += (double) a[i] * a[i];
        bb += (double) b[i] * b[i];
    }
    return ab / std::sqrt (aa * bb);
}
} // namespace

TEST (AirFill, BandsAroundTheRing)
{
    struct Case
    {
        const char* label;
        double ringHz, fillQ, safeGap;
        double bandwidth, lowerHz, lowerQ, upperHz, upperQ, topHz;
    };
    // In the defaults, bandwidth = 10000 / 5 = 2000 and each band sits safeGap + 0.45 bandwidth =
    // 350 + 900 = 1250 Hz from the ring, giving 8750 and 11250; each Q is centre / bandwidth,
    // 4.375 and 5.625. Bandwidth never drops below 260 Hz, lower Q stays between 0.7 and 24, and
    // in every case topHz is the larger of 11500 and ring + safeGap.
    const Case cases[] = {
        { "defaults", 10000.0, 5.0, 350.0, 2000.0, 8750.0, 4.375, 11250.0, 5.625, 11500.0 },
        { "fill Q below 1 counts as 1; lower Q raised to 0.7", 10000.0, 0.5, 350.0, 10000.0, 5150.0, 0.7, 14850.0,
          1.485, 11500.0 },
        { "low ring: bandwidth 260 Hz, lower band at 1200 Hz", 1000.0, 18.0, 350.0, 260.0, 1200.0, 1200.0 / 260.0,
          1467.0, 1467.0 / 260.0, 11500.0 },
        { "narrow: both Qs limited to 24", 12000.0, 100.0, 350.0, 260.0, 11533.0, 24.0, 12467.0, 24.0, 12350.0 },
        { "high ring: upper band at 18500 Hz", 18000.0, 5.0, 1200.0, 3600.0, 15180.0, 15180.0 / 3600.0, 18500.0,
          18500.0 / 3600.0, 19200.0 },
    };
    for (const auto& c : cases)
    {
        const auto b = computeFillBands (c.ringHz, c.fillQ, c.safeGap);
        EXPECT_DOUBLE_EQ (b.bandwidth, c.bandwidth) << c.label;
        EXPECT_DOUBLE_EQ (b.lowerHz, c.lowerHz) << c.label;
        EXPECT_DOUBLE_EQ (b.lowerQ, c.lowerQ) << c.label;
        EXPECT_DOUBLE_EQ (b.upperHz, c.upperHz) << c.label;
        EXPECT_DOUBLE_EQ (b.upperQ, c.upperQ) << c.label;
        EXPECT_DOUBLE_EQ (b.topCornerHz, c.topHz) << c.label;
    }
}

// The designed sections sit where the bands say, in Hz, at any rate: a new rate designs afresh
// even though the settings (and so the key) did not change.
TEST (AirFill, SectionsSitAtTheBandsInHzAfterANewRate)
{
    AirFill fill;
    for (const double fs : { 48000.0, 96000.0, 44100.0 })
    {
        fill.prepare (fs);
        fill.setSettings (fillUp());
        const auto lower = fill.getSection (AirFill::lowerBandPass);
        const auto upper = fill.getSection (AirFill::upperBandPass);
        // A band-pass section has unity gain at its centre, at every rate.
        EXPECT_NEAR (responseDb (lower, 8750.0, fs), 0.0, 1.0e-9) << fs;
        EXPECT_NEAR (responseDb (upper, 11250.0, fs), 0.0, 1.0e-9) << fs;
        // A band-pass is 3 dB down where the bandwidth 2000 Hz spans (prewarped edges aside).
        EXPECT_LT (responseDb (lower, 8750.0 - 1500.0, fs), -3.0) << fs;
        EXPECT_LT (responseDb (upper, 11250.0 + 1500.0, fs), -3.0) << fs;
        // Q 0.7 corners: 20 log10(0.7) at the corner.
        const double corner = 20.0 * std::log10 (0.7);
        EXPECT_NEAR (responseDb (fill.getSection (AirFill::topHighPass), 11500.0, fs), corner, 1.0e-9) << fs;
        EXPECT_NEAR (responseDb (fill.getSection (AirFill::topLowPass), 18000.0, fs), corner, 1.0e-9) << fs;
    }
}

TEST (AirFill, AnalysisPeriodPerRate)
{
    // The cases fit 512 samples at 48 kHz scaled with the rate (44100 gives 470.4, then 470), with
    // 128 as the lowest period.
    const std::pair<double, int> cases[] = { { 48000.0, 512 }, { 44100.0, 470 }, { 96000.0, 1024 }, { 8000.0, 128 } };
    for (const auto& [fs, period] : cases)
        EXPECT_EQ (AirFill::periodFor (fs), period) << fs;
}

// The published generator, checked against an independent run of its definition.
TEST (AirFill, Mulberry32)
{
    const std::pair<std::uint32_t, std::vector<double>> cases[] = {
        { AirFill::commonSeed, { 0.515507175354287, 0.3269679215736687, 0.23086118162609637 } },
        { AirFill::leftSeed, { 0.9050918330904096, 0.7465324772056192, 0.16396602126769722 } },
        { AirFill::rightSeed, { 0.17048916243948042, 0.07291255751624703, 0.1904370547272265 } },
    };
    for (const auto& [seed, values] : cases)
    {
        // Each call advances state in place and returns the next value.
        auto state = seed;
        for (const double expected : values)
            EXPECT_DOUBLE_EQ (mulberry32 (state), expected) << seed;
    }
}

// Loud noise with fill, boost, gloss and transient at their maximum: the gains reach their
// limits and never pass them.
TEST (AirFill, GainsStayWithinTheirLimits)
{
    AirFill fill;
    fill.prepare (48000.0);
    auto s = fillUp (1.0);
    s.boost = 10.0;
    s.gloss = 1.0;
    s.transient = 1.0;
    const auto r = renderFill (fill, s, noise (96000, 1.0f, 21));
    // Each limit is reached to within a small margin and never passed: 0.055 for the bands and
    // 0.026 for top.
    EXPECT_LE (r.highest.lower, 0.055);
    EXPECT_LE (r.highest.upper, 0.055);
    EXPECT_LE (r.highest.top, 0.026);
    EXPECT_GT (r.highest.lower, 0.054);
    EXPECT_GT (r.highest.upper, 0.054);
    EXPECT_GT (r.highest.top, 0.0255);
}

// The analysis runs whatever the fill amount; at 0 the gains stay 0 and the fill is silent, and
// after the music stops the gains glide back to 0.
TEST (AirFill, FollowsTheMusic)
{
    AirFill fill;
    fill.prepare (48000.0);
    const auto zero = renderFill (fill, fillUp (0.0), noise (4096, 0.5f, 22));
    // levelDb moving off -120 shows that the analysis ran even at fill 0.
    EXPECT_NE (fill.getTrackerState().levelDb, -120.0) << "analysed at fill 0";
    EXPECT_EQ (zero.highest.lower + zero.highest.upper + zero.highest.top, 0.0);
    for (const float v : zero.left)
        ASSERT_EQ (v, 0.0f);

    // Reset between runs so that the second starts from the prepared state.
    fill.reset();
    renderFill (fill, fillUp(), noise (24000, 0.5f, 23));
    EXPECT_GT (fill.getGains().lower, 0.01);
    // One second of silence at 48 kHz, long enough for the gains to glide back to 0.
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto after = renderFill (fill, fillUp(), silence);
    const auto& g = fill.getGains();
    EXPECT_LT (g.lower + g.upper + g.top, 1.0e-6);
    EXPECT_LT (std::abs (after.left.back()), 1.0e-5f);
}

// With band solo the fill is exactly 0 and only the common generator moves.
TEST (AirFill, BandSoloSilencesTheFillAndStopsTheChannelGenerators)
{
    AirFill fill;
    fill.prepare (48000.0);
    renderFill (fill, fillUp(), noise (8192, 0.5f, 24));
    // Generator states are captured so the test can tell which ones advanced during the solo.
    const auto before = fill.getGenerators();

    auto solo = fillUp();
    solo.bandSolo = true;
    const auto r = renderFill (fill, solo, noise (4000, 0.5f, 25));
    for (size_t i = 0; i < r.left.size(); ++i)
        ASSERT_TRUE (r.left[i] == 0.0f && r.right[i] == 0.0f) << i;

    const auto after = fill.getGenerators();
    EXPECT_EQ (after.left, before.left);
    EXPECT_EQ (after.right, before.right);
    auto common = before.common;
    // The common generator advances once per sample, so 4000 samples mean 4000 calls.
    for (int i = 0; i < 4000; ++i)
        mulberry32 (common);
    EXPECT_EQ (after.common, common);
}

TEST (AirFill, WidthFromIdenticalToUncorrelated)
{
    for (const double width : { 0.0, 1.0 })
    {
        AirFill fill;
        fill.prepare (48000.0);
        auto s = fillUp();
        s.width = width;
        const auto r = renderFill (fill, s, noise (96000, 0.5f, 26));
        // Non-zero output first, so that equality cannot hold trivially and the correlation never
        // divides by zero.
        ASSERT_GT (std::abs (r.left.back()) + std::abs (r.left[50000]), 0.0f);
        if (width == 0.0)
            EXPECT_TRUE (r.left == r.right);
        else
            EXPECT_LT (std::abs (correlation (r.left, r.right, 8192)), 0.03);
    }
}

TEST (AirFill, SameOutputAfterReset)
{
    AirFill fill;
    fill.prepare (44100.0);
    const auto input = noise (20000, 0.5f, 27);
    const auto first = renderFill (fill, fillUp(), input);
    // A different amount and input in between, so reset has to clear everything they changed.
    renderFill (fill, fillUp (0.9), noise (5000, 0.8f, 28));
    fill.reset();
    const auto second = renderFill (fill, fillUp(), input);
    EXPECT_TRUE (first.left == second.left && first.right == second.right);
    EXPECT_GT (std::abs (first.left.back()), 0.0f);
}
