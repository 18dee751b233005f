/*
 * Tests the 480-point log-frequency grid and the curve helpers built on it: grid frequencies,
 * Gaussian smoothing, finding the top frequency where a curve falls away, extrapolating above that
 * top, the fine-curve chain that combines the two, tilt lines, level alignment and normalisation.
 * Test curves come from curveOf, which samples a function of frequency at each grid point, so
 * every shape is written in Hz. meanOver averages a curve over a frequency band, and the tilt,
 * alignment and normalisation checks compare those means. lastPointAtOrBelow turns a frequency
 * into a grid index, so expectations follow the grid rather than fixed indices.
 */
#include "modules/match/LogFreqCurve.h"

#include "CurveTestUtils.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
using curvetest::curveOf;
using curvetest::meanOver;
using LogFreqGrid::frequencyHz;

// A clean step: 0 dB up to stepHz, minus fallDb above.
LogFreqCurve stepAt (double stepHz, float fallDb)
{
    // A point exactly at stepHz stays at 0 dB. fallDb is subtracted, so a positive fall gives a
    // negative level above the step.
    return curveOf ([=] (double f) { return f <= stepHz ? 0.0 : -fallDb; });
}

// Keeps the highest index whose frequency is at or below hz. Because frequencies rise along the
// grid, that is the point just under hz. The result is -1 when hz lies below the first point.
int lastPointAtOrBelow (double hz)
{
    // Stays -1 when no grid point qualifies.
    int last = -1;
    for (int i = 0; i < LogFreqGrid::points; ++i)
        if (frequencyHz (i) <= hz)
            last = i;
    return last;
}
} // namespace

TEST (LogFreqCurve, GridFrequencies)
{
    struct Row
    {
        int index;
        float hz, tolerance;
    };
    // Index 0 must be exactly 20 Hz and index 479 must be 20 kHz. That is log2(1000) ≈ 9.97
    // octaves over 479 steps, or about 48.06 points per octave, which the octave check below
    // relies on.
    for (const auto& r : { Row{ 0, 20.0f, 0.0f }, Row{ 479, 20000.0f, 0.01f }, Row{ 271, 996.0f, 0.5f },
                           Row{ 272, 1011.0f, 0.5f }, Row{ 450, 13164.0f, 0.5f } })
        EXPECT_NEAR (frequencyHz (r.index), r.hz, r.tolerance) << "point " << r.index;

    // About 48 points per octave.
    EXPECT_NEAR (std::log2 (frequencyHz (100 + 48) / frequencyHz (100)), 1.0, 0.002);
}

TEST (LogFreqCurve, GaussianSmoothing)
{
    // An empty curve comes back empty.
    EXPECT_TRUE (smoothCurveGaussian ({}, 2.0f).empty());

    LogFreqCurve impulse (LogFreqGrid::points, 0.0f);
    impulse[100] = 1.0f;
    // Exact equality: a sigma under 0.05, or NaN, returns the input untouched rather than a near
    // copy.
    EXPECT_EQ (smoothCurveGaussian (impulse, 0.04f), impulse) << "sigma below 0.05 changes nothing";
    EXPECT_EQ (smoothCurveGaussian (impulse, std::numeric_limits<float>::quiet_NaN()), impulse);

    // Sigma 2: a radius of 6, 13 taps.
    const auto smoothed = smoothCurveGaussian (impulse, 2.0f);
    // Points 93 and 107 must be exactly zero, so the kernel stops at 3 sigma. With sigma 2, taps k
    // = -6..6 reach points 94..106.
    for (int i = 90; i <= 110; ++i)
        EXPECT_EQ (smoothed[(size_t) i] > 0.0f, i >= 94 && i <= 106) << "point " << i;

    // Rebuilds the expected kernel: w = exp(-k²/(2σ²)) with σ² = 4. A normalised kernel leaves
    // 1/weightSum at the impulse.
    double weightSum = 0.0, leftOfCurve = 0.0;
    for (int k = -6; k <= 6; ++k)
    {
        // For example, k = 2 gives exp(-0.5), about 0.607.
        const double w = std::exp (-0.5 * k * k / 4.0);
        weightSum += w;
        // leftOfCurve sums the seven taps k ≤ 0. At point 0 these all read point 0 itself or the
        // repeated end value to its left.
        if (k <= 0)
            leftOfCurve += w;
    }
    EXPECT_NEAR (smoothed[100], 1.0 / weightSum, 1e-6);

    // Beyond the ends the end value repeats: the first point weighs it once per tap left of it.
    LogFreqCurve edge (LogFreqGrid::points, 0.0f);
    edge[0] = 10.0f;
    // At point 0 the taps k ≤ 0 each read 10 and the taps k > 0 read zeros, so the expected result
    // is 10 · leftOfCurve / weightSum.
    EXPECT_NEAR (smoothCurveGaussian (edge, 2.0f)[0], 10.0 * leftOfCurve / weightSum, 1e-5);

    // A huge sigma is bounded, not a hang.
    const auto flat = smoothCurveGaussian (LogFreqCurve (480, 3.0f), 1.0e9f);
    // Any normalised kernel over a constant 3 dB curve gives 3 dB, so the only thing tested here
    // is that the call finishes.
    EXPECT_NEAR (flat[240], 3.0f, 1e-4);
}

TEST (LogFreqCurve, TopFrequencyFinder)
{
    // findTopHz reports grid frequencies, so the expected top is the grid point just under 16 kHz,
    // 15878.93 Hz, and the comparison is exact.
    const double at16k = frequencyHz (lastPointAtOrBelow (16000.0));
    EXPECT_NEAR (at16k, 15878.93, 0.01);

    struct Row
    {
        const char* label;
        LogFreqCurve curve;
        double sampleRate;
        double expectedHz;
    };
    // A return of 0 means no top was found. The rows show a fall of at least 12 dB (inclusive)
    // that stays down counts, and a step below 13 kHz does not. At 32 kHz the 16 kHz step is
    // reported as a span too short.
    const Row rows[] = {
        { "30 dB step at 16 kHz, 48 kHz: the last high point", stepAt (16000.0, 30.0f), 48000.0, at16k },
        { "the same at 44.1 kHz", stepAt (16000.0, 30.0f), 44100.0, at16k },
        { "the same at 32 kHz: span too short", stepAt (16000.0, 30.0f), 32000.0, 0.0 },
        { "a fall of exactly 12 dB counts", stepAt (16000.0, 12.0f), 48000.0, at16k },
        { "a fall of 11.9 dB does not", stepAt (16000.0, 11.9f), 48000.0, 0.0 },
        { "a step below 13 kHz is outside the span", stepAt (12000.0, 30.0f), 48000.0, 0.0 },
        { "a notch that comes back up is no cliff",
          curveOf ([] (double f) { return f > 15000.0 && f < 16000.0 ? -30.0 : 0.0; }), 48000.0, 0.0 },
        { "a flat curve", LogFreqCurve (480, -20.0f), 48000.0, 0.0 },
        { "an empty curve", {}, 48000.0, 0.0 },
        { "a curve ending below 13 kHz", LogFreqCurve (440, 0.0f), 48000.0, 0.0 },
    };
    for (const auto& r : rows)
        EXPECT_EQ (findTopHz (r.curve, r.sampleRate), (float) r.expectedHz) << r.label;

    // A single outlier does not pass the median; a gradual 20 dB slide over 3 kHz is no cliff.
    auto spiky = LogFreqCurve (480, 0.0f);
    spiky[460] = -40.0f;
    EXPECT_EQ (findTopHz (spiky, 48000.0), 0.0f);
    // Above 14 kHz the slide falls 1/300 dB per Hz, reaching -10 dB at 17 kHz and -20 dB at 20
    // kHz, with no sudden step.
    const auto slide = curveOf ([] (double f) { return f < 14000.0 ? 0.0 : -20.0 * (f - 14000.0) / 6000.0; });
    EXPECT_EQ (findTopHz (slide, 48000.0), 0.0f);
}

TEST (LogFreqCurve, ExtrapolationAboveTheTop)
{
    // Builds a straight line in dB per octave through levelAt1k at 1 kHz.
    const auto line = [] (double slope, double levelAt1k)
    { return curveOf ([=] (double f) { return levelAt1k + slope * std::log2 (f / 1000.0); }); };

    // A -6 dB per octave curve with a cliff at 16 kHz gets its slope back above the top.
    auto cliffed = curveOf ([] (double f) { return -6.0 * std::log2 (f / 1000.0) - (f > 16000.0 ? 40.0 : 0.0); });
    // After extrapolation every point must lie within 0.15 dB of the unbroken -6 dB/oct line, so
    // the slope measured below the top is carried on above it.
    extrapolateAboveTop (cliffed, 16000.0f);
    const auto straight = line (-6.0, 0.0);
    for (size_t i = 0; i < cliffed.size(); ++i)
        EXPECT_NEAR (cliffed[i], straight[i], 0.15) << "point " << i;

    // Only the points above 0.9 T change.
    auto ramp = line (-3.0, 5.0);
    const auto before = ramp;
    // With T = 20 kHz the boundary is 18 kHz. Points at or below it stay bit-identical, and every
    // point above must differ, even on an already straight ramp.
    extrapolateAboveTop (ramp, 20000.0f);
    for (size_t i = 0; i < ramp.size(); ++i)
    {
        if (frequencyHz ((int) i) <= 18000.0f)
            EXPECT_EQ (ramp[i], before[i]) << "point " << i;
        else
            EXPECT_NE (ramp[i], before[i]) << "point " << i;
    }

    struct Row
    {
        const char* label;
        LogFreqCurve curve;
        float topHz;
        double expectedSlope;
    };
    // The extrapolated slope is clamped between -12 and -2 dB per octave. With T = 25 Hz there are
    // too few points to measure, and -4 dB/oct is used.
    const Row rows[] = {
        { "a rising curve is held at -2 dB/oct", line (3.0, 0.0), 16000.0f, -2.0 },
        { "a steep fall is held at -12 dB/oct", line (-20.0, 0.0), 16000.0f, -12.0 },
        { "fewer than 8 points to measure: -4 dB/oct", line (-8.0, 0.0), 25.0f, -4.0 },
    };
    for (const auto& r : rows)
    {
        auto c = r.curve;
        extrapolateAboveTop (c, r.topHz);
        // a is the first point above 0.9 T and b is five points higher, about 0.1 octave. The
        // slope is their dB difference over their octave distance.
        const int a = lastPointAtOrBelow (0.9 * r.topHz) + 1;
        const int b = a + 5;
        const double slope = (c[(size_t) b] - c[(size_t) a]) / std::log2 (frequencyHz (b) / frequencyHz (a));
        EXPECT_NEAR (slope, r.expectedSlope, 1e-3) << r.label;
    }

    // No point in the level range: unchanged.
    auto untouched = line (-3.0, 0.0);
    // At T = 1 MHz the boundary 0.9 T = 900 kHz lies above the whole grid.
    extrapolateAboveTop (untouched, 1.0e6f);
    EXPECT_EQ (untouched, line (-3.0, 0.0));
}

TEST (LogFreqCurve, FineCurveIsExtrapolatedThenSmoothed)
{
    // An empty curve gives an empty fine curve.
    EXPECT_TRUE (prepareFineCurve ({}, 48000.0).empty());

    const auto cliffed = stepAt (16000.0, 40.0f);
    auto expected = cliffed;
    extrapolateAboveTop (expected, findTopHz (cliffed, 48000.0));
    // Exact equality fixes the chain: findTopHz, then extrapolateAboveTop, then
    // smoothCurveGaussian with sigma 2, in that order.
    EXPECT_EQ (prepareFineCurve (cliffed, 48000.0), smoothCurveGaussian (expected, 2.0f));
    // The input sits at -40 dB above 16 kHz, yet the last point must stay above -10 dB.
    EXPECT_GT (prepareFineCurve (cliffed, 48000.0)[479], -10.0f) << "the cliff is gone from the fine curve";

    // Without a top the curve is only smoothed.
    EXPECT_EQ (prepareFineCurve (cliffed, 32000.0), smoothCurveGaussian (cliffed, 2.0f));
}

TEST (LogFreqCurve, TiltLineAndLevelAlignment)
{
    // A ±3 dB wave in log2 f around -10 dB, so the mean and the slope both matter.
    const auto bumpy = curveOf ([] (double f) { return 3.0 * std::sin (std::log2 (f)) - 10.0; });

    // The tilt line has the given dB/oct slope, and its mean over 40 Hz–16 kHz equals the curve's
    // mean there.
    const auto tilt = tiltLineCurve (bumpy, -4.0f, 40.0f, 16000.0f);
    ASSERT_EQ (tilt.size(), bumpy.size());
    for (int i : { 0, 100, 300, 479 })
        EXPECT_NEAR (tilt[(size_t) i] - tilt[271], -4.0 * std::log2 (frequencyHz (i) / frequencyHz (271)), 1e-4);
    EXPECT_NEAR (meanOver (tilt, 40.0, 16000.0), meanOver (bumpy, 40.0, 16000.0), 1e-4);
    // With low above high there are no points to average, and the line passes through 0 dB at 1
    // kHz. At 996 Hz that is about +0.02 dB.
    EXPECT_NEAR (tiltLineCurve (bumpy, -4.0f, 500.0f, 100.0f)[271], -4.0 * std::log2 (frequencyHz (271) / 1000.0), 1e-5)
        << "no point in range: the line through 1 kHz at 0 dB";

    const auto reference = curveOf ([] (double f) { return -20.0 + std::log2 (f); });
    // The second curve is shifted by one constant so that its mean over 100 Hz–10 kHz matches the
    // reference's mean.
    const auto aligned = alignCurveLevel (reference, bumpy, 100.0f, 10000.0f);
    EXPECT_NEAR (meanOver (aligned, 100.0, 10000.0), meanOver (reference, 100.0, 10000.0), 1e-4);
    EXPECT_NEAR (aligned[7] - aligned[400], bumpy[7] - bumpy[400], 1e-4) << "only moved, not reshaped";

    // With low above high the curve comes back unchanged.
    EXPECT_EQ (alignCurveLevel (reference, bumpy, 10000.0f, 100.0f), bumpy) << "no point in range: unchanged";
    EXPECT_EQ (alignCurveLevel (reference, LogFreqCurve (10, 1.0f), 100.0f, 10000.0f), LogFreqCurve (480, 0.0f))
        << "mismatched lengths give zeros of the reference's length";

    // A damaged point from a project file does not spread NaN over the whole curve.
    auto damaged = reference;
    damaged[300] = std::numeric_limits<float>::quiet_NaN();
    const auto fromDamaged = alignCurveLevel (damaged, bumpy, 100.0f, 10000.0f);
    EXPECT_TRUE (std::isfinite (fromDamaged[0]));
    // Against the undamaged result, the one NaN point moves the alignment by less than 0.05 dB.
    EXPECT_NEAR (fromDamaged[0], aligned[0], 0.05);
    EXPECT_TRUE (std::isfinite (tiltLineCurve (damaged, -4.0f, 40.0f, 16000.0f)[0]));
}

TEST (LogFreqCurve, NormalisingPutsTheFirstCurveAtZeroMean)
{
    // The mid curve sits at -12 dB at 1 kHz and falls 3 dB per octave. The side curve is the same
    // shape 15 dB lower, and the fine curve is flat.
    auto mid = curveOf ([] (double f) { return -12.0 - 3.0 * std::log2 (f / 1000.0); });
    auto side = mid;
    for (auto& v : side)
        v -= 15.0f;
    LogFreqCurve fine (480, -12.0f);

    const float before = mid[271];
    // One offset, the one that zeroes the mean of the first curve over 100 Hz–10 kHz, is applied
    // to all three curves.
    normaliseCurves (mid, &side, &fine);
    EXPECT_NEAR (meanOver (mid, 100.0, 10000.0), 0.0, 1e-5);
    // The applied offset is recovered from point 271.
    const float offset = before - mid[271];
    EXPECT_NEAR (side[271], before - 15.0f - offset, 1e-5) << "the side keeps its level relative to the mid";
    EXPECT_NEAR (fine[0], -12.0f - offset, 1e-5);

    LogFreqCurve empty;
    // The extra curves are optional, and an empty first curve stays empty.
    normaliseCurves (empty);
    EXPECT_TRUE (empty.empty());
}
