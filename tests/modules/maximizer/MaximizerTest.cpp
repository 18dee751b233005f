#include "modules/maximizer/Maximizer.h"
#include "dsp/Gain.h"
#include "support/AllocationProbe.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
juce::AudioBuffer<float> phasedSine (int channels, int samples, double rate, double hz, double peak, double phase = 0.0)
{
    return signals::sine (channels, samples, rate, hz, peak, phase);
}

// Uniform noise, a different fixed seed per channel.
juce::AudioBuffer<float> noisePerChannel (int channels, int samples, float peak, juce::int64 seed = 1)
{
    return signals::uniformNoisePerChannel (channels, samples, peak, seed);
}

// Runs the buffer through in blocks, calling `afterBlock` with the block's end sample.
void maximizeInBlocks (Maximizer& m, juce::AudioBuffer<float>& buffer, int blockSize,
                       const std::function<void (int)>& afterBlock = {})
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        m.process (block);
        if (afterBlock)
            afterBlock (start + n);
    }
}

float peakOf (const juce::AudioBuffer<float>& b, int from)
{
    float p = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from; i < b.getNumSamples(); ++i)
            p = std::max (p, std::abs (b.getSample (c, i)));
    return p;
}

double rmsDb (const juce::AudioBuffer<float>& b, int channel, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return 10.0 * std::log10 (sum / (to - from));
}

MaximizerSettings enabled()
{
    MaximizerSettings s;
    s.enabled = true;
    return s;
}

std::unique_ptr<Maximizer> preparedMaximizer (const MaximizerSettings& s, double rate = 48000.0, int block = 512)
{
    auto m = std::make_unique<Maximizer>();
    m->prepare (rate, block);
    m->setSettings (s);
    return m;
}
} // namespace

// Each mode delays by exactly the latency it reports: a small impulse (every stage linear)
// leaves as one sample at that delay, or, through DIRT's linear-phase filter, centred on it.
TEST (Maximizer, EachModeDelaysByItsCountedLatency)
{
    struct Row
    {
        double rate;
        bool punch, dirtOn;
        int expected;
    };
    const Row rows[] = { { 48000.0, true, false, 14 },     { 48000.0, false, false, 76 },
                         { 48000.0, true, true, 14 + 84 }, { 48000.0, false, true, 160 },
                         { 44100.0, true, false, 13 },     { 44100.0, false, false, 70 },
                         { 44100.0, false, true, 70 + 79 } };
    for (const auto& r : rows)
    {
        for (int channels : { 1, 2 })
        {
            auto s = enabled();
            s.punch = r.punch;
            s.dirtOn = r.dirtOn;
            s.multiband = 0.0f;
            auto mOwner = preparedMaximizer (s, r.rate);
            auto& m = *mOwner;
            ASSERT_EQ (m.getCurrentLatency(), r.expected);

            juce::AudioBuffer<float> b (channels, 1000);
            b.clear();
            for (int c = 0; c < channels; ++c)
                b.setSample (c, 10, 0.01f);
            maximizeInBlocks (m, b, 97);

            const std::string label = std::to_string (r.rate) + (r.punch ? " PUNCH" : " CLEAN")
                                      + (r.dirtOn ? " + DIRT" : "") + ", " + std::to_string (channels) + " channel(s)";
            for (int c = 0; c < channels; ++c)
            {
                const float* y = b.getReadPointer (c);
                int largest = 0;
                for (int i = 0; i < b.getNumSamples(); ++i)
                    if (std::abs (y[i]) > std::abs (y[largest]))
                        largest = i;
                EXPECT_EQ (largest - 10, r.expected) << label;
                if (!r.dirtOn)
                    EXPECT_NEAR (y[largest], 0.01f, 1e-6f) << label << ": a lone sample at unity gain";
                else
                    for (int k = 1; k < 30; ++k)
                        ASSERT_NEAR (y[largest + k], y[largest - k], 1e-9f) << label;
            }
        }
    }
}

// Band PUNCH adds exactly the band limiters' lookahead: its output is band SMOOTH's output
// (the same all-pass split) delayed by N, for a signal both leave untrimmed.
TEST (Maximizer, BandPunchAddsExactlyItsLookahead)
{
    for (bool punch : { true, false })
    {
        auto smooth = enabled();
        smooth.punch = punch;
        smooth.multiband = 1.0f;
        smooth.bandTrim.fill (0.0f);
        auto band = smooth;
        band.multibandPunch = true;
        auto aOwner = preparedMaximizer (smooth);
        auto& a = *aOwner;
        auto bOwner = preparedMaximizer (band);
        auto& b = *bOwner;
        EXPECT_EQ (b.getCurrentLatency() - a.getCurrentLatency(), 14);

        // -80 dBFS: far below the band ceilings that start from the 1e-6 power floor.
        auto inA = noisePerChannel (2, 24000, 1.0e-4f);
        auto inB = inA;
        maximizeInBlocks (a, inA, 512);
        maximizeInBlocks (b, inB, 512);
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = 14; i < 24000; ++i)
                worst = std::max (worst, std::abs (inB.getSample (c, i) - inA.getSample (c, i - 14)));
        // The soft clippers of bands 0 and 1 bend the noise by about 1e-5 of itself; one sample
        // of misalignment would leave errors of the noise's own size.
        EXPECT_LT (worst, 1.0e-8f) << (punch ? "PUNCH" : "CLEAN");
    }
}

// Off: the block is untouched and nothing is measured; meters keep their values.
TEST (Maximizer, DisabledLeavesAudioAndMeasurementAlone)
{
    auto mOwner = preparedMaximizer (enabled());
    auto& m = *mOwner;
    auto loud = noisePerChannel (2, 48000, 0.5f);
    maximizeInBlocks (m, loud, 512);
    ASSERT_TRUE (m.isMeasurementValid());
    const double elapsed = m.getElapsedSeconds();
    const double input = m.getInputLufs();
    const float peakMeter = m.getMeterPeakDbtp();

    MaximizerSettings off = m.getSettings();
    off.enabled = false;
    m.setSettings (off);
    auto in = noisePerChannel (2, 4800, 0.9f, 9);
    const auto reference = in;
    maximizeInBlocks (m, in, 480);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in.getNumSamples(); ++i)
            ASSERT_EQ (in.getSample (c, i), reference.getSample (c, i));
    EXPECT_EQ (m.getElapsedSeconds(), elapsed);
    EXPECT_EQ (m.getInputLufs(), input);
    EXPECT_EQ (m.getMeterPeakDbtp(), peakMeter);

    // Unprepared, enabled: the audio passes untouched too.
    Maximizer unprepared;
    unprepared.setSettings (enabled());
    auto untouched = reference;
    unprepared.process (untouched);
    EXPECT_EQ (untouched.getSample (0, 100), reference.getSample (0, 100));
}

// Mono: the right input is the left, only the left output is written, and it equals both
// outputs of a stereo block with both channels alike.
TEST (Maximizer, MonoIsStereoWithTheSameChannelTwice)
{
    for (bool punch : { true, false })
    {
        auto s = enabled();
        s.punch = punch;
        s.dirtOn = true;
        s.dirt = -3.0f;
        auto monoOwner = preparedMaximizer (s);
        auto& mono = *monoOwner;
        auto stereoOwner = preparedMaximizer (s);
        auto& stereo = *stereoOwner;
        auto one = noisePerChannel (1, 96000, 0.3f, 4);
        juce::AudioBuffer<float> two (2, one.getNumSamples());
        two.copyFrom (0, 0, one, 0, 0, one.getNumSamples());
        two.copyFrom (1, 0, one, 0, 0, one.getNumSamples());
        maximizeInBlocks (mono, one, 512);
        maximizeInBlocks (stereo, two, 512);
        for (int i = 0; i < one.getNumSamples(); ++i)
        {
            ASSERT_EQ (one.getSample (0, i), two.getSample (0, i)) << i;
            ASSERT_EQ (one.getSample (0, i), two.getSample (1, i)) << i;
        }
        EXPECT_EQ (mono.getDriveDb(), stereo.getDriveDb());
    }
}

// BS.1770 loudness of the input: a 997 Hz sine at 0 dBFS in one channel reads −3.01 LUFS, at
// any rate (the K-weighting is designed for the rate).
TEST (Maximizer, InputLoudnessFollowsBs1770)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto s = enabled();
        s.driveLimitDb = 0.0f;
        auto mOwner = preparedMaximizer (s, rate);
        auto& m = *mOwner;
        auto b = phasedSine (2, (int) rate * 6, rate, 997.0, 1.0);
        b.clear (1, 0, b.getNumSamples());
        maximizeInBlocks (m, b, 512);
        EXPECT_NEAR (m.getInputLufs(), -3.01, 0.05) << rate;
        EXPECT_NEAR (m.getShortTermLufs(), -3.01, 0.05) << rate;
    }
}

// The gate: nothing is measured in the first 0.5 s after a reset, nor below −70 LUFS; until
// the first measured sample the drive stays at 0 dB.
TEST (Maximizer, GateHoldsOffForHalfASecondAndForSilence)
{
    auto mOwner = preparedMaximizer (enabled());
    auto& m = *mOwner;
    auto b = noisePerChannel (2, 48000, 0.1f);
    maximizeInBlocks (m, b, 480,
                      [&] (int end)
                      {
                          if (end <= 24000)
                          {
                              EXPECT_FALSE (m.isMeasurementValid()) << end;
                              EXPECT_EQ (m.getDriveDb(), 0.0f) << end;
                              EXPECT_FALSE (m.hasLearned()) << "nothing to save before a valid measurement";
                          }
                      });
    EXPECT_TRUE (m.isMeasurementValid());
    EXPECT_TRUE (m.hasLearned());

    auto quietOwner = preparedMaximizer (enabled());
    auto& quiet = *quietOwner;
    auto whisper = noisePerChannel (2, 96000, 1.0e-4f); // about −83 LUFS
    maximizeInBlocks (quiet, whisper, 512);
    EXPECT_FALSE (quiet.isMeasurementValid());
    EXPECT_EQ (quiet.getDriveDb(), 0.0f);
}

// The drive stays within −12 dB .. the drive limit and moves no faster than 3 dB/s up and
// 12 dB/s down; with a limit of 0 the maximizer only attenuates.
TEST (Maximizer, DriveLawLimitsAndRates)
{
    struct Row
    {
        const char* label;
        float inputPeak, target, limit;
        float expectedEnd;
    };
    const Row rows[] = { { "quiet input rises to the limit", 0.01f, -9.0f, 12.0f, 12.0f },
                         { "loud input falls to the floor", 1.0f, -16.0f, 12.0f, -12.0f },
                         { "a limit of 0 only attenuates", 0.01f, -9.0f, 0.0f, 0.0f } };
    for (const auto& r : rows)
    {
        auto s = enabled();
        s.targetLufs = r.target;
        s.driveLimitDb = r.limit;
        s.ceilingDbtp = 0.0f;
        s.multiband = 0.0f;
        auto mOwner = preparedMaximizer (s);
        auto& m = *mOwner;
        auto b = noisePerChannel (2, 48000 * 12, r.inputPeak);
        float previous = 0.0f, highest = -100.0f, lowest = 100.0f;
        maximizeInBlocks (m, b, 480,
                          [&] (int)
                          {
                              const float d = m.getDriveDb();
                              EXPECT_LE (d - previous, 3.0f * 0.01f + 1e-5f) << r.label;
                              EXPECT_GE (d - previous, -12.0f * 0.01f - 1e-5f) << r.label;
                              EXPECT_EQ (m.getMeterDriveDb(), d);
                              highest = std::max (highest, d);
                              lowest = std::min (lowest, d);
                              previous = d;
                          });
        EXPECT_NEAR (previous, r.expectedEnd, 1e-4) << r.label;
        EXPECT_LE (highest, r.limit) << r.label;
        EXPECT_GE (lowest, -12.0f) << r.label;
    }
}

// Trim and match stay frozen until 3.5 s after the first measured sample after a cold start,
// and adapt at once after a warm one (a reset with a valid measurement).
TEST (Maximizer, TrimAndMatchFreezeOnlyAfterAColdStart)
{
    auto s = enabled();
    s.targetLufs = -5.0f; // out of reach under the ceiling: the trim has an error to correct
    auto mOwner = preparedMaximizer (s);
    auto& m = *mOwner;
    auto b = noisePerChannel (2, 48000 * 5, 0.3f);
    maximizeInBlocks (m, b, 480,
                      [&] (int end)
                      {
                          if (end <= 48000 * 39 / 10) // first measured sample just after 0.5 s
                          {
                              ASSERT_EQ (m.getTrimDb(), 0.0f) << end;
                              ASSERT_EQ (m.getMatchDb(), 0.0f) << end;
                          }
                      });
    EXPECT_GT (m.getTrimDb(), 0.0f);
    EXPECT_LT (m.getMatchDb(), 0.0f);

    // Warm: the trim moves as soon as the short-term loudness has built up, well inside the
    // half second in which nothing is measured yet.
    m.reset();
    const float trimBefore = m.getTrimDb();
    auto again = noisePerChannel (2, 48000 * 45 / 100, 0.3f, 5);
    maximizeInBlocks (m, again, 480);
    EXPECT_GT (m.getTrimDb(), trimBefore) << "a warm start adapts at once";
}

// Loudness match plays an output 4 dB louder than the input 4 dB down, and never raises the
// level of an output quieter than the input.
TEST (Maximizer, LoudnessMatchNeverRaises)
{
    struct Row
    {
        float target;
        double expectedGainDb;
    };
    // The sine in one channel reads −23.0 LUFS: a target 4 LU higher drives it up by 4 dB,
    // one 4 LU lower down by 4 dB.
    for (const Row r : { Row{ -19.0f, 0.0 }, Row{ -27.0f, -4.0 } })
    {
        auto s = enabled();
        s.targetLufs = r.target;
        s.ceilingDbtp = 0.0f;
        s.multiband = 0.0f;
        s.loudnessMatch = true;
        auto mOwner = preparedMaximizer (s);
        auto& m = *mOwner;
        auto b = phasedSine (2, 48000 * 30, 48000.0, 1000.0, 0.1);
        b.applyGain (1, 0, b.getNumSamples(), 0.0f);
        const auto in = b;
        maximizeInBlocks (m, b, 512);
        const int end = b.getNumSamples();
        EXPECT_NEAR (m.getInputLufs(), -23.0, 0.05);
        EXPECT_NEAR (m.getMatchDb(), std::min (0.0, -23.0 - r.target), 0.1);
        EXPECT_NEAR (rmsDb (b, 0, end - 48000, end) - rmsDb (in, 0, end - 48000, end), r.expectedGainDb, 0.2)
            << "target " << r.target << ", drive " << m.getDriveDb() << ", match " << m.getMatchDb();
        EXPECT_LE (m.getMatchDb(), 0.0f);
    }
}

// CLEAN: no sample above C, and for a full-scale sine at a quarter of the rate with its peaks
// half-way between samples, the interpolated half-way values of the output stay at or under Ct.
TEST (Maximizer, CleanHoldsSamplesAndTruePeaks)
{
    for (float ceiling : { -1.0f, 0.0f, -3.0f })
    {
        auto s = enabled();
        s.punch = false;
        s.ceilingDbtp = ceiling;
        s.multiband = 0.0f;
        const float limit = (float) dbToGainPow (ceiling - 0.02), truePeak = (float) dbToGainPow (ceiling - 0.1);

        // The drive is 0 dB until the first measured sample after 0.5 s.
        auto mOwner = preparedMaximizer (s);
        auto& m = *mOwner;
        auto b = phasedSine (2, 20000, 48000.0, 12000.0, 1.0, M_PI / 4.0);
        maximizeInBlocks (m, b, 256);
        EXPECT_LE (peakOf (b, 0), limit) << ceiling;

        const auto& halfway = CleanLimiter::kernels()[1];
        float highest = 0.0f;
        for (int i = 2000; i + 8 < b.getNumSamples(); ++i)
        {
            double v = 0.0;
            for (int k = 0; k < 8; ++k)
                v += halfway[(size_t) k] * b.getSample (0, i + k);
            highest = std::max (highest, (float) std::abs (v));
        }
        EXPECT_LE (highest, truePeak * 1.0001f) << ceiling;
        EXPECT_GT (highest, truePeak * 0.98f) << ceiling << ": limited to the ceiling, not below";

        // Loud noise driven hard: never above C.
        auto hard = enabled();
        hard.punch = false;
        hard.ceilingDbtp = ceiling;
        hard.targetLufs = -5.0f;
        auto drivenOwner = preparedMaximizer (hard);
        auto& driven = *drivenOwner;
        auto n = noisePerChannel (2, 48000 * 6, 0.5f);
        maximizeInBlocks (driven, n, 512);
        EXPECT_LE (peakOf (n, 0), limit) << ceiling;
        EXPECT_LT (driven.getMeterLimitDb(), 0.0f) << ceiling;
    }
}

// PUNCH without DIRT stays under 10^((ceiling − 0.1952)/20); with DIRT either mode is clamped
// to C.
TEST (Maximizer, PunchAndDirtCeilings)
{
    struct Row
    {
        bool punch, dirtOn, multibandPunch;
        double limitDb;
    };
    for (const Row r : { Row{ true, false, false, -0.1952 }, Row{ true, false, true, -0.1952 },
                         Row{ true, true, false, -0.02 }, Row{ false, true, true, -0.02 } })
    {
        for (float ceiling : { -1.0f, -3.0f })
        {
            auto s = enabled();
            s.punch = r.punch;
            s.dirtOn = r.dirtOn;
            s.dirt = -6.0f;
            s.multibandPunch = r.multibandPunch;
            s.ceilingDbtp = ceiling;
            s.targetLufs = -5.0f;
            auto mOwner = preparedMaximizer (s);
            auto& m = *mOwner;
            auto n = noisePerChannel (2, 48000 * 6, 0.7f);
            maximizeInBlocks (m, n, 512);
            EXPECT_LE (peakOf (n, 0), (float) dbToGainPow (ceiling + r.limitDb))
                << (r.punch ? "PUNCH" : "CLEAN") << (r.dirtOn ? " + DIRT" : "") << ", ceiling " << ceiling;
            EXPECT_TRUE (std::isfinite (n.getMagnitude (0, n.getNumSamples())));
        }
    }
}

// Meters: the peak display falls 0.5 dB per block, band meters read 0 where the multiband stage
// is skipped, and a reset returns every meter to its start.
TEST (Maximizer, Meters)
{
    auto s = enabled();
    s.multiband = 1.0f;
    s.bandTrim.fill (1.0f);
    auto mOwner = preparedMaximizer (s);
    auto& m = *mOwner;
    // Bursts of noise: quiet on average, so the drive pushes their peaks into the limiter.
    auto bursts = noisePerChannel (2, 48000 * 6, 0.3f);
    for (int i = 0; i < bursts.getNumSamples(); ++i)
        if (i % 4800 >= 480)
            for (int c = 0; c < 2; ++c)
                bursts.setSample (c, i, bursts.getSample (c, i) * 0.05f);
    float deepestBand = 0.0f, deepestLimit = 0.0f, highestPeak = -70.0f, previousPeak = -70.0f;
    maximizeInBlocks (m, bursts, 512,
                      [&] (int)
                      {
                          for (int b = 0; b < 5; ++b)
                              deepestBand = std::min (deepestBand, m.getMeterBandTrimDb (b));
                          deepestLimit = std::min (deepestLimit, m.getMeterLimitDb());
                          EXPECT_GE (m.getMeterPeakDbtp(), previousPeak - 0.5f - 1e-5f) << "falls 0.5 dB per block";
                          previousPeak = m.getMeterPeakDbtp();
                          highestPeak = std::max (highestPeak, previousPeak);
                      });
    EXPECT_LT (deepestBand, -1.0f);
    EXPECT_LT (deepestLimit, -1.0f);
    EXPECT_GE (deepestLimit, -60.0f);
    EXPECT_GT (highestPeak, -3.0f);
    EXPECT_LE (highestPeak, -1.0f - 0.1952f + 1e-4f) << "PUNCH stays under its clip level";

    s.multiband = 0.0f;
    m.setSettings (s);
    const float peakBefore = m.getMeterPeakDbtp();
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    m.process (silence);
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ (m.getMeterBandTrimDb (b), 0.0f) << b;
    EXPECT_NEAR (m.getMeterPeakDbtp(), std::max (-70.0f, peakBefore - 0.5f), 0.3f)
        << "the tail still leaves the lookahead";

    m.reset();
    EXPECT_EQ (m.getMeterDriveDb(), 0.0f);
    EXPECT_EQ (m.getMeterLimitDb(), 0.0f);
    EXPECT_EQ (m.getMeterLufs(), -70.0f);
    EXPECT_EQ (m.getMeterPeakDbtp(), -70.0f);
}

// The learned values go out and come back: a new instance given them resumes at the learned
// drive in its first block, and trims and matches at once.
TEST (Maximizer, LearnedValuesRoundTrip)
{
    auto s = enabled();
    s.multiband = 0.0f;
    s.ceilingDbtp = 0.0f;
    auto firstOwner = preparedMaximizer (s);
    auto& first = *firstOwner;
    auto music = phasedSine (2, 48000 * 20, 48000.0, 220.0, 0.05);
    maximizeInBlocks (first, music, 512);
    ASSERT_TRUE (first.hasLearned());
    const auto learned = first.getLearned();
    EXPECT_NEAR (learned[Maximizer::learnedInputLufs], first.getInputLufs(), 1e-4);
    EXPECT_NEAR (learned[Maximizer::learnedDriveDb], first.getDriveDb(), 1e-6);
    EXPECT_GT (learned[Maximizer::learnedDriveDb], 6.0f) << "a quiet sine is driven up";

    auto secondOwner = preparedMaximizer (s);
    auto& second = *secondOwner;
    second.setPendingLearned (learned);
    EXPECT_EQ (second.getLearned(), learned) << "a pending set is saved as it is";
    auto block = phasedSine (2, 4800, 48000.0, 220.0, 0.05);
    const auto in = block;
    second.process (block);
    EXPECT_TRUE (second.isMeasurementValid());
    EXPECT_NEAR (rmsDb (block, 0, 2400, 4800) - rmsDb (in, 0, 2400 - 14, 4800 - 14), learned[Maximizer::learnedDriveDb],
                 0.1)
        << "the learned drive at once, not a ramp from 0 dB";
    EXPECT_NEAR (second.getDriveDb(), learned[Maximizer::learnedDriveDb], 0.05);
}

// Hostile imports: a non-finite value or a loudness no measurement gives drops the whole set
// (the maximizer then measures from nothing); absurd gains are clamped, and the drive applied at
// once never exceeds the drive limit.
TEST (Maximizer, HostileImports)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        const char* label;
        Maximizer::Learned values;
        bool adopted;
        Maximizer::Learned expected;
    };
    const Row rows[] = {
        { "NaN loudness", { nan, -9, -9, 3, 0, 0 }, false, {} },
        { "infinite drive", { -12, -9, -9, inf, 0, 0 }, false, {} },
        { "negative infinite match", { -12, -9, -9, 3, 0, -inf }, false, {} },
        { "nan, inf and huge values", { nan, inf, 1.0e30f, -1.0e30f, 1.0e30f, 1.0e30f }, false, {} },
        { "unread loudness of 0 LUFS beside huge values", { 0, 0, 1.0e30f, -1.0e30f, 1.0e30f, 1.0e30f }, false, {} },
        { "input loudness far above full scale", { 1.0e30f, -9, -9, 3, 0, 0 }, false, {} },
        { "input loudness under the gate", { -80, -9, -9, 3, 0, 0 }, false, {} },
        { "output loudness below silence", { -14, -130, -9, 3, 0, 0 }, false, {} },
        { "output loudness beyond any measurement", { -14, -9, 500, 3, 0, 0 }, false, {} },
        { "absurd gains", { -14, -9, -9, 1.0e30f, 50, 5 }, true, { -14, -9, -9, 18, 9, 0 } },
        { "absurd gains the other way", { -14, -9, -9, -1.0e30f, -50, -1000 }, true, { -14, -9, -9, -12, -3, -80 } },
        { "the ends of what a measurement gives", { -70, 100, -121, 5, 1, -2 }, true, { -70, 100, -121, 5, 1, -2 } },
        { "a measurement of samples far above full scale", { 80, -9, -9, 5, 1, -2 }, true, { 80, -9, -9, 5, 1, -2 } },
        { "sound values", { -14, -9, -9.5f, 5, 1, -2 }, true, { -14, -9, -9.5f, 5, 1, -2 } },
    };
    for (const auto& r : rows)
    {
        auto s = enabled();
        s.driveLimitDb = 12.0f;
        s.multiband = 0.0f;
        auto mOwner = preparedMaximizer (s);
        auto& m = *mOwner;
        m.setPendingLearned (r.values);
        EXPECT_EQ (m.hasLearned(), r.adopted) << r.label;
        if (r.adopted)
        {
            EXPECT_EQ (m.getLearned(), r.expected) << r.label;
        }

        // Quiet enough that the limiter leaves it alone: the first block shows the drive as it
        // is applied at once.
        auto b = noisePerChannel (2, 4800, 0.01f);
        const auto in = b;
        maximizeInBlocks (m, b, 480);
        const int latency = m.getCurrentLatency();
        const double firstBlockGainDb = rmsDb (b, 0, 100, 480) - rmsDb (in, 0, 100 - latency, 480 - latency);
        EXPECT_LE (firstBlockGainDb, 12.0 + 0.1) << r.label;
        if (!r.adopted)
        {
            EXPECT_NEAR (firstBlockGainDb, 0.0, 0.1) << r.label << ": a cold start, drive 0 dB";
        }
        EXPECT_EQ (m.isMeasurementValid(), r.adopted) << r.label;
        EXPECT_TRUE (std::isfinite (b.getMagnitude (0, b.getNumSamples()))) << r.label;
        EXPECT_TRUE (std::isfinite (m.getInputLufs()) && std::isfinite (m.getOutputLufs8s())) << r.label;
        EXPECT_GE (m.getDriveDb(), -12.0f) << r.label;
        EXPECT_LE (m.getDriveDb(), 12.0f) << r.label;
    }

    // A set arriving while the maximizer is off is still adopted at the next block.
    Maximizer off;
    off.prepare (48000.0, 64);
    off.setPendingLearned ({ -14, -9, -9, 5, 1, -2 });
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    off.process (block);
    EXPECT_TRUE (off.isMeasurementValid());
    EXPECT_EQ (off.getDriveDb(), 5.0f);
}

// A stage switched on again never replays audio it held before: PUNCH, CLEAN and DIRT each
// start from silence when they come back.
TEST (Maximizer, StagesSwitchedBackDoNotReplay)
{
    auto s = enabled();
    s.dirtOn = true;
    s.multiband = 0.0f; // the split's filters would still ring
    auto mOwner = preparedMaximizer (s);
    auto& m = *mOwner;
    auto loud = noisePerChannel (2, 4800, 0.5f);
    maximizeInBlocks (m, loud, 480);

    s.punch = false;
    s.dirtOn = false;
    m.setSettings (s);
    juce::AudioBuffer<float> silence (2, 960);
    silence.clear();
    m.process (silence); // CLEAN sees only silence

    s.punch = true;
    s.dirtOn = true;
    m.setSettings (s);
    silence.clear();
    m.process (silence);
    EXPECT_EQ (peakOf (silence, 0), 0.0f);
}

// Bad samples enter as silence or limited: nothing non-finite comes out or sticks.
TEST (Maximizer, NonFiniteInputDoesNotStick)
{
    for (bool punch : { true, false })
    {
        auto s = enabled();
        s.punch = punch;
        s.dirtOn = true;
        auto mOwner = preparedMaximizer (s);
        auto& m = *mOwner;
        auto b = noisePerChannel (2, 2048, 0.3f);
        b.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
        b.setSample (1, 200, std::numeric_limits<float>::infinity());
        b.setSample (0, 300, -1.0e30f);
        maximizeInBlocks (m, b, 512);
        auto after = noisePerChannel (2, 48000, 0.3f, 3);
        maximizeInBlocks (m, after, 512);
        EXPECT_TRUE (std::isfinite (b.getMagnitude (0, b.getNumSamples())));
        EXPECT_TRUE (std::isfinite (after.getMagnitude (0, after.getNumSamples())));
        EXPECT_GT (after.getMagnitude (0, 40000, 8000), 0.05f) << "still playing";
        EXPECT_TRUE (std::isfinite (m.getInputLufs()));
    }
}

// Nothing allocates outside prepare, in any mode.
TEST (Maximizer, ProcessDoesNotAllocate)
{
    if (!allocationprobe::available())
        GTEST_SKIP() << "no allocation counting under a sanitizer";
    auto s = enabled();
    auto mOwner = preparedMaximizer (s);
    auto& m = *mOwner;
    auto b = noisePerChannel (2, 512, 0.5f);
    long allocations = 0;
    for (int mode = 0; mode < 8; ++mode)
    {
        s.punch = (mode & 1) != 0;
        s.dirtOn = (mode & 2) != 0;
        s.multibandPunch = (mode & 4) != 0;
        s.loudnessMatch = true;
        m.setSettings (s);
        allocationprobe::ScopedCount count;
        for (int i = 0; i < 20; ++i)
            m.process (b);
        m.reset();
        m.setPendingLearned ({ -14, -9, -9, 5, 1, -2 });
        m.process (b);
        allocations += count.count();
    }
    EXPECT_EQ (allocations, 0);
}

// A rate that is not a positive number prepares for 48 kHz instead of designing NaN filters.
TEST (Maximizer, UnusableRatePreparesForFortyEightKilohertz)
{
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        auto s = enabled();
        s.punch = false;
        s.dirtOn = true;
        auto mOwner = preparedMaximizer (s, rate);
        auto& m = *mOwner;
        EXPECT_EQ (m.getSampleRate(), 48000.0) << rate;
        EXPECT_EQ (m.getCurrentLatency(), 76 + 84) << rate;
        auto b = noisePerChannel (2, 48000, 0.5f);
        maximizeInBlocks (m, b, 512);
        EXPECT_TRUE (std::isfinite (b.getMagnitude (0, b.getNumSamples()))) << rate;
        EXPECT_GT (b.getMagnitude (0, 24000, 24000), 0.1f) << rate;
    }
}
