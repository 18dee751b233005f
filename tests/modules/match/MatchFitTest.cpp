/*
 * Tests the fit that turns the difference between a learned curve and a target curve into MatchEq
 * band gains. The fit helper builds the target as learnedCurve plus a difference and fits over 40
 * Hz–16 kHz with a 6 dB limit. It optionally takes a top frequency, fine 29-band mode and a
 * smoothing width. Results are compared with zeros, with each other, or with the predicted
 * response from matchEqResponseDb. Lower down, solveBandNormalEquations is checked against a
 * two-band system solved by hand, and makeMatchFitBasis against known band shapes.
 */
#include "modules/match/MatchFit.h"

#include "CurveTestUtils.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace
{
using curvetest::curveOf;
using LogFreqGrid::frequencyHz;

// A learned curve shaped like music, so nothing depends on it being flat.
const LogFreqCurve learnedCurve = curveOf ([] (double f) { return -15.0 - 4.0 * std::log2 (f / 1000.0); });

// Adds the two curves point by point over the length of base.
LogFreqCurve plus (const LogFreqCurve& base, const LogFreqCurve& difference)
{
    auto out = base;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] += difference[i];
    return out;
}

// The arguments after the curves are: low and high fit edges, maxDb limit, topHz, fine mode and
// smoothing width.
MatchBandGainsDb fit (const LogFreqCurve& difference, float topHz = 0.0f, bool fine = false, float smooth = 0.5f,
                      float maxDb = 6.0f)
{
    return fitMatchBandGains (learnedCurve, plus (learnedCurve, difference), 40.0f, 16000.0f, maxDb, topHz, fine,
                              smooth);
}
} // namespace

TEST (MatchFit, NothingToCorrectGivesZeros)
{
    const MatchBandGainsDb zeros{};
    const auto bump = curveOf ([] (double f) { return f > 500.0 && f < 2000.0 ? 3.0 : 0.0; });
    const auto target = plus (learnedCurve, bump);

    struct Row
    {
        const char* label;
        MatchBandGainsDb gains;
    };
    // Each row must give all zeros: equal curves, nothing learned, lengths 480 against 479, low
    // above or equal to high, and an empty difference passed to solveMatchBandGains.
    const Row rows[] = {
        { "equal curves", fitMatchBandGains (learnedCurve, learnedCurve, 40.0f, 16000.0f, 6.0f, 0.0f, true, 0.5f) },
        { "nothing learned", fitMatchBandGains ({}, target, 40.0f, 16000.0f, 6.0f, 0.0f, false, 0.5f) },
        { "lengths differ",
          fitMatchBandGains (learnedCurve, LogFreqCurve (479, 0.0f), 40.0f, 16000.0f, 6.0f, 0, false, 0.5f) },
        { "low above high", fitMatchBandGains (learnedCurve, target, 16000.0f, 40.0f, 6.0f, 0.0f, false, 0.5f) },
        { "low equals high", fitMatchBandGains (learnedCurve, target, 1000.0f, 1000.0f, 6.0f, 0.0f, false, 0.5f) },
        { "empty difference", solveMatchBandGains ({}, 6.0f, true) },
    };
    for (const auto& r : rows)
        EXPECT_EQ (r.gains, zeros) << r.label;
}

TEST (MatchFit, ThreeDecibelsEverywhere)
{
    const auto gains = fit (LogFreqCurve (480, 3.0f));

    // Overlapping octave bells add up, so the middle bands need less than 3 dB each; the lowest
    // band sits where the weight fades and gets the least, the top band alone carries the top
    // octave and gets the most.
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_GT (gains[(size_t) k], 0.0f) << "band " << k;
        EXPECT_LT (gains[(size_t) k], 4.0f) << "band " << k;
        EXPECT_GE (gains[(size_t) k], gains[0]) << "band " << k;
        EXPECT_LE (gains[(size_t) k], gains[9]) << "band " << k;
    }
    // Bands 10 and above stay exactly 0 in octave mode.
    for (int k = 10; k < MatchEq::maxBands; ++k)
        EXPECT_EQ (gains[(size_t) k], 0.0f) << "octave mode uses ten bands";
    EXPECT_LT (gains[5], 3.0f);
}

TEST (MatchFit, FittedResponseFollowsASmoothDifference)
{
    for (const bool fine : { false, true })
    {
        // A smooth ±2 dB wave that repeats about every 7 octaves (2π/0.9 ≈ 6.98). Bands of either
        // width should follow it closely.
        const auto tilt = curveOf ([] (double f) { return 2.0 * std::sin (std::log2 (f / 100.0) * 0.9); });
        const auto gains = fit (tilt, 0.0f, fine, 0.25f);
        double worst = 0.0;
        for (int i = 0; i < LogFreqGrid::points; ++i)
        {
            const double f = frequencyHz (i);
            // Only 100 Hz–8 kHz is scored. The 29-band fit must stay within 0.35 dB, against 0.6
            // dB for ten bands.
            if (f >= 100.0 && f <= 8000.0)
                worst = std::max (worst,
                                  (double) std::abs (matchEqResponseDb (gains, f, 48000.0, fine) - tilt[(size_t) i]));
        }
        EXPECT_LT (worst, fine ? 0.35 : 0.6) << (fine ? "29 bands" : "10 bands");
    }
}

TEST (MatchFit, DifferenceIsClampedBeforeTheFit)
{
    const auto twenty = fit (LogFreqCurve (480, 20.0f));
    EXPECT_EQ (twenty, fit (LogFreqCurve (480, 6.5f))) << "+20 dB with a 6 dB limit fits like +6.5 dB";
    const auto six = fit (LogFreqCurve (480, 6.0f));
    for (size_t k = 0; k < 10; ++k)
        EXPECT_NEAR (twenty[k], six[k], 1e-3) << "and like +6 dB";

    // Refined gains never leave +-(limit + 3), however wild the difference.
    const auto wild = curveOf ([] (double f) { return std::fmod (f, 300.0) < 150.0 ? 20.0 : -20.0; });
    for (const bool fine : { false, true })
        for (const float g : fit (wild, 0.0f, fine, 0.25f))
            EXPECT_LE (std::abs (g), 9.0f);
}

TEST (MatchFit, NothingIsCorrectedAtAndAboveTheTop)
{
    const auto low = curveOf ([] (double f) { return f > 2000.0 && f < 8000.0 ? 4.0 : 0.0; });
    // A bump at 2–8 kHz lies well below the fade that starts 15000/2^(1/3) ≈ 11.9 kHz under a 15
    // kHz top, so the top changes nothing.
    EXPECT_EQ (fit (low, 15000.0f), fit (low)) << "full weight below 11.9 kHz";

    const auto high = curveOf ([] (double f) { return f >= 15000.0 ? 6.0 : 0.0; });
    EXPECT_GT (fit (high)[9], 1.0f) << "without a top the 16 kHz band corrects it";
    // The whole difference lies at or above the top, so every gain is zero.
    EXPECT_EQ (fit (high, 15000.0f), MatchBandGainsDb{}) << "zero weight from the top up";

    const auto justBelow = curveOf ([] (double f) { return f > 12500.0 && f < 14500.0 ? 6.0 : 0.0; });
    // The 12.5–14.5 kHz bump lies inside the fade zone between 11.9 and 15 kHz, so it is corrected
    // less than with no top.
    const auto faded = fit (justBelow, 15000.0f)[9];
    EXPECT_GT (faded, 0.0f);
    EXPECT_LT (faded, fit (justBelow)[9]) << "partly weighted in the third of an octave below the top";
}

TEST (MatchFit, FineModeSmoothsTheDifference)
{
    // A ±3 dB ripple repeating about once per octave (2π/6 ≈ 1.05).
    const auto ripple = curveOf ([] (double f) { return 3.0 * std::sin (std::log2 (f) * 6.0); });
    EXPECT_EQ (fit (ripple, 0.0f, true, 0.02f), fit (ripple, 0.0f, true, 0.1f)) << "0.1 octave is the narrowest";
    EXPECT_NE (fit (ripple, 0.0f, true, 0.1f), fit (ripple, 0.0f, true, 0.25f));
    // Without fine mode the smoothing width has no effect, even between 0.02 and 1.0.
    EXPECT_EQ (fit (ripple, 0.0f, false, 0.02f), fit (ripple, 0.0f, false, 1.0f)) << "no smoothing without fine";

    const auto fineGains = fit (ripple, 0.0f, true, 0.5f);
    // Band 20 is used only in fine mode.
    EXPECT_NE (fineGains[20], 0.0f) << "fine fits 29 bands";
}

TEST (MatchFit, NonFinitePointsCountAsNoDifference)
{
    const auto bump = curveOf ([] (double f) { return f > 500.0 && f < 2000.0 ? 3.0 : 0.0; });
    auto target = plus (learnedCurve, bump);
    auto damaged = learnedCurve;
    // A NaN in the learned curve and an infinity in the target, at different points.
    damaged[50] = std::numeric_limits<float>::quiet_NaN();
    target[60] = std::numeric_limits<float>::infinity();

    auto expectedTarget = plus (learnedCurve, bump);
    // Setting the target equal to the learned curve at point 60 gives a difference of 0 there.
    // Point 50, near 41 Hz, has no bump, so its expected difference is also 0.
    expectedTarget[60] = learnedCurve[60];
    const auto gains = fitMatchBandGains (damaged, target, 40.0f, 16000.0f, 6.0f, 0.0f, false, 0.5f);
    EXPECT_EQ (gains, fitMatchBandGains (learnedCurve, expectedTarget, 40.0f, 16000.0f, 6.0f, 0.0f, false, 0.5f));
    for (const float g : gains)
        EXPECT_TRUE (std::isfinite (g));
}

TEST (MatchFit, NormalEquationsOfASmallSystem)
{
    // B = [[1, 0], [0, 1], [1, 1]], y = [1, 2, 3], ridge 0.02 x 3:
    // [[2.06, 1], [1, 2.06]] g = [4, 5].
    MatchFitBasis basis;
    // The basis is laid out row by point: each point holds one value per band.
    basis.points = 3;
    basis.bands = 2;
    basis.values = { 1, 0, 0, 1, 1, 1 };
    // Ridge 0.02 × 3 points gives the diagonal 2.06. Bᵀy = [1+3, 2+3] = [4, 5], solved by Cramer's
    // rule.
    const auto g = solveBandNormalEquations (basis, { 1, 1, 1 }, 2, { 1, 2, 3 });
    const double det = 2.06 * 2.06 - 1.0;
    EXPECT_NEAR (g[0], (4.0 * 2.06 - 5.0) / det, 1e-6);
    EXPECT_NEAR (g[1], (5.0 * 2.06 - 4.0) / det, 1e-6);
    for (size_t k = 2; k < g.size(); ++k)
        EXPECT_EQ (g[k], 0.0f);

    // Weights scale a point's equations.
    const auto weighted = solveBandNormalEquations (basis, { 1, 1, 0 }, 2, { 1, 2, 3 });
    EXPECT_NEAR (weighted[0], 1.0 / 1.06, 1e-6);
    EXPECT_NEAR (weighted[1], 2.0 / 1.06, 1e-6);

    // No points: no ridge, every pivot below 1e-12, every column skipped.
    MatchFitBasis empty;
    empty.bands = 2;
    // Two bands, no points, empty weights and values.
    EXPECT_EQ (solveBandNormalEquations (empty, {}, 2, {}), MatchBandGainsDb{});
}

TEST (MatchFit, BasisIsTheBandsPerDecibelAt48k)
{
    // 480 points by 29 bands. basis.at(point, band) is the band's dB response at that point for +1
    // dB of gain.
    const auto basis = makeMatchFitBasis (480, true);
    EXPECT_EQ (basis.bands, 29);
    ASSERT_EQ (basis.values.size(), 480u * 29u);
    // Band 15 (800 Hz) at +1 dB: 1 dB at its centre, nearly nothing three octaves away.
    int at800 = 0;
    // Finds the grid point nearest 800 Hz.
    for (int i = 0; i < 480; ++i)
        if (std::abs (frequencyHz (i) - 800.0f) < std::abs (frequencyHz (at800) - 800.0f))
            at800 = i;
    EXPECT_NEAR (basis.at (at800, 15), 1.0, 0.01);
    // 144 points is three octaves at 48 points per octave.
    EXPECT_LT (std::abs (basis.at (at800 + 144, 15)), 0.01);
}
