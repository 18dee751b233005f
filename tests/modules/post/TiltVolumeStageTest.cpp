/*
 * Checks the tilt-and-volume stage both through its response query and on audio fed in uneven
 * blocks, measuring RMS over the second half once the shelves have settled. The tests cover the
 * defaults before prepare, the ±3 dB split around 1 kHz for a ±6 dB tilt, and the dB-to-gain
 * volume law with its floor and NaN handling. They also cover bit-exact pass-through at neutral
 * settings, shelves ringing out until reset, channel-count limits, and recovery from non-finite
 * samples. Tilt and volume set before prepare still take effect once the stage is prepared.
 */
#include "modules/post/TiltVolumeStage.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
juce::AudioBuffer<float> stereoSine (double fs, double hz, float amplitude, int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / fs));
        b.setSample (0, i, v);
        // Right is the negated left, so both channels carry the same RMS, and their levels can be
        // compared directly.
        b.setSample (1, i, -v);
    }
    return b;
}

double channelRmsDb (const juce::AudioBuffer<float>& b, int channel, int start)
{
    // The -300 dB floor keeps near-silent results from clamping at the default -100 dB.
    return juce::Decibels::gainToDecibels ((double) b.getRMSLevel (channel, start, b.getNumSamples() - start), -300.0);
}

// Processes in uneven blocks, as a host would hand them over.
void tiltInBlocks (TiltVolumeStage& t, juce::AudioBuffer<float>& b)
{
    // Sizes cycle through 512, 17, 1000 and 1, so boundaries fall at irregular points and include
    // one-sample blocks. For 4800 samples, three cycles of 1530 use 4590 and the last block is cut
    // to the remaining 210.
    const int sizes[] = { 512, 17, 1000, 1 };
    for (int start = 0, k = 0; start < b.getNumSamples(); ++k)
    {
        const int len = std::min (sizes[k % 4], b.getNumSamples() - start);
        float* channels[] = { b.getWritePointer (0, start), b.getWritePointer (1, start) };
        t.process (channels, b.getNumChannels(), len);
        start += len;
    }
}
} // namespace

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
        // A 6 dB tilt is split half each way: -3 dB at 20 Hz and +3 dB at 20 kHz. The 20 kHz
        // tolerance is wider.
        EXPECT_NEAR (t.getTiltResponseDb (20.0), -3.0, 0.05) << fs;
        EXPECT_NEAR (t.getTiltResponseDb (20000.0), 3.0, 0.1) << fs;

        t.setTiltDb (-6.0f);
        EXPECT_NEAR (t.getTiltResponseDb (20.0), 3.0, 0.05) << fs;
        EXPECT_NEAR (t.getTiltResponseDb (20000.0), -3.0, 0.1) << fs;

        t.setTiltDb (0.0f);
    }

    // The tilt survives a new prepare, which designs for it again.
    t.setTiltDb (6.0f);
    // Preparing for one channel keeps the 6 dB tilt, and the response at 20 Hz is still -3 dB.
    t.prepare (48000.0, 1);
    EXPECT_EQ (t.getNumChannels(), 1);
    EXPECT_NEAR (t.getTiltResponseDb (20.0), -3.0, 0.05);

    // A NaN tilt is ignored and 6 dB stays.
    t.setTiltDb (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (t.getTiltDb(), 6.0f);

    // A channel count of 0 becomes 1.
    t.prepare (48000.0, 0);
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
    // Gain is 10^(dB/20), so -6 dB gives 0.501187. At -100 dB and below, including minus infinity,
    // it is exactly 0.
    const Case cases[] = { { 0.0f, 1.0f },    { -6.0f, 0.501187f }, { 6.0f, 1.995262f },
                           { -100.0f, 0.0f }, { -150.0f, 0.0f },    { -std::numeric_limits<float>::infinity(), 0.0f } };
    for (const auto& c : cases)
    {
        t.setVolumeDb (c.db);
        EXPECT_NEAR (t.getVolumeGain(), c.gain, 1e-5f) << c.db;
    }

    // A NaN keeps the gain it finds, which must not be the 0 a NaN-to-0 mistake would give.
    t.setVolumeDb (-6.0f);
    t.setVolumeDb (std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR (t.getVolumeGain(), 0.501187f, 1e-5f);
}

TEST (TiltVolumeStage, NeutralSettingsPassTheSignal)
{
    TiltVolumeStage t;
    t.prepare (48000.0, 2);
    t.setTiltDb (0.0f);
    t.setVolumeDb (0.0f);

    auto b = signals::uniformNoise (2, 48000, 1.0f, 7);
    juce::AudioBuffer<float> dry (b);

    tiltInBlocks (t, b);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_NEAR (b.getSample (c, i), dry.getSample (c, i), 1e-6f) << c << " " << i;
}

// At rest a neutral stage is a bit-exact copy; shelves that still hold a tilted signal when the
// tilt goes back to 0 are heard ringing out until they are cleared.
TEST (TiltVolumeStage, ShelvesRingOutAfterTheTiltReturnsToZero)
{
    TiltVolumeStage t;
    t.prepare (48000.0, 2);
    auto b = signals::uniformNoise (2, 4800, 0.5f, 3);
    // From rest at zero tilt, the output must equal the input exactly, not merely within a
    // tolerance.
    t.setTiltDb (0.0f);
    const juce::AudioBuffer<float> dry (b);
    tiltInBlocks (t, b);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_EQ (b.getSample (c, i), dry.getSample (c, i)) << c << " " << i;

    // Tilted for a while, then back to 0 with silence coming in: what the shelves hold comes out.
    auto tilted = signals::uniformNoise (2, 4800, 0.5f, 4);
    t.setTiltDb (6.0f);
    tiltInBlocks (t, tilted);
    t.setTiltDb (0.0f);
    // Sixty-four samples of silence after the tilt returns to 0 must still come out nonzero, from
    // what the shelves hold.
    juce::AudioBuffer<float> after (2, 64);
    after.clear();
    tiltInBlocks (t, after);
    EXPECT_GT (after.getMagnitude (0, 0, 64), 0.0f) << "the shelves' held state must still be heard";

    // After reset the shelves are empty, so a neutral stage is a bit-exact copy again.
    t.reset();
    auto again = signals::uniformNoise (2, 4800, 0.5f, 5);
    const juce::AudioBuffer<float> againDry (again);
    tiltInBlocks (t, again);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < again.getNumSamples(); ++i)
            ASSERT_EQ (again.getSample (c, i), againDry.getSample (c, i)) << c << " " << i;
}

// Sines through the processing path, measured after the shelves settled.
TEST (TiltVolumeStage, ProcessedSinesFollowTiltAndVolume)
{
    struct Case
    {
        double fs;
        float tiltDb, volumeDb;
        double hz, expectedDb, toleranceDb;
    };
    const Case cases[] = {
        { 48000.0, 6.0f, 0.0f, 20.0, -3.0, 0.1 },     { 48000.0, 6.0f, 0.0f, 20000.0, 3.0, 0.1 },
        { 44100.0, 6.0f, 0.0f, 20.0, -3.0, 0.1 },     { 44100.0, 6.0f, 0.0f, 20000.0, 3.0, 0.1 },
        { 48000.0, -6.0f, 0.0f, 20.0, 3.0, 0.1 },     { 48000.0, 6.0f, 0.0f, 1000.0, 0.0, 0.1 },
        { 48000.0, 0.0f, -6.0f, 1000.0, -6.0, 0.01 }, { 48000.0, 12.0f, -6.0f, 20000.0, 0.0, 0.15 },
    };

    for (const auto& c : cases)
    {
        TiltVolumeStage t;
        t.prepare (c.fs, 2);
        t.setTiltDb (c.tiltDb);
        t.setVolumeDb (c.volumeDb);

        // Two seconds of signal; only the second second is measured.
        auto b = stereoSine (c.fs, c.hz, 0.25f, (int) c.fs * 2);
        const double before = channelRmsDb (b, 0, (int) c.fs);
        tiltInBlocks (t, b);
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_NEAR (channelRmsDb (b, ch, (int) c.fs) - before, c.expectedDb, c.toleranceDb)
                << c.fs << " Hz rate, tilt " << c.tiltDb << ", volume " << c.volumeDb << ", " << c.hz << " Hz";
    }

    // The volume law on audio: -6 dB is a factor of 0.501.
    TiltVolumeStage t;
    t.prepare (48000.0, 1);
    t.setVolumeDb (-6.0f);
    float x = 1.0f;
    float* channel[] = { &x };
    // A one-sample block at the default zero tilt shows the volume gain alone.
    t.process (channel, 1, 1);
    EXPECT_NEAR (x, 0.501187f, 1e-5f);
}

TEST (TiltVolumeStage, ChannelsAndBadInput)
{
    TiltVolumeStage t;

    // Before prepare nothing is touched.
    auto b = stereoSine (48000.0, 100.0, 0.5f, 256);
    juce::AudioBuffer<float> dry (b);
    t.setVolumeDb (-6.0f);
    // Unprepared, process leaves audio untouched even with -6 dB of volume set.
    t.process (b);
    EXPECT_EQ (b.getSample (0, 10), dry.getSample (0, 10));

    // Prepared for one channel: a second channel passes unchanged.
    t.prepare (48000.0, 1);
    // The -6 dB volume set before prepare now applies to channel 0, while channel 1 lies beyond
    // the one prepared channel.
    t.process (b);
    EXPECT_NE (b.getSample (0, 10), dry.getSample (0, 10));
    for (int i = 0; i < b.getNumSamples(); ++i)
        ASSERT_EQ (b.getSample (1, i), dry.getSample (1, i));

    // A NaN or infinite sample does not stay in the shelves.
    t.prepare (48000.0, 2);
    t.setTiltDb (6.0f);
    t.setVolumeDb (0.0f);
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        auto noisy = stereoSine (48000.0, 1000.0, 0.5f, 4800);
        noisy.setSample (0, 100, bad);
        t.process (noisy);
        auto next = stereoSine (48000.0, 1000.0, 0.5f, 4800);
        t.process (next);
        for (int i = 2400; i < next.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (next.getSample (0, i))) << i;
        // The second half of the following block must be finite, and the left channel's RMS must
        // match the untouched right within 0.1 dB.
        EXPECT_NEAR (channelRmsDb (next, 0, 2400), channelRmsDb (next, 1, 2400), 0.1);
    }

    // Empty blocks are harmless.
    t.process (nullptr, 2, 0);
    juce::AudioBuffer<float> empty (2, 0);
    t.process (empty);
}
