/*
 * Tests the K-weighting filter's coefficients at 48 kHz and its measured response at four rates,
 * then the state of AutoGain and VolMatchMeter before and after prepare. gainOfSine measures a
 * designed filter's gain in dB from the ratio of output to input energy.
 */
#include "core/AutoGain.h"
#include "core/VolMatchMeter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs two seconds of a unit sine through a fresh filter state and sums energy only over the
// second second. A filter that doubled the amplitude would give 10·log10(4) ≈ 6.02 dB.
double gainOfSine (const KWeightingFilter& k, double fs, double freq)
{
    KWeightingFilter::State s;
    // The cast binds to fs before the doubling: 44100 gives 88200 samples.
    const int n = (int) fs * 2;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double x = std::sin (2.0 * 3.141592653589793 * freq * i / fs);
        const double y = k.process (s, x);
        if (i >= n / 2) // after settling
        {
            in += x * x;
            out += y * y;
        }
    }
    return 10.0 * std::log10 (out / in);
}
} // namespace

TEST (KWeighting, MatchesTheReferenceCoefficientsAt48k)
{
    KWeightingFilter k;
    k.design (48000.0);
    EXPECT_NEAR (k.shelf.b0, 1.53512485958697, 1e-9);
    EXPECT_NEAR (k.shelf.b1, -2.69169618940638, 1e-9);
    EXPECT_NEAR (k.shelf.b2, 1.19839281085285, 1e-9);
    EXPECT_NEAR (k.shelf.a1, -1.69065929318241, 1e-9);
    EXPECT_NEAR (k.shelf.a2, 0.73248077421585, 1e-9);
    // Only the high-pass feedback coefficients are compared.
    EXPECT_NEAR (k.highPass.a1, -1.99004745483398, 1e-9);
    EXPECT_NEAR (k.highPass.a2, 0.99007225036621, 1e-9);
}

TEST (KWeighting, ResponseAtAnyRate)
{
    KWeightingFilter passThrough;
    KWeightingFilter::State s;
    // An undesigned filter passes its input unchanged: 0.75 in gives 0.75 out.
    EXPECT_EQ (passThrough.process (s, 0.75), 0.75);

    for (double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        KWeightingFilter k;
        k.design (fs);
        // About +0.69 dB at 1 kHz (what the -0.691 of the loudness formula takes back), +4 dB
        // shelf on top, and the high-pass well down at 20 Hz.
        EXPECT_NEAR (gainOfSine (k, fs, 997.0), 0.69, 0.05) << fs;
        EXPECT_NEAR (gainOfSine (k, fs, 10000.0), 4.0, 0.3) << fs;
        EXPECT_LT (gainOfSine (k, fs, 20.0), -10.0) << fs;
    }
}

TEST (AutoGain, PrepareSizesTheCopyAndDesigns)
{
    AutoGain a;
    // Before prepare the rate reads 0, auto gain is enabled, and K-weighting is off.
    EXPECT_EQ (a.getSampleRate(), 0.0);
    EXPECT_TRUE (a.isEnabled());
    EXPECT_FALSE (a.isUsingKWeighting());
    EXPECT_EQ (a.getAppliedGain(), 1.0f);
    EXPECT_EQ (a.getKWeighting().shelf.b0, 1.0); // pass-through before prepare

    a.prepare ({ 48000.0, 512, 2 });
    EXPECT_EQ (a.getSampleRate(), 48000.0);
    EXPECT_EQ (a.getInputCopy().getNumChannels(), 2);
    EXPECT_EQ (a.getInputCopy().getNumSamples(), 512);
    EXPECT_NEAR (a.getKWeighting().shelf.b0, 1.53512485958697, 1e-9);

    a.prepare ({ 44100.0, 64, 0 }); // a channel count of 0 still keeps one channel
    EXPECT_EQ (a.getInputCopy().getNumChannels(), 1);
    EXPECT_EQ (a.getInputCopy().getNumSamples(), 64);

    a.prepare ({ -1.0, 64, 2 });
    EXPECT_EQ (a.getSampleRate(), 0.0); // inactive rather than measuring with a bad rate
}

TEST (VolMatchMeter, PrepareAndReset)
{
    VolMatchMeter m;
    // Unlike AutoGain, the meter starts with a 48 kHz rate rather than 0.
    EXPECT_EQ (m.getSampleRate(), 48000.0);
    EXPECT_EQ (m.getGain(), 1.0f);
    EXPECT_EQ (m.getKWeighting().shelf.b0, 1.0);

    m.prepare (96000.0, 256);
    EXPECT_EQ (m.getSampleRate(), 96000.0);
    // At 96 kHz with 256-sample blocks the gate flags hold at least 512 entries. With blocks of 0
    // they still hold at least 2.
    EXPECT_GE (m.getGateFlagCapacity(), 512u);
    EXPECT_GT (m.getKWeighting().shelf.b0, 1.0);
    EXPECT_EQ (m.getCorrectionDb(), 0.0f);
    EXPECT_FALSE (m.isGateOpen());

    m.prepare (48000.0, 0);
    EXPECT_GE (m.getGateFlagCapacity(), 2u);
}
