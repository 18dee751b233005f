#include "modules/post/AutoGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A stereo 1 kHz sine that runs on across blocks, and a stand-in chain of a fixed gain between
// the input capture and auto gain.
struct ChainRun
{
    double fs = 48000.0;
    int blockSize = 512;
    double phase = 0.0;

    juce::AudioBuffer<float> nextInput (float amplitude)
    {
        juce::AudioBuffer<float> b (2, blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto v = (float) (amplitude * std::sin (phase));
            b.setSample (0, i, v);
            b.setSample (1, i, 0.5f * v);
            phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / fs;
        }
        return b;
    }

    // Returns the output of the last block and its input times the chain gain.
    std::pair<juce::AudioBuffer<float>, juce::AudioBuffer<float>> run (AutoGain& a, float amplitude, float chainDb,
                                                                       double seconds)
    {
        juce::AudioBuffer<float> out, chained;
        for (int b = 0; b < (int) (seconds * fs / blockSize); ++b)
        {
            out = nextInput (amplitude);
            a.captureInput (out);
            out.applyGain (juce::Decibels::decibelsToGain (chainDb));
            chained = out;
            a.process (out);
        }
        return { out, chained };
    }
};

void prepareAutoGain (AutoGain& a)
{
    a.prepare ({ 48000.0, 512, 2 });
    a.setUseKWeighting (true);
}

float peakRatioDb (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in)
{
    return juce::Decibels::gainToDecibels (out.getMagnitude (0, 0, out.getNumSamples()))
           - juce::Decibels::gainToDecibels (in.getMagnitude (0, 0, in.getNumSamples()));
}
} // namespace

TEST (AutoGain, PrepareSizesTheCopyAndDesigns)
{
    AutoGain a;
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

TEST (AutoGain, LearnsTheChainsLevelChangeWithinTheLimits)
{
    struct Case
    {
        float chainDb, settledDb;
    };
    const Case cases[] = { { 6.0f, -6.0f }, { -6.0f, 6.0f }, { 30.0f, -18.0f }, { -30.0f, 18.0f }, { 0.0f, 0.0f } };
    for (const auto& c : cases)
    {
        AutoGain a;
        prepareAutoGain (a);
        ChainRun chain;

        // 0.7 s adaptation: about 63 % of the way after 0.7 s.
        chain.run (a, 0.1f, c.chainDb, 0.7);
        EXPECT_NEAR (a.getGainDb(), 0.632f * c.settledDb, 0.25f + 0.02f * std::abs (c.settledDb)) << c.chainDb;
        EXPECT_TRUE (a.hasLearnedGain());

        const auto [out, chained] = chain.run (a, 0.1f, c.chainDb, 4.3);
        EXPECT_NEAR (a.getGainDb(), c.settledDb, 0.1f) << c.chainDb;
        EXPECT_NEAR (peakRatioDb (out, chained), c.settledDb, 0.1f) << c.chainDb;
        EXPECT_NEAR (a.getAppliedGain(), juce::Decibels::decibelsToGain (a.getGainDb()), 1e-6f);
    }
}

TEST (AutoGain, OffPassesTheBlockAndKeepsTheLearnedGain)
{
    AutoGain a;
    prepareAutoGain (a);
    ChainRun chain;
    chain.run (a, 0.1f, 6.0f, 5.0);
    const float learned = a.getGainDb();
    ASSERT_NEAR (learned, -6.0f, 0.1f);

    a.setEnabled (false);
    const auto [out, chained] = chain.run (a, 0.1f, 12.0f, 1.0);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (c, i), chained.getSample (c, i));
    EXPECT_EQ (a.getGainDb(), learned);
    EXPECT_EQ (a.getAppliedGain(), 1.0f);

    // Switched on again, the first block ramps from unity to the held gain.
    a.setEnabled (true);
    auto in = chain.nextInput (0.1f);
    a.captureInput (in);
    auto block = in;
    a.process (block);
    EXPECT_FLOAT_EQ (block.getSample (0, 100),
                     in.getSample (0, 100) * (1.0f + (a.getAppliedGain() - 1.0f) * 100.0f / 511.0f));
    EXPECT_NEAR (a.getAppliedGain(), juce::Decibels::decibelsToGain (learned), 0.01f);
}

TEST (AutoGain, QuietInputFreezesTheGain)
{
    const float quiet = juce::Decibels::decibelsToGain (-70.0f);

    // Nothing learned yet: unity, whatever the chain does.
    AutoGain fresh;
    prepareAutoGain (fresh);
    ChainRun chain;
    const auto [out, chained] = chain.run (fresh, quiet, 12.0f, 2.0);
    EXPECT_FALSE (fresh.hasLearnedGain());
    EXPECT_EQ (fresh.getGainDb(), 0.0f);
    EXPECT_EQ (out.getSample (0, 200), chained.getSample (0, 200));

    // A learned gain is held and applied, not chased.
    AutoGain held;
    prepareAutoGain (held);
    held.setPendingLearnedDb (-6.0f);
    const auto [heldOut, heldChained] = chain.run (held, quiet, 12.0f, 2.0);
    EXPECT_EQ (held.getGainDb(), -6.0f);
    EXPECT_NEAR (peakRatioDb (heldOut, heldChained), -6.0f, 0.01f);
}

TEST (AutoGain, RestoredGainIsAdoptedOnlyWhenFinite)
{
    struct Case
    {
        float restored, adopted;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const Case cases[] = { { 25.0f, 18.0f }, { -25.0f, -18.0f }, { 4.5f, 4.5f },
                           { nan, 3.0f },    { inf, 3.0f },      { -inf, 3.0f } };

    for (const auto& c : cases)
    {
        AutoGain a;
        prepareAutoGain (a);
        a.setPendingLearnedDb (3.0f);
        a.process (nullptr, 2, 0); // adopted at the next block, even an empty one
        ASSERT_EQ (a.getGainDb(), 3.0f);

        a.setPendingLearnedDb (c.restored);
        EXPECT_EQ (a.getGainDb(), c.adopted) << "while it waits, the value a save writes";

        juce::AudioBuffer<float> block (2, 64);
        block.clear();
        a.captureInput (block);
        a.process (block);
        EXPECT_EQ (a.getGainDb(), c.adopted) << c.restored;
        EXPECT_TRUE (std::isfinite (a.getAppliedGain()));
        EXPECT_NEAR (a.getAppliedGain(), juce::Decibels::decibelsToGain (c.adopted), 1e-5f) << c.restored;
    }
}

// The gain moves along one straight line per block; a one-sample block jumps to the target.
TEST (AutoGain, RampsAcrossTheBlock)
{
    for (int n : { 1, 2, 5, 512 })
    {
        AutoGain a;
        prepareAutoGain (a);
        a.setPendingLearnedDb (-12.0f);
        a.setEnabled (false);
        a.process (nullptr, 2, 0); // adopts, then off: applied gain back to 1
        ASSERT_EQ (a.getAppliedGain(), 1.0f);
        a.setEnabled (true);

        juce::AudioBuffer<float> block (1, n);
        block.clear();
        a.captureInput (block); // a silent input: the held gain is the target
        for (int i = 0; i < n; ++i)
            block.setSample (0, i, 1.0f);
        a.process (block);

        const float target = juce::Decibels::decibelsToGain (-12.0f);
        for (int k = 0; k < n; ++k)
        {
            const float expected = n == 1 ? target : 1.0f + (target - 1.0f) * (float) k / (float) (n - 1);
            EXPECT_NEAR (block.getSample (0, k), expected, 1e-6f) << n << " " << k;
        }
        EXPECT_EQ (a.getAppliedGain(), target);
    }
}

TEST (AutoGain, OversizedBlocksAndBadSamplesAreSafe)
{
    AutoGain a;
    a.setUseKWeighting (true);
    a.prepare ({ 48000.0, 64, 2 });

    // A block longer and wider than prepared: the copy takes what fits and is never grown.
    juce::AudioBuffer<float> big (3, 200);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 200; ++i)
            big.setSample (c, i, 0.001f * (float) (i + c));
    a.captureInput (big);
    EXPECT_EQ (a.getInputCopy().getNumSamples(), 64);
    EXPECT_EQ (a.getInputCopy().getNumChannels(), 2);
    EXPECT_EQ (a.getInputCopy().getSample (1, 63), big.getSample (1, 63));
    a.process (big);
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (std::isfinite (big.getSample (2, i)));

    // NaN, infinite and huge samples neither poison the learned gain nor the audio after them.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0e30f })
    {
        AutoGain b;
        prepareAutoGain (b);
        ChainRun chain;
        chain.blockSize = 64;
        chain.run (b, 0.1f, 6.0f, 1.0);
        auto in = chain.nextInput (0.1f);
        in.setSample (0, 10, bad);
        b.captureInput (in);
        b.process (in);
        chain.run (b, 0.1f, 6.0f, 6.0);
        EXPECT_NEAR (b.getGainDb(), -6.0f, 0.1f) << bad;
    }
}
