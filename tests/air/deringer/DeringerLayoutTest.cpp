/*
 * Checks that DeringerLayout.h turns raw settings and a rate, frame size and overlap into clamped
 * settings, frame timings, bin spans and band tables. The first test feeds out-of-range, tiny and
 * NaN values through mapDeringerSettings. The other tests call makeDeringerLayout and compare its
 * sizes, kernels and bin spans against hand-made tables. They also check how ringRange and
 * topFillBandOf map frequencies to bins, and that no span leaves the half spectrum at unusual
 * rates.
 */
#include "air/deringer/DeringerLayout.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
::testing::AssertionResult spanIs (BinSpan s, std::int32_t first, std::int32_t last)
{
    // Both ends must match. On failure the message prints the actual span beside the expected one,
    // so a table row that is off by one bin shows which end moved.
    if (s.first == first && s.last == last)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "[" << s.first << ", " << s.last << "], expected [" << first << ", " << last
                                         << "]";
}
} // namespace

TEST (DeringerSettings, SubstitutionsAndLimits)
{
    // A quiet NaN is used because every comparison with it is false, so a plain range clamp would
    // not catch it.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    AirDeringerSettings r;
    r.on = true;
    r.threshold = 0.0;
    r.low = 0.0;
    r.high = 0.0;
    r.maxCut = -60.0;
    r.amount = 2.0;
    r.makeup = 3.0;
    r.contour = -1.0;
    r.glue = 7.0;
    r.delta = true;
    // Zeros and out-of-range values get substituted or clamped. Threshold, low and high at 0
    // become 4, 5000 and 20000. A maxCut of -60 is taken as a magnitude and capped at 48. Amount 2
    // caps at 1.5, makeup 3 shows up as topFill 2, contour -1 rises to 0 and glue 7 drops to 1.
    auto s = mapDeringerSettings (r);
    EXPECT_TRUE (s.enabled);
    EXPECT_TRUE (s.delta);
    EXPECT_EQ (s.threshold, 4.0);
    EXPECT_EQ (s.low, 5000.0);
    EXPECT_EQ (s.high, 20000.0);
    EXPECT_EQ (s.maxCut, 48.0);
    EXPECT_EQ (s.amount, 1.5);
    EXPECT_EQ (s.topFill, 2.0);
    EXPECT_EQ (s.contour, 0.0);
    EXPECT_EQ (s.glue, 1.0);

    // Small values are raised to their floors; the maximum cut is read as a magnitude.
    r.threshold = 0.2;
    r.low = 100.0;
    r.high = 1000.0;
    r.maxCut = -6.0;
    s = mapDeringerSettings (r);
    EXPECT_EQ (s.threshold, 0.5);
    EXPECT_EQ (s.low, 500.0);
    EXPECT_EQ (s.high, 2000.0);
    EXPECT_EQ (s.maxCut, 6.0);

    // Values that are not numbers fall back to the values before the first block.
    r.threshold = r.low = r.high = r.maxCut = r.amount = r.stationarity = r.airWidth = r.neutral = nan;
    s = mapDeringerSettings (r);
    const DeringerSettings before;
    EXPECT_EQ (s.threshold, before.threshold);
    EXPECT_EQ (s.low, before.low);
    EXPECT_EQ (s.high, before.high);
    EXPECT_EQ (s.maxCut, before.maxCut);
    EXPECT_EQ (s.amount, before.amount);
    EXPECT_EQ (s.stationarity, before.stationarity);
    // airWidth and neutral are compared with fixed numbers, not with a default-built
    // DeringerSettings.
    EXPECT_EQ (s.airWidth, 1.0);
    EXPECT_EQ (s.neutral, 0.0);
}

TEST (DeringerLayout, SizesAndPeriodsForEachFrameSizeAndOverlap)
{
    struct Case
    {
        std::int32_t n, v;
        double binWidth;
        std::int32_t hop, guard, cliff, hold, lag, display;
        std::vector<float> kernel;
    };
    // The table shows V-proportional periods. At V 4 the cliff is 12, the hold 2, the lag 1 and
    // the display 6; at V 8 each doubles. The hop is N / V, for example 2048 / 4 = 512. The guard
    // and kernel length grow with N: 24 and 3 at 2048, 48 and 6 at 4096.
    const Case cases[] = {
        { 2048, 4, 23.4375, 512, 24, 12, 2, 1, 6, { 0.78f, 0.5f, 0.25f } },
        { 2048, 8, 23.4375, 256, 24, 24, 4, 2, 12, { 0.78f, 0.5f, 0.25f } },
        { 4096, 4, 11.71875, 1024, 48, 12, 2, 1, 6, { 0.78f, 0.64f, 0.5f, 0.375f, 0.25f, 0.125f } },
        { 4096, 8, 11.71875, 512, 48, 24, 4, 2, 12, { 0.78f, 0.64f, 0.5f, 0.375f, 0.25f, 0.125f } },
    };
    for (const auto& c : cases)
    {
        const auto d = makeDeringerLayout (48000.0, c.n, c.v);
        const auto label = ::testing::Message() << "N " << c.n << ", V " << c.v;
        // Exact equality works here because 48000 / 2048 = 23.4375 is exactly representable.
        EXPECT_EQ (d.binWidth, c.binWidth) << label;
        EXPECT_EQ (d.half, c.n / 2) << label;
        EXPECT_EQ (d.hop, c.hop) << label;
        EXPECT_EQ (d.guard, c.guard) << label;
        EXPECT_EQ (d.cliffPeriod, c.cliff) << label;
        EXPECT_EQ (d.holdFrames, c.hold) << label;
        EXPECT_EQ (d.phaseLag, c.lag) << label;
        EXPECT_EQ (d.displayPeriod, c.display) << label;
        // At V 4 this is 1 / 1.5, so about 0.667.
        EXPECT_DOUBLE_EQ (d.outputScale, 1.0 / (0.375 * c.v)) << label;
        EXPECT_DOUBLE_EQ (d.noiseScale * d.noiseScale, (double) c.v) << label;
        EXPECT_DOUBLE_EQ (d.framePeriod, c.hop / 48000.0) << label;
        // ASSERT, not EXPECT: a size mismatch ends the test before the loop below indexes past the
        // kernel.
        ASSERT_EQ (d.kernelSize, (std::int32_t) c.kernel.size()) << label;
        for (size_t i = 0; i < c.kernel.size(); ++i)
            EXPECT_FLOAT_EQ (d.kernel[i], c.kernel[i]) << label << ", entry " << i;
    }
}

// The derived bin indices at three rates (N 2048).
TEST (DeringerLayout, BinTablePerRate)
{
    struct Case
    {
        double fs;
        BinSpan reference, neutralFirst, neutralLast;
        std::int32_t neutralGainStart;
        BinSpan resynth, contourFit, top, metalCut, metalFirst, metalLast, glue, ring;
        std::int32_t topFillBands;
    };
    // Bins scale inversely with rate, so most spans at 96 kHz are about half their 48 kHz values,
    // while the top-fill band count grows from 14 to 15 to 18.
    const Case cases[] = {
        { 44100.0,
          { 23, 93 },
          { 83, 103 },
          { 662, 833 },
          74,
          { 232, 650 },
          { 186, 464 },
          { 465, 975 },
          { 93, 557 },
          { 66, 82 },
          { 530, 666 },
          { 70, 743 },
          { 232, 929 },
          14 },
        { 48000.0,
          { 21, 85 },
          { 76, 95 },
          { 608, 765 },
          68,
          { 213, 597 },
          { 171, 427 },
          { 428, 896 },
          { 85, 512 },
          { 61, 76 },
          { 487, 612 },
          { 64, 683 },
          { 213, 853 },
          15 },
        { 96000.0,
          { 11, 43 },
          { 38, 47 },
          { 304, 382 },
          34,
          { 107, 299 },
          { 85, 213 },
          { 214, 448 },
          { 43, 256 },
          { 30, 37 },
          { 243, 306 },
          { 32, 341 },
          { 107, 427 },
          18 },
    };
    for (const auto& c : cases)
    {
        // N 2048 and V 4 are fixed here; only the rate changes.
        const auto d = makeDeringerLayout (c.fs, 2048, 4);
        const auto label = ::testing::Message() << c.fs << " Hz";
        EXPECT_TRUE (spanIs (d.neutralReference, c.reference.first, c.reference.last)) << label;
        EXPECT_TRUE (spanIs (d.neutralBands.front(), c.neutralFirst.first, c.neutralFirst.last)) << label;
        EXPECT_TRUE (spanIs (d.neutralBands.back(), c.neutralLast.first, c.neutralLast.last)) << label;
        EXPECT_EQ (d.neutralGainStart, c.neutralGainStart) << label;
        EXPECT_TRUE (spanIs (d.resynth, c.resynth.first, c.resynth.last)) << label;
        EXPECT_TRUE (spanIs (d.contourFit, c.contourFit.first, c.contourFit.last)) << label;
        EXPECT_TRUE (spanIs (d.top, c.top.first, c.top.last)) << label;
        EXPECT_TRUE (spanIs (d.metalCut, c.metalCut.first, c.metalCut.last)) << label;
        EXPECT_TRUE (spanIs (d.metalBands.front(), c.metalFirst.first, c.metalFirst.last)) << label;
        EXPECT_TRUE (spanIs (d.metalBands.back(), c.metalLast.first, c.metalLast.last)) << label;
        EXPECT_TRUE (spanIs (d.glue, c.glue.first, c.glue.last)) << label;
        // The ring range is built from the same 5 kHz and 20 kHz that mapDeringerSettings
        // substitutes for zeros.
        EXPECT_TRUE (spanIs (d.ringRange (5000.0, 20000.0), c.ring.first, c.ring.last)) << label;
        EXPECT_EQ (d.topFillBands, c.topFillBands) << label;

        // The anti-metal's exact third octaves meet without gaps or overlaps.
        for (size_t i = 1; i < d.metalBands.size(); ++i)
            EXPECT_EQ (d.metalBands[i].first, d.metalBands[i - 1].last + 1) << label << ", band " << i;
    }
    // 192 kHz has no layout row. Only its band count is checked, continuing the rise seen at lower
    // rates.
    EXPECT_EQ (topFillBandCountFor (192000.0), 21);
}

TEST (DeringerLayout, RingRangeTakesLowAndHighInEitherOrder)
{
    const auto d = makeDeringerLayout (48000.0, 2048, 4);
    const auto forward = d.ringRange (6000.0, 15000.0);
    const auto swapped = d.ringRange (15000.0, 6000.0);
    EXPECT_TRUE (spanIs (swapped, forward.first, forward.last));
    // 6000 / 23.4375 = 256 and 15000 / 23.4375 = 640 exactly. 500 Hz would be bin 21 and 24 kHz
    // bin 1024, so both are clamped by the guard, to 25 and 998.
    EXPECT_TRUE (spanIs (forward, 256, 640));
    // Limited by the guard at both ends.
    EXPECT_TRUE (spanIs (d.ringRange (500.0, 24000.0), 25, 998));
}

TEST (DeringerLayout, TopFillBandOfABin)
{
    const auto d = makeDeringerLayout (48000.0, 2048, 4);
    // 1000 x 2^(-1/6) Hz = 890.9 Hz: bin 38 (890.6 Hz) has no band, bin 39 (914 Hz) is band 0.
    EXPECT_EQ (d.topFillBandOf (38), -1);
    // Bin 39 is the first bin inside band 0.
    EXPECT_EQ (d.topFillBandOf (39), 0);
    EXPECT_EQ (d.topFillBandOf (384), 10); // 9000 Hz: 3 log2 9 = 9.51
    // Bin 1023, the last bin below half, falls in band 14, the last of the 15 bands at 48 kHz.
    EXPECT_EQ (d.topFillBandOf (1023), 14);
}

// Far from the usual rates every span stays within the half spectrum (or is empty).
TEST (DeringerLayout, SpansStayInsideTheSpectrumAtAnyRate)
{
    // The rates run from far below to far above the tabled ones, where the derived spans could
    // otherwise leave the spectrum.
    for (double fs : { 1000.0, 8000.0, 22050.0, 192000.0, 384000.0 })
        for (std::int32_t n : { 2048, 4096 })
        {
            const auto d = makeDeringerLayout (fs, n, 4);
            const auto label = ::testing::Message() << fs << " Hz, N " << n;
            // An empty span passes. Any other span must keep off bin 0 and bin half.
            const auto inside = [&d] (BinSpan s) { return s.isEmpty() || (s.first >= 1 && s.last <= d.half - 1); };
            for (const BinSpan s : { d.neutralReference, d.resynth, d.contourFit, d.top, d.metalCut, d.glue })
                EXPECT_TRUE (inside (s)) << label;
            for (const auto& s : d.neutralBands)
                EXPECT_TRUE (inside (s)) << label;
            // Even at 1 kHz there must be at least one top-fill band.
            EXPECT_GE (d.topFillBands, 1) << label;
        }
}
