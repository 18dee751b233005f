/*
 * Tests TiltVolumeStage, a tilt filter with a volume gain, and the set-up SubEnhancer's prepare
 * computes: a crossover pair of biquads and a knee with its delay and timing. The tilt is read
 * through getTiltResponseDb, the volume through getVolumeGain, and the enhancer's designs through
 * getLowPass, getHighPass and getKnee, so no audio needs to run.
 */
#include "core/SubEnhancer.h"
#include "core/TiltVolumeStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (TiltVolumeStage, TiltSplitsAroundOneKilohertz)
{
    TiltVolumeStage t;
    // Before prepare the stage reports 44.1 kHz, two channels and unity volume.
    EXPECT_EQ (t.getSampleRate(), 44100.0);
    EXPECT_EQ (t.getNumChannels(), 2);
    EXPECT_EQ (t.getVolumeGain(), 1.0f);

    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        t.prepare (fs, 2);
        EXPECT_NEAR (t.getTiltResponseDb (50.0), 0.0, 1e-3);
        EXPECT_NEAR (t.getTiltResponseDb (15000.0), 0.0, 1e-3);

        t.setTiltDb (6.0f);
        // A 6 dB tilt splits as -3 dB at 20 Hz and +3 dB at 20 kHz, with a looser tolerance at the
        // top; a negative tilt mirrors it.
        EXPECT_NEAR (t.getTiltResponseDb (20.0), -3.0, 0.05) << fs;
        EXPECT_NEAR (t.getTiltResponseDb (20000.0), 3.0, 0.1) << fs;

        t.setTiltDb (-6.0f);
        EXPECT_NEAR (t.getTiltResponseDb (20.0), 3.0, 0.05) << fs;
        EXPECT_NEAR (t.getTiltResponseDb (20000.0), -3.0, 0.1) << fs;

        t.setTiltDb (0.0f);
    }

    // The tilt survives a new prepare, which designs for it again.
    t.setTiltDb (6.0f);
    t.prepare (48000.0, 1);
    EXPECT_EQ (t.getNumChannels(), 1);
    EXPECT_NEAR (t.getTiltResponseDb (20.0), -3.0, 0.05);

    t.setTiltDb (std::numeric_limits<float>::quiet_NaN());
    // A NaN tilt is ignored and the last value, 6 dB, is kept.
    EXPECT_EQ (t.getTiltDb(), 6.0f);

    t.prepare (48000.0, 0);
    // A request for zero channels is raised to one.
    EXPECT_EQ (t.getNumChannels(), 1);
}

TEST (TiltVolumeStage, VolumeLaw)
{
    TiltVolumeStage t;
    struct Case
    {
        float db;
        float gain;
    };
    // Gain is 10^(dB/20), e.g. -6 dB gives 0.501187. -100 dB and below, minus infinity included,
    // give exactly 0.
    const Case cases[] = { { 0.0f, 1.0f },    { -6.0f, 0.501187f }, { 6.0f, 1.995262f },
                           { -100.0f, 0.0f }, { -150.0f, 0.0f },    { -std::numeric_limits<float>::infinity(), 0.0f } };
    for (const auto& c : cases)
    {
        t.setVolumeDb (c.db);
        EXPECT_NEAR (t.getVolumeGain(), c.gain, 1e-5f) << c.db;
    }

    t.setVolumeDb (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (t.getVolumeGain(), 0.0f); // unchanged
}

TEST (SubEnhancer, PrepareDesignsSplitAndKnee)
{
    SubEnhancer s;
    EXPECT_EQ (s.getLowPass().b0, 1.0); // pass-through before prepare

    s.prepare (48000.0);
    const auto& k = s.getKnee();
    // 288 samples is 6 ms at 48 kHz, and 6 ms at 44.1 kHz truncates to 264. At 192 kHz it would be
    // 1152, so the cap applies.
    EXPECT_EQ (k.delay, 288);
    // 0.501187 is -6 dB as a linear level, matching levelAtThresholdDb.
    EXPECT_NEAR (k.threshold, 0.501187f, 1e-5f);
    EXPECT_NEAR (k.levelAtThresholdDb, -6.0f, 0.01f);
    EXPECT_NEAR (k.makeup, 1.483f, 0.002f);
    EXPECT_FLOAT_EQ (k.attack, 48.0f);
    EXPECT_FLOAT_EQ (k.release, 120.0f);
    EXPECT_NEAR (k.poly[0], 216.0f, 1e-3f); // 4.5 ms
    EXPECT_EQ (k.g, 0.0f);
    EXPECT_EQ (k.e, 1.0f);
    EXPECT_EQ (k.p, -1.0f);

    // The split sums to unity gain at DC (low-pass) and Nyquist (high-pass).
    const auto& lp = s.getLowPass();
    const auto& hp = s.getHighPass();
    // A biquad's gain at DC is the sum of its b over 1 + a1 + a2, and at Nyquist the alternating
    // sum. Each filter must be 1 at its own end and 0 at the other.
    EXPECT_NEAR ((lp.b0 + lp.b1 + lp.b2) / (1.0 + lp.a1 + lp.a2), 1.0, 1e-9);
    EXPECT_NEAR ((hp.b0 + hp.b1 + hp.b2) / (1.0 + hp.a1 + hp.a2), 0.0, 1e-9);
    EXPECT_NEAR ((hp.b0 - hp.b1 + hp.b2) / (1.0 - hp.a1 + hp.a2), 1.0, 1e-9);
    EXPECT_NEAR ((lp.b0 - lp.b1 + lp.b2) / (1.0 - lp.a1 + lp.a2), 0.0, 1e-9);

    s.prepare (192000.0);
    EXPECT_EQ (s.getKnee().delay, 1023); // capped by the 1024-sample buffers
    s.prepare (44100.0);
    EXPECT_EQ (s.getKnee().delay, 264);
}
