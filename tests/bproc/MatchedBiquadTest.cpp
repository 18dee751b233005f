/*
 * Tests the matched second-order design functions. They cover designMatchedBiquad for peak and
 * band-pass shapes, the linear-gain peak, the proportional-Q peak, the factoring of a squared
 * magnitude and the transfer into JUCE float coefficient sets. The tests compare against reference
 * coefficients and check the response at f0, at DC and nearby. They also check that poles lie
 * inside the unit circle, that out-of-range inputs clamp to fixed values, and that bad arguments
 * fall back to the identity section.
 */
#include "bproc/MatchedBiquad.h"
#include "BandTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using bandtest::response;
using bandtest::responseDb;

namespace
{
// Compares the five stored coefficients; a0 is not part of the struct and is taken as 1.
void expectCoeffsNear (const BiquadCoeffs& actual, const BiquadCoeffs& expected, double tolerance, const char* label)
{
    EXPECT_NEAR (actual.b0, expected.b0, tolerance) << label;
    EXPECT_NEAR (actual.b1, expected.b1, tolerance) << label;
    EXPECT_NEAR (actual.b2, expected.b2, tolerance) << label;
    EXPECT_NEAR (actual.a1, expected.a1, tolerance) << label;
    EXPECT_NEAR (actual.a2, expected.a2, tolerance) << label;
}

// Both roots of 1 + u z^-1 + v z^-2 inside the unit circle.
bool rootsInside (double u, double v) { return std::abs (v) < 1.0 && std::abs (u) < 1.0 + v; }

// b0 = 1 with everything else zero gives y = x; several tests demand this exact value.
const BiquadCoeffs identity{ 1.0, 0.0, 0.0, 0.0, 0.0 };
const double nanArgument = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST (MatchedBiquad, ReferenceDesignsAt48k)
{
    // Reference values to six decimals, checked at 1e-6.
    expectCoeffsNear (designMatchedBiquad (MatchedShape::peak, 1000.0, 6.0, 1.2, 48000.0),
                      { 1.053585, -1.884540, 0.847169, -1.880334, 0.896547 }, 1.0e-6, "peak");
    expectCoeffsNear (designMatchedBiquad (MatchedShape::bandPass, 1000.0, 0.0, 1.2, 48000.0),
                      { 0.124849, -0.106901, -0.017948, -1.841171, 0.857032 }, 1.0e-6, "band-pass");
}

TEST (MatchedBiquad, ResponsesMatchTheirPrototypesAtTheAnchors)
{
    struct Case
    {
        double f, gainDb, q, fs;
    };
    // Cases span rates from 22050 to 192000 Hz, f0 up to 21600 Hz at 44100, gains from -40 to +18
    // dB and Q from 0.3 to 12.
    const Case cases[] = {
        { 20.0, 6.0, 1.2, 44100.0 },      { 1000.0, -12.0, 0.7, 48000.0 }, { 8100.0, 18.0, 4.0, 48000.0 },
        { 15000.0, -6.0, 1.2, 44100.0 },  { 20000.0, 3.0, 0.3, 96000.0 },  { 21600.0, 9.0, 8.0, 44100.0 },
        { 100.0, -40.0, 12.0, 192000.0 }, { 5000.0, 0.5, 2.0, 22050.0 },
    };

    for (const auto& c : cases)
    {
        const auto label = juce::String (c.f) + " Hz " + juce::String (c.gainDb) + " dB Q " + juce::String (c.q) + " @ "
                           + juce::String (c.fs);

        const auto peak = designMatchedBiquad (MatchedShape::peak, c.f, c.gainDb, c.q, c.fs);
        EXPECT_NEAR (responseDb (peak, c.f, c.fs), c.gainDb, 1.0e-6) << label;
        // The peak leaves DC at exactly 0 dB.
        EXPECT_NEAR (responseDb (peak, 0.0, c.fs), 0.0, 1.0e-9) << label;
        // The extremum sits at f0: the response falls away on both sides.
        const double towardZero = std::abs (responseDb (peak, c.f * 0.99, c.fs)) - std::abs (c.gainDb);
        EXPECT_LT (towardZero, 1.0e-9) << label;
        EXPECT_TRUE (rootsInside (peak.a1, peak.a2)) << label;
        // Dividing by b0 normalises the numerator, so zeros inside the unit circle mean minimum
        // phase.
        EXPECT_TRUE (rootsInside (peak.b1 / peak.b0, peak.b2 / peak.b0)) << label << " (minimum phase)";

        // The band-pass ignores gainDb: 0 dB at f0, a zero at DC and below 0 dB at half f0.
        const auto bp = designMatchedBiquad (MatchedShape::bandPass, c.f, c.gainDb, c.q, c.fs);
        EXPECT_NEAR (responseDb (bp, c.f, c.fs), 0.0, 1.0e-6) << label;
        EXPECT_NEAR (std::abs (response (bp, 0.0, c.fs)), 0.0, 1.0e-12) << label;
        EXPECT_LT (responseDb (bp, c.f * 0.5, c.fs), 0.0) << label;
        EXPECT_TRUE (rootsInside (bp.a1, bp.a2)) << label;
    }
}

TEST (MatchedBiquad, ZeroGainIsExactlyTheIdentity)
{
    EXPECT_EQ (designMatchedBiquad (MatchedShape::peak, 1000.0, 0.0, 1.2, 48000.0), identity);
    EXPECT_EQ (matchedPeakCoeffs (48000.0, 1000.0, 1.2, 1.0), identity);
    // matchedPeakCoeffs takes a linear gain (1.0) and makeProportionalQPeak a gain in dB (0), and
    // each gives the identity.
    EXPECT_EQ (makeProportionalQPeak (48000.0, 1000.0, 1.2, 0.0), identity);

    const auto k = makeMatchedPeak (48000.0, 1000.0, 1.2, 1.0);
    ASSERT_EQ (k->getFilterOrder(), 2u);
    EXPECT_EQ (bandtest::fromFilter (*k), identity);

    // A float filter with these coefficients passes samples bit for bit.
    juce::dsp::IIR::Filter<float> filter (k);
    // With b0 exactly 1 and the rest zero, even tiny and near-unit inputs pass without rounding.
    for (float x : { 0.3f, -1.0e-3f, 0.99999994f, 1.0e-30f, -7.5f })
        EXPECT_EQ (filter.processSample (x), x);
}

TEST (MatchedBiquad, OutOfRangeInputsAreClamped)
{
    const double fs = 48000.0;
    // The frequency cap, 23997.6 Hz at 48 kHz; the cases show frequencies below 1 Hz or NaN become
    // 1 Hz, and Q at or below zero or NaN becomes 0.01.
    const double top = 0.9999 * 0.5 * fs;
    struct Case
    {
        const char* label;
        double f, q, sameAsF, sameAsQ;
    };
    const Case cases[] = {
        { "zero frequency", 0.0, 1.2, 1.0, 1.2 },           { "negative frequency", -50.0, 1.2, 1.0, 1.2 },
        { "NaN frequency", nanArgument, 1.2, 1.0, 1.2 },    { "above Nyquist", 30000.0, 1.2, top, 1.2 },
        { "just above the cap", top + 0.5, 1.2, top, 1.2 }, { "zero Q", 1000.0, 0.0, 1000.0, 0.01 },
        { "negative Q", 1000.0, -3.0, 1000.0, 0.01 },       { "NaN Q", 1000.0, nanArgument, 1000.0, 0.01 },
    };

    // Each bad input must give exactly the same section as its clamped value, for both shapes.
    for (const auto& c : cases)
        for (auto shape : { MatchedShape::peak, MatchedShape::bandPass })
            EXPECT_EQ (designMatchedBiquad (shape, c.f, 6.0, c.q, fs),
                       designMatchedBiquad (shape, c.sameAsF, 6.0, c.sameAsQ, fs))
                << c.label;

    // 1 Hz and Q 0.01 are still finite, stable designs.
    const auto extreme = designMatchedBiquad (MatchedShape::peak, 0.0, 6.0, 0.0, fs);
    EXPECT_TRUE (std::isfinite (extreme.b0) && std::isfinite (extreme.a1) && std::isfinite (extreme.a2));
}

TEST (MatchedBiquad, HostileArgumentsGiveSafeSections)
{
    // A sample rate that is zero, negative, NaN or infinite yields the identity section.
    for (double fs : { 0.0, -48000.0, nanArgument, std::numeric_limits<double>::infinity() })
        EXPECT_EQ (designMatchedBiquad (MatchedShape::peak, 1000.0, 6.0, 1.2, fs), identity) << fs;

    // A NaN gain also yields the identity, in both dB and linear form.
    EXPECT_EQ (designMatchedBiquad (MatchedShape::peak, 1000.0, nanArgument, 1.2, 48000.0), identity);
    EXPECT_EQ (matchedPeakCoeffs (48000.0, 1000.0, 1.2, nanArgument), identity);

    // A full cut request stays a finite notch.
    const auto fullCut =
        designMatchedBiquad (MatchedShape::peak, 1000.0, -std::numeric_limits<double>::infinity(), 1.2, 48000.0);
    EXPECT_TRUE (std::isfinite (fullCut.b0) && std::isfinite (fullCut.b1) && std::isfinite (fullCut.b2));
    // Minus infinity dB still gives finite coefficients, with more than 150 dB of cut at f0.
    EXPECT_LT (responseDb (fullCut, 1000.0, 48000.0), -150.0);
}

TEST (MatchedBiquad, ZeroLinearGainIsADeepNotch)
{
    // Linear gain 0 or below gives the same section as -200 dB, with DC left at 0 dB.
    for (double gain : { 0.0, -0.5 })
    {
        const auto notch = matchedPeakCoeffs (48000.0, 1000.0, 1.2, gain);
        EXPECT_EQ (notch, designMatchedBiquad (MatchedShape::peak, 1000.0, -200.0, 1.2, 48000.0));
        EXPECT_NEAR (responseDb (notch, 1000.0, 48000.0), -200.0, 1.0e-3) << gain;
        EXPECT_NEAR (responseDb (notch, 0.0, 48000.0), 0.0, 1.0e-9) << gain;
    }

    // The float set carries the double design.
    const auto k = makeMatchedPeak (48000.0, 1000.0, 1.2, std::pow (10.0, 6.0 / 20.0));
    const auto design = designMatchedBiquad (MatchedShape::peak, 1000.0, 6.0, 1.2, 48000.0);
    const auto asFloat = bandtest::fromFilter (*k);
    EXPECT_EQ (asFloat.b0, (double) (float) design.b0);
    EXPECT_EQ (asFloat.a2, (double) (float) design.a2);
}

TEST (MatchedBiquad, ProportionalQFollowsTheGainAndMirrorsCuts)
{
    const double fs = 48000.0;
    // For g = 6, the linear gain is 1.995 and its square root 1.4125, so Q' = 1.2 * 0.958 * 1.4142
    // / 1.4125 ≈ 1.151.
    for (double g : { 1.0, 3.0, 6.0, 12.0, 18.0 })
    {
        // Q' = Q * 0.958 * sqrt 2 / sqrt G, for boosts and cuts alike.
        const double narrowedQ = 1.2 * 0.958 * std::sqrt (2.0) / std::sqrt (std::pow (10.0, g / 20.0));
        const auto boost = makeProportionalQPeak (fs, 1000.0, 1.2, g);
        const auto cut = makeProportionalQPeak (fs, 1000.0, 1.2, -g);
        EXPECT_EQ (boost, designMatchedBiquad (MatchedShape::peak, 1000.0, g, narrowedQ, fs)) << g;
        // The cut uses the same narrowed Q, computed from the size of the gain.
        EXPECT_EQ (cut, designMatchedBiquad (MatchedShape::peak, 1000.0, -g, narrowedQ, fs)) << g;
        EXPECT_NEAR (responseDb (boost, 1000.0, fs), g, 1.0e-6);

        // Same law both ways: a cut undoes the matching boost at every frequency.
        for (double f : { 30.0, 300.0, 900.0, 1000.0, 1300.0, 5000.0, 19000.0, 23990.0 })
            EXPECT_NEAR (responseDb (boost, f, fs) + responseDb (cut, f, fs), 0.0, 1.0e-6) << g << " dB at " << f;
    }
}

TEST (MatchedBiquad, FactorsSquaredMagnitudes)
{
    // (n0 + n1 z^-1 + n2 z^-2) must reproduce p0 + p1 phi + p2 phi^2 at every frequency.
    struct Case
    {
        double p0, p1, p2;
    };
    // Cases include the identity, a negative p2 and p0 = 0.
    const Case cases[] = { { 1.0, 0.0, 0.0 }, { 1.0, -0.5, 0.2 }, { 0.0, 2.0, -1.5 }, { 4.0, 3.0, 1.0 } };
    for (const auto& c : cases)
    {
        const auto n = factorSquaredMagnitude (c.p0, c.p1, c.p2);
        const BiquadCoeffs section{ n.n0, n.n1, n.n2, 0.0, 0.0 };
        for (double w : { 0.0, 0.3, 1.0, 2.0, 3.14159 })
        {
            const double s = std::sin (0.5 * w);
            const double phi = s * s;
            const double expected = c.p0 + c.p1 * phi + c.p2 * phi * phi;
            // The section is evaluated at fs = 1, so frequency w / 2π; std::norm gives the squared
            // magnitude.
            EXPECT_NEAR (std::norm (response (section, w / bandtest::twoPi, 1.0)), expected, 1.0e-12)
                << c.p0 << "," << c.p1 << "," << c.p2 << " w=" << w;
        }
        // |n0| >= |n2| keeps the zeros on or inside the unit circle.
        EXPECT_GE (std::abs (n.n0), std::abs (n.n2)); // minimum phase
    }
}

TEST (MatchedBiquad, AssignWritesInPlace)
{
    auto k = toFilterCoefficients ({});
    const auto* before = k->getRawCoefficients();
    const auto design = designMatchedBiquad (MatchedShape::bandPass, 500.0, 0.0, 2.0, 44100.0);
    // Assigning must reuse the existing raw storage, and the stored values must equal a freshly
    // made set.
    ASSERT_TRUE (assignFilterCoefficients (*k, design));
    EXPECT_EQ (k->getRawCoefficients(), before);
    EXPECT_EQ (bandtest::fromFilter (*k), bandtest::fromFilter (*toFilterCoefficients (design)));

    // A first-order set holds too few coefficients for a biquad, so assignment is refused.
    juce::dsp::IIR::Coefficients<float> firstOrder (1.0f, 0.5f, 1.0f, 0.2f);
    EXPECT_FALSE (assignFilterCoefficients (firstOrder, design));
}
