/*
 * Checks the AIR biquad designer and the matched notch section against their expected frequency
 * responses and coefficient rules. Each test builds a section through the shared helpers:
 * `designed` wraps `designAirBiquad`, and `notchAt` sets the notch's targets and jumps straight to
 * them. The test then reads the transfer function at a probe frequency with `responseDb` (a0 taken
 * as 1), compares coefficients exactly with `sameCoefficients`, or feeds samples through `process`
 * on a channel index. Only the glide test moves a notch after its design, through `glide64`.
 */
#include "AirTestUtils.h"

#include <gtest/gtest.h>

using namespace airtest;

// Each type against its defining property at 48 kHz.
TEST (AirSections, EveryBiquadTypeHasItsShape)
{
    const double fs = 48000.0;
    struct Case
    {
        const char* label;
        AirBiquadType type;
        // `gainDb` only shapes the peaking and high-shelf rows; the other rows pass 0.
        double freq, q, gainDb;
        // The response is read at `probeHz` and must land within `tolerance` of `expectDb`; 1e-9
        // treats the value as exact, and only the shelf midpoint gets a 0.01 dB margin.
        double probeHz, expectDb, tolerance;
    };
    const Case cases[] = {
        // Low-pass and high-pass read q as a level: the corner gain is q dB.
        { "low-pass corner", AirBiquadType::lowPass, 5000.0, 3.0, 0.0, 5000.0, 3.0, 1.0e-9 },
        { "low-pass corner at 0.5", AirBiquadType::lowPass, 18000.0, 0.5, 0.0, 18000.0, 0.5, 1.0e-9 },
        { "low-pass DC", AirBiquadType::lowPass, 5000.0, 3.0, 0.0, 0.0, 0.0, 1.0e-9 },
        { "high-pass corner", AirBiquadType::highPass, 6000.0, 0.7, 0.0, 6000.0, 0.7, 1.0e-9 },
        { "high-pass corner at -3", AirBiquadType::highPass, 2000.0, -3.0, 0.0, 2000.0, -3.0, 1.0e-9 },
        { "high-pass Nyquist", AirBiquadType::highPass, 6000.0, 0.7, 0.0, 24000.0, 0.0, 1.0e-9 },
        { "band-pass peak", AirBiquadType::bandPass, 10000.0, 7.2, 0.0, 10000.0, 0.0, 1.0e-9 },
        { "peaking centre", AirBiquadType::peaking, 10000.0, 6.0, -8.0, 10000.0, -8.0, 1.0e-9 },
        { "peaking DC", AirBiquadType::peaking, 10000.0, 6.0, -8.0, 0.0, 0.0, 1.0e-9 },
        { "shelf top", AirBiquadType::highShelf, 8000.0, 99.0, -3.0, 24000.0, -3.0, 1.0e-9 },
        { "shelf bottom", AirBiquadType::highShelf, 8000.0, 99.0, -3.0, 0.0, 0.0, 1.0e-9 },
        { "shelf half way", AirBiquadType::highShelf, 8000.0, 0.1, -3.0, 8000.0, -1.5, 0.01 },
    };
    for (const auto& c : cases)
    {
        const auto s = designed (c.type, fs, c.freq, c.q, c.gainDb);
        // The label streams into the failure message, so a failing row names itself.
        EXPECT_NEAR (responseDb (s, c.probeHz, fs), c.expectDb, c.tolerance) << c.label;
    }

    // Any other type is pass-through.
    const auto other = designed (AirBiquadType (7), fs, 1000.0, 1.0, 6.0);
    EXPECT_EQ (other.b0, 1.0);
    EXPECT_EQ (other.b1 + other.b2 + other.a1 + other.a2, 0.0);
}

// Away from the corner, low-pass, high-pass and band-pass follow their analog prototypes at the
// prewarped frequency, the low-pass and high-pass with a quality factor of 10^(q / 20).
TEST (AirSections, BiquadsFollowTheirAnalogPrototypes)
{
    const double fs = 48000.0, corner = 4000.0;
    // Bilinear prewarp normalised to the corner, so f = corner maps to 1 on the analog axis; at fs
    // 48 kHz, 4 kHz gives tan(pi/12) / tan(pi/12) = 1.
    const auto warped = [&] (double f) { return std::tan (pi * f / fs) / std::tan (pi * corner / fs); };
    for (double q : { 0.5, 0.7, 3.0 })
    {
        // q is read as a level in dB: q = 3 gives 10^0.15 ≈ 1.413, and q = 0.5 gives about 1.059.
        // The band-pass below uses q itself as its quality factor instead.
        const double qe = std::pow (10.0, q / 20.0);
        const auto lp = designed (AirBiquadType::lowPass, fs, corner, q, 0.0);
        const auto hp = designed (AirBiquadType::highPass, fs, corner, q, 0.0);
        const auto bp = designed (AirBiquadType::bandPass, fs, corner, q, 0.0);
        for (double f : { 100.0, 1000.0, 3000.0, 7000.0, 15000.0, 22000.0 })
        {
            const std::complex<double> s (0.0, warped (f));
            // Second-order prototype denominator s^2 + s/Q + 1, evaluated at s = j times the
            // warped frequency.
            const auto den = s * s + s / qe + 1.0;
            EXPECT_NEAR (std::abs (response (lp, f, fs)), std::abs (1.0 / den), 1.0e-9) << q << " " << f;
            EXPECT_NEAR (std::abs (response (hp, f, fs)), std::abs (s * s / den), 1.0e-9) << q << " " << f;
            const auto bpDen = s * s + s / q + 1.0;
            EXPECT_NEAR (std::abs (response (bp, f, fs)), std::abs ((s / q) / bpDen), 1.0e-9) << q << " " << f;
        }
    }
}

// For each of the five types, a frequency above fs/2 must design exactly as Nyquist does, and a
// negative one exactly as 0 Hz does, coefficient by coefficient.
TEST (AirSections, BiquadFrequencyIsClampedToZeroAndNyquist)
{
    const double fs = 44100.0;
    for (auto type : { AirBiquadType::lowPass, AirBiquadType::highPass, AirBiquadType::bandPass, AirBiquadType::peaking,
                       AirBiquadType::highShelf })
    {
        // 30 kHz lies above the 22.05 kHz Nyquist of 44.1 kHz.
        const auto above = designed (type, fs, 30000.0, 2.0, -4.0);
        const auto atNyquist = designed (type, fs, fs / 2.0, 2.0, -4.0);
        const auto below = designed (type, fs, -100.0, 2.0, -4.0);
        const auto atZero = designed (type, fs, 0.0, 2.0, -4.0);
        EXPECT_TRUE (sameCoefficients (above, atNyquist)) << (int) type;
        EXPECT_TRUE (sameCoefficients (below, atZero)) << (int) type;
    }
}

// A 0 dB shelf is the identity: numerator equal to denominator, and a float signal comes out
// bit for bit.
TEST (AirSections, ZeroDbShelfIsBitExact)
{
    for (double freq : { 6000.0, 8000.0, 14000.0 })
    {
        // Q 0 with 0 dB gain; exact equality of numerator and denominator is what makes the float
        // output below bit-exact.
        auto s = designed (AirBiquadType::highShelf, 48000.0, freq, 0.0, 0.0);
        EXPECT_EQ (s.b0, 1.0);
        EXPECT_EQ (s.b1, s.a1);
        EXPECT_EQ (s.b2, s.a2);

        // The helper returns two channels; only channel 0 feeds the section here.
        const auto in = noise (4096, 0.8f, 3);
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ ((float) s.process (in.getSample (0, i), 0), in.getSample (0, i)) << freq << " @" << i;
    }
}

TEST (AirSections, BiquadChannelsKeepTheirOwnState)
{
    // A copy taken before any processing acts as a one-channel reference. Feeding channel 1 into
    // `s` between each step must leave channel 0's output equal to the reference's.
    auto s = designed (AirBiquadType::lowPass, 48000.0, 2000.0, 0.0, 0.0);
    auto reference = s;
    const auto in = noise (256, 0.5f, 9);
    for (int i = 0; i < 256; ++i)
    {
        s.process (in.getSample (1, i), 1);
        EXPECT_EQ (s.process (in.getSample (0, i), 0), reference.process (in.getSample (0, i), 0)) << i;
    }
    s.clearState();
    // After `clearState`, each x1/x2/y1/y2 entry must be zero; a sample of them from both channels
    // is summed.
    EXPECT_EQ (s.y1[0] + s.y1[1] + s.x1[0] + s.x2[1] + s.y2[0], 0.0);
}

// The matched notch hits its depth at the centre and is flat at DC, at the common rates.
TEST (AirSections, NotchDepthAtTheCentreAndFlatAtDc)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const auto s = notchAt (fs, 10000.0, 8.0, -12.0);
        EXPECT_NEAR (responseDb (s, 10000.0, fs), -12.0, 0.01) << fs;
        EXPECT_NEAR (responseDb (s, 0.0, fs), 0.0, 1.0e-9) << fs;
        // 1 kHz is a decade below the centre, where the cut must have faded to within 0.05 dB.
        EXPECT_NEAR (responseDb (s, 1000.0, fs), 0.0, 0.05) << fs;
    }

    // A boost is matched the same way.
    const auto boost = notchAt (48000.0, 3000.0, 2.0, 6.0);
    EXPECT_NEAR (responseDb (boost, 3000.0, 48000.0), 6.0, 0.01);
}

TEST (AirSections, NotchBelowAHundredthOfADbIsExactlyPassThrough)
{
    // Gains within 0.0099 dB, frequencies from below the 500 Hz floor to above Nyquist, and Q
    // outside 0.1..40 must all give exact pass-through.
    for (double gain : { 0.0, 0.0099, -0.0099 })
        for (double freq : { 100.0, 12000.0, 90000.0 })
            for (double q : { 0.01, 8.0, 500.0 })
            {
                auto s = notchAt (48000.0, freq, q, gain);
                EXPECT_EQ (s.b0, 1.0);
                EXPECT_EQ (s.b1 + s.b2 + s.a1 + s.a2, 0.0);
                // A float sent through must come back bit for bit.
                EXPECT_EQ ((float) s.process (0.123f, 0), 0.123f);
            }
}

// Where the 500 Hz floor reaches Nyquist (rates of 1 kHz and below) the section passes through
// instead of dividing by zero.
TEST (AirSections, NotchAtOrAboveNyquistPassesThrough)
{
    // Nyquist here is 500 or 400 Hz, at or below the 500 Hz floor, so the design falls back to
    // pass-through.
    for (double fs : { 1000.0, 800.0 })
    {
        auto s = notchAt (fs, 10000.0, 8.0, -12.0);
        EXPECT_EQ (s.b0, 1.0) << fs;
        EXPECT_EQ (s.b1 + s.b2 + s.a1 + s.a2, 0.0) << fs;
        EXPECT_EQ ((float) s.process (0.25f, 0), 0.25f) << fs;
    }
    // At 1010 Hz the Nyquist is 505 Hz, just above the floor, so a real section is designed and
    // must be finite with a2 below 1.
    const auto justAbove = notchAt (1010.0, 10000.0, 8.0, -12.0);
    EXPECT_TRUE (std::isfinite (justAbove.b0 + justAbove.b1 + justAbove.b2 + justAbove.a1 + justAbove.a2));
    EXPECT_LT (justAbove.a2, 1.0);
}

TEST (AirSections, NotchClampsFrequencyAndQ)
{
    const double fs = 48000.0;
    struct Case
    {
        const char* label;
        double freq, q, sameAsFreq, sameAsQ;
    };
    // 40 kHz clamps to 0.47 × 48000 = 22560 Hz, 120 Hz rises to 500 Hz, and Q is held in 0.1..40.
    const Case cases[] = {
        { "40 kHz designs at 0.47 fs", 40000.0, 8.0, 22560.0, 8.0 },
        { "below 500 Hz designs at 500", 120.0, 8.0, 500.0, 8.0 },
        { "Q above 40 is 40", 10000.0, 300.0, 10000.0, 40.0 },
        { "Q below 0.1 is 0.1", 10000.0, 0.001, 10000.0, 0.1 },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (sameCoefficients (notchAt (fs, c.freq, c.q, -6.0), notchAt (fs, c.sameAsFreq, c.sameAsQ, -6.0)))
            << c.label;
    }
}

// Deep cuts at low Q run into the design's clamp: the section stays stable and finite, and the
// centre misses the depth as the design has it (-30 dB at Q 8 reaches about -26.9 dB, its null
// slightly below the centre).
TEST (AirSections, DeepNotchWhereTheDesignClampsStaysStable)
{
    const double fs = 48000.0;
    // -30 dB at Q 8 runs into the design's clamp, so the centre reaches only about -26.9 dB.
    const auto deep = notchAt (fs, 10000.0, 8.0, -30.0);
    EXPECT_NEAR (responseDb (deep, 10000.0, fs), -26.9, 0.1);
    double nullHz = 0.0, nullDb = 0.0;
    // Scans 9.5–10.5 kHz in 1 Hz steps for the deepest point; the expected null sits near 9840 Hz,
    // below the centre.
    for (double f = 9500.0; f < 10500.0; f += 1.0)
        if (const double db = responseDb (deep, f, fs); db < nullDb)
            nullDb = db, nullHz = f;
    EXPECT_NEAR (nullHz, 9840.0, 20.0);

    for (double gain : { -30.0, -24.0, -60.0, 24.0 })
        for (double q : { 0.1, 1.0, 8.0, 40.0 })
            for (double freq : { 500.0, 10000.0, 22560.0 })
            {
                auto s = notchAt (fs, freq, q, gain);
                const auto label = ::testing::Message() << gain << " dB, Q " << q << ", " << freq << " Hz";
                // For the denominator 1 + a1 z^-1 + a2 z^-2, both poles lie inside the unit circle
                // when a2 < 1 and |a1| < 1 + a2. The second condition also forces a2 > -1, since
                // |a1| ≥ 0.
                EXPECT_LT (s.a2, 1.0) << label;
                EXPECT_LT (std::abs (s.a1), 1.0 + s.a2) << label;
                float peak = 0.0f;
                // Unit impulse on the first sample, then 19999 zeros; the largest output must stay
                // finite and below 100.
                for (int i = 0; i < 20000; ++i)
                    peak = std::max (peak, std::abs ((float) s.process (i == 0 ? 1.0f : 0.0f, 0)));
                EXPECT_TRUE (std::isfinite (peak) && peak < 100.0f) << label;
            }
}

// The glide moves each parameter by 1 - exp(-64 / (fs tau)) of the way per step.
TEST (AirSections, NotchGlidesTowardItsTargets)
{
    const double fs = 48000.0;
    auto s = notchAt (fs, 10000.0, 8.0, -12.0);
    s.targetFreq = 11000.0;
    s.targetQ = 4.0;
    s.targetGainDb = 0.0;
    // Only the gain's time constant is set; freq and Q glide with 0.012 s, as k012 below expects.
    s.tauGain = 0.15;
    s.glide64 (fs);
    // 64 / (48000 × 0.012) = 0.111, so k012 ≈ 0.105 and freq moves from 10000 to about 10105 Hz.
    // With 0.15 s, k15 ≈ 0.0088, so gain goes from -12 to about -11.89 dB.
    const double k012 = 1.0 - std::exp (-64.0 / (fs * 0.012));
    const double k15 = 1.0 - std::exp (-64.0 / (fs * 0.15));
    EXPECT_DOUBLE_EQ (s.freq, 10000.0 + 1000.0 * k012);
    EXPECT_DOUBLE_EQ (s.q, 8.0 - 4.0 * k012);
    EXPECT_DOUBLE_EQ (s.gainDb, -12.0 + 12.0 * k15);
    // The coefficients must be redesigned from the glided values, so the response at the new freq
    // equals the new gain.
    EXPECT_NEAR (responseDb (s, s.freq, fs), s.gainDb, 0.01) << "coefficients follow the glide";
}
