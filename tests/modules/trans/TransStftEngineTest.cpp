#include "modules/trans/TransStftEngine.h"
#include "TransRadix2Reference.h"
#include "modules/ModuleTestUtils.h"
#include "support/AllocationProbe.h"
#include "support/StreamRender.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace moduletest;
using testing_support::makeNoise;

namespace
{
constexpr double transRate = 48000.0;

TransSettings transSettings (float ratio, float transientPercent)
{
    TransSettings s;
    s.enabled = true;
    s.compressionUp = ratio;
    s.transient = transientPercent * 0.5f + 50.0f;
    return s;
}

// A tone whose amplitude is given per sample.
juce::AudioBuffer<float> tone (int channels, int length, double hz, const std::function<float (int)>& amplitude)
{
    juce::AudioBuffer<float> b (channels, length);
    for (int i = 0; i < length; ++i)
    {
        const float v = amplitude (i) * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / transRate);
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, v);
    }
    return b;
}

// The applied gain in dB at each output sample, from output over the delayed input where the
// input is large enough to divide by; NaN elsewhere.
std::vector<double> appliedGainDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int delay,
                                   float floor)
{
    std::vector<double> g ((size_t) out.getNumSamples(), std::numeric_limits<double>::quiet_NaN());
    for (int i = delay; i < out.getNumSamples(); ++i)
    {
        const float x = in.getSample (0, i - delay);
        if (std::abs (x) > floor)
            g[(size_t) i] = 20.0 * std::log10 (out.getSample (0, i) / x);
    }
    return g;
}

juce::AudioBuffer<float> renderTrans (TransStftEngine& trans, const juce::AudioBuffer<float>& input,
                                      int blockSize = 512)
{
    auto out = input;
    processInBlocks (out, blockSize, [&] (auto& b) { trans.process (b); });
    return out;
}
} // namespace

TEST (TransStftEngine, SizesFollowTheRate)
{
    struct Row
    {
        double rate;
        int fftSize, kernelHalf, hop, latency;
    };
    const Row rows[] = { { 44100.0, 8192, 2048, 1024, 3072 },
                         { 48000.0, 8192, 2048, 1024, 3072 },
                         { 96000.0, 16384, 4096, 2048, 6144 },
                         { 192000.0, 32768, 8192, 4096, 12288 } };
    for (const auto& row : rows)
    {
        TransStftEngine trans;
        trans.prepare (row.rate, 2);
        EXPECT_EQ (trans.getFftSize(), row.fftSize) << row.rate;
        EXPECT_EQ (trans.getKernelHalf(), row.kernelHalf) << row.rate;
        EXPECT_EQ (trans.getHopSize(), row.hop) << row.rate;
        EXPECT_EQ (trans.getLatencySamples(), row.latency) << row.rate;
    }
}

TEST (TransStftEngine, BandBankHas66SixthOctaveBands)
{
    const auto centres = transBandCentres();
    ASSERT_EQ (centres.size(), 66u);
    EXPECT_DOUBLE_EQ (centres.front(), 12.0);
    EXPECT_NEAR (centres.back(), 21894.7, 0.05);

    TransStftEngine trans;
    trans.prepare (transRate, 2);
    EXPECT_EQ (trans.getNumBands(), 66);
    for (const auto& band : trans.getBands())
    {
        EXPECT_TRUE (juce::isPowerOfTwo (band.fftSize));
        EXPECT_GE (band.fftSize, 2 * (int) band.response.size());
        EXPECT_LE (band.fftSize, trans.getFftSize());
        EXPECT_LE (band.firstBin + (int) band.response.size() - 1, trans.getFftSize() / 2);
    }

    // Centres above 0.525 × rate are left out.
    TransStftEngine low;
    low.prepare (32000.0, 1);
    const auto kept = std::count_if (centres.begin(), centres.end(), [] (double c) { return c <= 0.525 * 32000.0; });
    EXPECT_EQ (low.getNumBands(), (int) kept);

    // Prepared again at the same rate, the bank is kept; at another rate it is built anew.
    const auto* bank = trans.getBands().data();
    trans.prepare (transRate, 1);
    EXPECT_EQ (trans.getBands().data(), bank);
    trans.prepare (44100.0, 1);
    EXPECT_EQ (trans.getNumBands(), 66);
}

// Ratio 1 with TRANSIENT 0 gives a gain of exactly 1: only the delay is left, bit for bit.
// Switched off, the engine hands the input back as it came, undelayed.
TEST (TransStftEngine, NeutralIsTheInputDelayedExactly)
{
    for (double sampleRate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        TransStftEngine trans;
        trans.prepare (sampleRate, 2);
        const int delay = trans.getLatencySamples();
        const auto input = makeNoise (2, delay + 3 * trans.getFftSize(), 0.5f);
        for (int blockSize : { 1, 333, 512 })
        {
            trans.setSettings (transSettings (1.0f, 0.0f));
            trans.reset();
            const auto out = renderTrans (trans, input, blockSize);
            bool exact = true;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    exact = exact && out.getSample (c, i) == (i < delay ? 0.0f : input.getSample (c, i - delay));
            EXPECT_TRUE (exact) << sampleRate << " Hz, blocks of " << blockSize;

            trans.setSettings (TransSettings{});
            EXPECT_TRUE (buffersEqual (renderTrans (trans, input, blockSize), input))
                << "switched off, " << sampleRate << " Hz, blocks of " << blockSize;
            if (sampleRate > 100000.0)
                break; // one block size is enough at the highest rate
        }
    }
}

// A tone at a level of -30 dB (amplitude 0.04416): u = 13.5 dB at ratio 2, so the curve
// half-way between 11.347 and 12.09 dB.
TEST (TransStftEngine, UpwardGainOfAQuietTone)
{
    EXPECT_NEAR (TransStftEngine::upwardCurve (13.5f), 11.7185f, 1e-4f);
    EXPECT_EQ (TransStftEngine::upwardCurve (-1.0f), 0.0f);
    EXPECT_EQ (TransStftEngine::upwardCurve (60.0f), 20.41f);

    for (double hz : { 100.0, 1000.0, 6000.0 })
    {
        TransStftEngine trans;
        trans.prepare (transRate, 1);
        trans.setSettings (transSettings (2.0f, 0.0f));
        const auto input = tone (1, (int) (2.0 * transRate), hz, [] (int) { return 0.04416f; });
        auto out = input;
        juce::AudioBuffer<float> onset (out.getArrayOfWritePointers(), 1, 0, (int) transRate);
        juce::AudioBuffer<float> settled (out.getArrayOfWritePointers(), 1, (int) transRate, (int) transRate);
        processInBlocks (onset, 512, [&] (auto& b) { trans.process (b); });
        trans.liftMeterDb.exchange (0.0f); // the meter holds the lift of the silence before the tone
        processInBlocks (settled, 512, [&] (auto& b) { trans.process (b); });
        const auto gain = appliedGainDb (input, out, trans.getLatencySamples(), 0.02f);
        double lowest = 1e9, highest = -1e9;
        for (size_t i = (size_t) transRate; i < gain.size(); ++i)
            if (!std::isnan (gain[i]))
            {
                lowest = std::min (lowest, gain[i]);
                highest = std::max (highest, gain[i]);
            }
        EXPECT_NEAR (lowest, 11.72, 0.2) << hz << " Hz";
        EXPECT_NEAR (highest, 11.72, 0.2) << hz << " Hz";
        EXPECT_NEAR (trans.liftMeterDb.exchange (0.0f), 11.72f, 0.2f) << hz << " Hz";
    }
}

TEST (TransStftEngine, TransientShapeFollowsItsTable)
{
    struct Row
    {
        float e, slope, maxBoost, threshold;
    };
    const Row rows[] = { { 0.0f, 0.0f, 3.8379f, 1.1f },
                         { 0.1f, 0.12725f, 3.8379f, 1.1f },
                         { 0.3f, 0.35505f, 5.09285f, 1.0282f },
                         { 0.8f, 0.7978f, 8.4407f, 0.8317f },
                         { 1.0f, 0.9372f, 8.7617f, 0.7262f } };
    for (const auto& row : rows)
    {
        const auto s = TransStftEngine::transientShape (row.e);
        EXPECT_NEAR (s.slope, row.slope, 1e-5f) << row.e;
        EXPECT_NEAR (s.maxBoostDb, row.maxBoost, 1e-4f) << row.e;
        EXPECT_NEAR (s.thresholdDb, row.threshold, 1e-4f) << row.e;
    }
}

// A steady tone gets no boost once the slow envelope has caught up; a 12 dB step gets the
// boost of the formula, which then dies away as the slow envelope follows.
TEST (TransStftEngine, TransientBoostOnAStepAndNotOnASteadyTone)
{
    TransStftEngine trans;
    trans.prepare (transRate, 1);
    trans.setSettings (transSettings (1.0f, 100.0f));
    const int step = (int) (2.0 * transRate);
    const auto input =
        tone (1, step + (int) (1.0 * transRate), 5000.0, [&] (int i) { return i < step ? 0.05f : 0.2f; });
    auto out = input;
    juce::AudioBuffer<float> onset (out.getArrayOfWritePointers(), 1, 0, step - 4096);
    juce::AudioBuffer<float> rest (out.getArrayOfWritePointers(), 1, step - 4096, out.getNumSamples() - step + 4096);
    processInBlocks (onset, 512, [&] (auto& b) { trans.process (b); });
    trans.boostMeterDb.exchange (0.0f); // the meter holds the boost of the tone's own start
    processInBlocks (rest, 512, [&] (auto& b) { trans.process (b); });
    const int delay = trans.getLatencySamples();
    const auto gain = appliedGainDb (input, out, delay, 0.02f);

    double steadyWorst = 0.0;
    for (int i = step - (int) (0.5 * transRate); i < step - (int) (0.1 * transRate);
         ++i) // before the look-ahead sees the step
        if (!std::isnan (gain[(size_t) i + (size_t) delay]))
            steadyWorst = std::max (steadyWorst, std::abs (gain[(size_t) i + (size_t) delay]));
    EXPECT_LT (steadyWorst, 1e-4) << "a boost on a steady tone";

    // The formula at TRANSIENT 100: v = (12 - T) × slope, boost = v / (1 + (v/A)^k)^(1/k).
    const auto shape = TransStftEngine::transientShape (1.0f);
    const double v = (12.0 - shape.thresholdDb) * shape.slope;
    const double expected = v / std::pow (1.0 + std::pow (v / shape.maxBoostDb, 4.6432), 1.0 / 4.6432);
    EXPECT_NEAR (expected, 8.13, 0.01);

    double peak = 0.0, after300ms = 0.0;
    for (int i = step - 2048; i < step + (int) (0.6 * transRate); ++i)
    {
        const double g = gain[(size_t) i + (size_t) delay];
        if (std::isnan (g))
            continue;
        peak = std::max (peak, g);
        if (i > step + (int) (0.3 * transRate))
            after300ms = std::max (after300ms, g);
    }
    EXPECT_NEAR (peak, expected, 0.5);
    EXPECT_LT (after300ms, 0.05) << "the boost has not died away 300 ms after the step";
    EXPECT_NEAR (trans.boostMeterDb.exchange (0.0f), (float) peak, 0.05f);
}

// The chain resets TRANS when it is switched on again: H + Kh samples of silence, then the
// new input, never what the lines held before.
TEST (TransStftEngine, ResetGivesSilenceForTheLatency)
{
    TransStftEngine trans;
    trans.prepare (transRate, 2);
    trans.setSettings (transSettings (2.0f, 50.0f));
    auto before = makeNoise (2, 10000, 0.5f, 1);
    renderTrans (trans, before);
    trans.reset();

    const auto input = makeNoise (2, 6000, 0.5f, 2);
    const auto out = renderTrans (trans, input, 480);
    const int delay = trans.getLatencySamples();
    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < delay; ++i)
            ASSERT_EQ (out.getSample (c, i), 0.0f) << "channel " << c << ", sample " << i;
        EXPECT_NE (out.getSample (c, delay), 0.0f) << "the new input follows at once";
    }

    // Reset before the first hop completes, mono at 44.1 kHz: what the line held never comes out.
    TransStftEngine mono;
    mono.prepare (44100.0, 1);
    TransSettings on;
    on.enabled = true;
    mono.setSettings (on);
    auto first = impulseBuffer (1, 1000, 7);
    mono.process (first);
    mono.reset();
    juce::AudioBuffer<float> later (1, 4000);
    later.clear();
    mono.process (later);
    EXPECT_EQ (onlyNonZeroIndex (later, 0), -1) << "an impulse from before the reset came out";
}

// One gain for all channels, from the mean of up to eight of them.
TEST (TransStftEngine, OneGainFromTheMeanOfTheChannels)
{
    const auto quietTone = tone (1, 20000, 440.0, [] (int) { return 0.01f; });
    TransStftEngine mono, stereo, three;
    mono.prepare (transRate, 1);
    stereo.prepare (transRate, 2);
    three.prepare (transRate, 3);
    for (auto* t : { &mono, &stereo, &three })
        t->setSettings (transSettings (4.0f, 80.0f));

    juce::AudioBuffer<float> twin (2, 20000), triple (3, 20000);
    for (int c = 0; c < 2; ++c)
        twin.copyFrom (c, 0, quietTone, 0, 0, 20000);
    for (int c = 0; c < 3; ++c)
        triple.copyFrom (c, 0, quietTone, 0, 0, 20000);
    triple.applyGain (2, 0, 20000, 8.0f); // a loud third channel lowers the shared lift

    const auto m = renderTrans (mono, quietTone), s = renderTrans (stereo, twin), t = renderTrans (three, triple);
    for (int i = 0; i < 20000; ++i)
    {
        ASSERT_EQ (s.getSample (0, i), m.getSample (0, i)) << i;
        ASSERT_EQ (s.getSample (1, i), m.getSample (0, i)) << i;
        ASSERT_EQ (t.getSample (0, i) * 8.0f, t.getSample (2, i)) << "one gain for every channel, " << i;
    }
    const int late = 19000;
    EXPECT_LT (std::abs (t.getSample (0, late)), std::abs (m.getSample (0, late)) * 0.8f);
}

// Up to eight channels are shaped and delayed; any channel beyond them passes as it came.
TEST (TransStftEngine, ChannelsBeyondEightPassUntouched)
{
    TransStftEngine trans;
    trans.prepare (transRate, 10);
    trans.setSettings (transSettings (1.0f, 0.0f));
    constexpr int impulseAt = 7;
    auto buffer = impulseBuffer (10, 4000, impulseAt);
    processInBlocks (buffer, 512, [&] (auto& b) { trans.process (b); });
    for (int c = 0; c < 8; ++c)
    {
        EXPECT_EQ (onlyNonZeroIndex (buffer, c), impulseAt + 3072) << "channel " << c;
        EXPECT_EQ (buffer.getSample (c, impulseAt + 3072), (float) (c + 1)) << "channel " << c;
    }
    EXPECT_EQ (onlyNonZeroIndex (buffer, 8), impulseAt);
    EXPECT_EQ (onlyNonZeroIndex (buffer, 9), impulseAt);
}

// The band transforms run on FFTW; the plain radix-2 transform gives the same gains.
TEST (TransStftEngine, FftwAndRadix2GiveTheSameGains)
{
    TransStftEngine fast, reference;
    reference.setReferenceTransform (std::make_shared<TransRadix2Reference>());
    for (auto* t : { &fast, &reference })
    {
        t->prepare (transRate, 2);
        t->setSettings (transSettings (4.0f, 100.0f));
    }

    // Noise with level steps, so that lift and boost both move.
    auto input = makeNoise (2, 12 * 1024, 0.3f);
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            input.setSample (c, i, input.getSample (c, i) * ((i / 3000) % 2 == 0 ? 0.02f : 1.0f));

    double worst = 0.0;
    for (int hop = 0; hop < 12; ++hop)
    {
        juce::AudioBuffer<float> a (2, 1024), b (2, 1024);
        for (int c = 0; c < 2; ++c)
        {
            a.copyFrom (c, 0, input, c, hop * 1024, 1024);
            b.copyFrom (c, 0, input, c, hop * 1024, 1024);
        }
        fast.process (a);
        reference.process (b);
        for (size_t i = 0; i < fast.getGainCurve().size(); ++i)
            worst = std::max (worst, (double) std::abs (fast.getGainCurve()[i] / reference.getGainCurve()[i] - 1.0f));
    }
    EXPECT_LT (worst, 2e-5) << "relative difference of the gains";
}

TEST (TransStftEngine, SteadyBlocksAllocateNothingAndNonFiniteInputDoesNotStick)
{
    TransStftEngine trans;
    trans.prepare (transRate, 2);
    trans.setSettings (transSettings (8.0f, 100.0f));
    auto block = makeNoise (2, 512, 0.3f);
    {
        allocationprobe::ScopedCount allocations;
        for (int i = 0; i < 20; ++i)
            trans.process (block);
        EXPECT_EQ (allocations.count(), 0);
    }

    auto hostile = makeNoise (2, 512, 0.3f);
    hostile.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    hostile.setSample (1, 4, std::numeric_limits<float>::infinity());
    hostile.setSample (0, 5, 1.0e30f);
    trans.process (hostile);
    for (int i = 0; i < 20; ++i)
    {
        block = makeNoise (2, 512, 0.3f, i);
        trans.process (block);
    }
    for (float g : trans.getGainCurve())
        ASSERT_TRUE (std::isfinite (g));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (block.getSample (c, i)));
}
