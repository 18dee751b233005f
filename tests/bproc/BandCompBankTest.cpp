#include "bproc/BandCompBank.h"
#include "BandTestUtils.h"
#include "dsp/Gain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using bandtest::band1k;
using bandtest::filled;

namespace
{
constexpr double compBankRate = 48000.0;
constexpr int compWindow = 2400; // 50 ms at 48 kHz

float dbToAmplitude (double db) { return (float) dbToGainPow (db); }

// A sine at the band centre, continuing its phase across calls; one call is one window.
struct SineSource
{
    double phase = 0.0;
    double frequency = 1091.0;

    void fill (juce::AudioBuffer<float>& buffer, float amplitude)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const float v = amplitude * (float) std::sin (phase);
            phase += bandtest::twoPi * frequency / compBankRate;
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.setSample (c, i, v);
        }
    }
};

struct CompFixture
{
    BandCompBank comp;
    SineSource sine;
    juce::AudioBuffer<float> buffer{ 2, compWindow };

    explicit CompFixture (float targetDb, int band = band1k)
    {
        comp.prepare ({ compBankRate, (juce::uint32) compWindow, 2 });
        setTarget (targetDb, band);
    }

    void setTarget (float targetDb, int band = band1k)
    {
        auto targets = filled (0.0f);
        targets[(size_t) band] = targetDb;
        comp.setCompressionTargets (targets);
    }

    // Runs whole windows of the sine at the given level; returns the band gain afterwards.
    float runWindows (int count, double levelDb, int band = band1k)
    {
        for (int w = 0; w < count; ++w)
        {
            sine.fill (buffer, levelDb <= -200.0 ? 0.0f : dbToAmplitude (levelDb));
            comp.process (juce::dsp::AudioBlock<float> (buffer));
        }
        return comp.getGainsDb()[(size_t) band];
    }
};
} // namespace

TEST (BandCompBank, LoudnessSetsTheGain)
{
    // Gain = -target x clamp((peak dB + 40) / 30, 0, 1), reached from 0 by 65 % steps.
    struct Case
    {
        double levelDb;
        float targetDb;
        float expectedDb;
    };
    const Case cases[] = {
        { -25.0, 6.0f, -3.0f }, { -5.0, 6.0f, -6.0f },  { -10.0, 4.0f, -4.0f },
        { -45.0, 6.0f, 0.0f },  { -25.0, -6.0f, 3.0f }, { -16.0, -9.0f, 7.2f },
    };
    for (const auto& c : cases)
    {
        CompFixture f (c.targetDb);
        const float first = f.runWindows (1, c.levelDb);
        EXPECT_NEAR (first, 0.65f * c.expectedDb, 0.02f) << c.levelDb << " dBFS, target " << c.targetDb;
        EXPECT_NEAR (f.runWindows (30, c.levelDb), c.expectedDb, 0.02f) << c.levelDb << " dBFS, target " << c.targetDb;

        // The gain filter acts on the band: the sine comes out changed by the band gain.
        const double out = bandtest::rms (f.buffer, 0, compWindow / 2, compWindow);
        const double in = dbToAmplitude (c.levelDb) / std::sqrt (2.0);
        EXPECT_NEAR (20.0 * std::log10 (out / in), c.expectedDb, 0.05) << c.levelDb << " dBFS, target " << c.targetDb;
    }
}

TEST (BandCompBank, ReleaseAndSmallTargets)
{
    // A shrinking gain moves a quarter of the way per window.
    CompFixture f (6.0f);
    const float loud = f.runWindows (30, -5.0);
    ASSERT_NEAR (loud, -6.0f, 0.02f);
    f.runWindows (1, -25.0); // this window still holds the detector's loud tail
    const float before = f.comp.getGainsDb()[band1k];
    EXPECT_NEAR (f.runWindows (1, -25.0), 0.75f * before + 0.25f * -3.0f, 0.02f);

    // Silence lets the gain decay by 0.92 per window, once the detector has rung out.
    f.runWindows (30, -5.0);
    f.runWindows (2, -300.0);
    for (int w = 0; w < 5; ++w)
    {
        const float previous = f.comp.getGainsDb()[band1k];
        EXPECT_EQ (f.runWindows (1, -300.0), 0.92f * previous) << w;
    }

    // A target of +-0.4 dB returns the band to 0 dB at the next window end, and its filter to the identity.
    for (float small : { 0.4f, -0.4f })
    {
        CompFixture g (6.0f);
        ASSERT_LT (g.runWindows (10, -5.0), -5.0f);
        g.setTarget (small);
        EXPECT_EQ (g.runWindows (1, -5.0), 0.0f) << small;
        EXPECT_EQ (g.comp.getGainSection (band1k), BiquadCoeffs{}) << small;
    }
}

TEST (BandCompBank, SmallTargetsLeaveAudioBitExact)
{
    BandCompBank comp;
    comp.prepare ({ compBankRate, 512, 2 });
    auto targets = filled (0.0f);
    targets[3] = 0.49f;
    targets[11] = -0.49f;
    targets[20] = std::numeric_limits<float>::quiet_NaN();
    comp.setCompressionTargets (targets);

    juce::AudioBuffer<float> buffer (2, 48000);
    bandtest::fillNoise (buffer, 0.9f, 11);
    juce::AudioBuffer<float> input (buffer);
    bandtest::processInBlocks (buffer, 512, [&comp] (juce::dsp::AudioBlock<float> b) { comp.process (b); });

    EXPECT_TRUE (bandtest::identical (buffer, input));
    EXPECT_EQ (comp.getGainsDb(), filled (0.0f));
}

TEST (BandCompBank, SidechainIsTheChannelMean)
{
    // Opposite channels cancel in the sidechain: nothing is detected.
    CompFixture f (6.0f);
    juce::AudioBuffer<float> buffer (2, compWindow);
    for (int w = 0; w < 5; ++w)
    {
        f.sine.fill (buffer, 0.5f);
        juce::FloatVectorOperations::negate (buffer.getWritePointer (1), buffer.getReadPointer (1), compWindow);
        f.comp.process (juce::dsp::AudioBlock<float> (buffer));
    }
    EXPECT_EQ (f.comp.getGainsDb()[band1k], 0.0f);

    // A third channel counts in the sidechain but is not filtered.
    BandCompBank comp;
    comp.prepare ({ compBankRate, (juce::uint32) compWindow, 2 });
    auto targets = filled (0.0f);
    targets[band1k] = 6.0f;
    comp.setCompressionTargets (targets);
    juce::AudioBuffer<float> three (3, compWindow);
    SineSource sine;
    for (int w = 0; w < 10; ++w)
    {
        sine.fill (three, 0.5f);
        comp.process (juce::dsp::AudioBlock<float> (three));
    }
    EXPECT_LT (comp.getGainsDb()[band1k], -5.0f);
    EXPECT_LT (three.getMagnitude (0, compWindow / 2, compWindow / 2), 0.4f);
    EXPECT_NEAR (three.getMagnitude (2, compWindow / 2, compWindow / 2), 0.5f, 1.0e-3f);
}

TEST (BandCompBank, GainFilterSitsAtTheTargetFrequency)
{
    struct Case
    {
        float targetHz;
        double expectedHz;
    };
    const Case cases[] = { { 3248.0f, 3248.0 },
                           { 0.0f, 1091.0 },
                           { 0.5f, 1091.0 },
                           { 10.0f, 20.0 },
                           { 40000.0f, 23520.0 } };
    for (const auto& c : cases)
    {
        CompFixture f (6.0f);
        auto targetsHz = bandGridFrequencies();
        targetsHz[band1k] = c.targetHz;
        f.comp.setTargetFrequencies (targetsHz);
        ASSERT_NEAR (f.runWindows (30, -5.0), -6.0f, 0.05f);

        const auto section = f.comp.getGainSection (band1k);
        EXPECT_NEAR (bandtest::responseDb (section, c.expectedHz, compBankRate), -6.0, 0.05) << c.targetHz;
        // Float coefficients: at 20 Hz their rounding shows at DC.
        EXPECT_NEAR (bandtest::responseDb (section, 0.0, compBankRate), 0.0, 0.1) << c.targetHz;
    }

    // The detector always listens at the band centre, with its own Q.
    BandCompBank comp;
    comp.prepare ({ compBankRate, 64, 2 });
    comp.setDetectorQ (8.0f);
    const auto detector = comp.getDetectorSection (band1k);
    EXPECT_NEAR (bandtest::responseDb (detector, 1091.0, compBankRate), 0.0, 1.0e-4);
    EXPECT_LT (bandtest::responseDb (detector, 1500.0, compBankRate), -10.0);
}

TEST (BandCompBank, RestartedBandDoesNotReplayOldAudio)
{
    CompFixture f (6.0f);
    ASSERT_LT (f.runWindows (10, -5.0), -5.0f);

    // The band stops mid-window (its filters hold the loud sine's state) and starts again on silence.
    f.setTarget (0.0f);
    juce::AudioBuffer<float> silence (2, 100);
    silence.clear();
    f.comp.process (juce::dsp::AudioBlock<float> (silence));
    f.setTarget (6.0f);
    f.comp.process (juce::dsp::AudioBlock<float> (silence));
    EXPECT_EQ (silence.getMagnitude (0, 100), 0.0f);
}

TEST (BandCompBank, LongBlocksStayInsideTheBuffers)
{
    // Prepared for 64 samples, handed 20 windows at once: taken in prepared-size pieces.
    BandCompBank comp;
    comp.prepare ({ compBankRate, 64, 2 });
    auto targets = filled (0.0f);
    targets[band1k] = 6.0f;
    comp.setCompressionTargets (targets);

    juce::AudioBuffer<float> buffer (2, 20 * compWindow);
    SineSource sine;
    sine.fill (buffer, dbToAmplitude (-5.0));
    comp.process (juce::dsp::AudioBlock<float> (buffer));

    EXPECT_NEAR (comp.getGainsDb()[band1k], -6.0f, 0.05f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));

    // Empty and channel-less blocks are no-ops.
    comp.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, 0));
    juce::dsp::AudioBlock<float> noChannels;
    comp.process (noChannels);
}

// A bank whose bands stopped and settled keeps counting its windows: switched on again after a
// pause, it starts from clean filters and moves its gain at the same window ends as a bank that
// ran over silence all along.
TEST (BandCompBank, AfterARestTheWindowsAndFiltersAreAsIfItHadRunOnSilence)
{
    CompFixture paused (6.0f), ranOnSilence (6.0f);
    ASSERT_LT (paused.runWindows (3, -5.0), -1.0f);
    ranOnSilence.runWindows (3, -300.0);

    // Stopped mid-sine, then a pause of blocks that do not divide the window.
    paused.setTarget (0.0f);
    juce::AudioBuffer<float> pause (2, 1000);
    for (int block = 0; block < 10; ++block)
    {
        bandtest::fillNoise (pause, 0.5f, block);
        paused.comp.process (juce::dsp::AudioBlock<float> (pause));
        pause.clear();
        ranOnSilence.comp.process (juce::dsp::AudioBlock<float> (pause));
    }
    ASSERT_EQ (paused.comp.getGainsDb()[band1k], 0.0f);

    paused.setTarget (6.0f);
    juce::AudioBuffer<float> loud (2, 700);
    for (int block = 0; block < 20; ++block)
    {
        paused.sine.fill (loud, dbToAmplitude (-5.0));
        auto other = loud;
        paused.comp.process (juce::dsp::AudioBlock<float> (loud));
        ranOnSilence.comp.process (juce::dsp::AudioBlock<float> (other));
        ASSERT_EQ (bandtest::largestDifference (loud, other), 0.0f) << "block " << block;
    }
    EXPECT_LT (paused.comp.getGainsDb()[band1k], -1.0f);
}
