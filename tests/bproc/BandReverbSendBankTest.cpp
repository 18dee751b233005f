/*
 * Tests BandReverbSendBank, which adds to each block the band-passed input, scaled by each band's
 * send and convolved with a decaying noise impulse, along with the functions that size and build
 * that impulse. The reference result is a direct convolution in double precision, normalised as
 * expectedReverb describes, and expectAddedReverb compares it sample by sample with what the bank
 * added on top of the dry input. A new reverb time is built off the calling thread, so
 * waitUntilSounding polls the sounding length with real sleeps, which is why these tests depend on
 * timing. Other tests cover idling at zero send, resting after the tail, waking without old filter
 * state and keeping non-finite input out of the tail.
 */
#include "bproc/BandReverbSendBank.h"
#include "BandShapingTestUtils.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using bandtest::filled;
using shapingtest::oneBand;
using shapingtest::shapingRate;

namespace
{
// Prepares a bank at the shared test rate of 48 kHz, which the tests expect to start from a 1 s
// time and a 72000-sample impulse.
std::unique_ptr<BandReverbSendBank> preparedReverbSendBank (int channels, juce::uint32 block)
{
    auto bank = std::make_unique<BandReverbSendBank>();
    bank->prepare ({ shapingRate, block, (juce::uint32) channels });
    return bank;
}

// A burst of noise at the start, silence after it.
juce::AudioBuffer<float> burst (int channels, int length, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (channels, length);
    buffer.clear();
    // 300 samples of noise at amplitude 0.5; the tests that follow scan for output only after
    // sample 300, where only the tail can sound.
    juce::AudioBuffer<float> noise (channels, 300);
    bandtest::fillNoise (noise, 0.5f, seed);
    for (int c = 0; c < channels; ++c)
        buffer.copyFrom (c, 0, noise, c, 0, 300);
    return buffer;
}

// What the bank must add: per channel, the send times the band-pass of the input, convolved with
// that channel's impulse scaled the way the framework normalises (0.125 over the root of the
// larger channel energy).
std::vector<std::vector<double>> expectedReverb (const juce::AudioBuffer<float>& input, size_t band, float send,
                                                 const ReverbImpulse& impulse)
{
    const auto& h = impulse.samples;
    // The scale uses the larger of the two channel energies: channel energies of 4 and 9 would
    // give 0.125 / 3 for both channels.
    double energy = 0.0;
    for (int c = 0; c < h.getNumChannels(); ++c)
    {
        double e = 0.0;
        for (int j = 0; j < h.getNumSamples(); ++j)
            e += (double) h.getSample (c, j) * h.getSample (c, j);
        energy = std::max (energy, e);
    }
    const double scale = 0.125 / std::sqrt (energy);

    std::vector<std::vector<double>> out;
    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        // A fresh filter for each channel starts from silence, as the bank's filters do right
        // after prepare.
        auto filter = shapingtest::bandPass (band);
        std::vector<double> wet ((size_t) input.getNumSamples());
        for (size_t i = 0; i < wet.size(); ++i)
            wet[i] = send * filter.processSample (input.getSample (c, (int) i));

        std::vector<double> y (wet.size(), 0.0);
        const float* hc = h.getReadPointer (c);
        // Causal direct convolution cut at the output length; j <= m keeps the wet index from
        // going negative, and the cost grows with output length times impulse length.
        for (size_t m = 0; m < y.size(); ++m)
            for (size_t j = 0; j <= m && j < (size_t) h.getNumSamples(); ++j)
                y[m] += scale * hc[j] * wet[m - j];
        out.push_back (std::move (y));
    }
    return out;
}

void expectAddedReverb (const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& input, int offset,
                        const std::vector<std::vector<double>>& expected, const juce::String& label)
{
    for (int c = 0; c < input.getNumChannels(); ++c)
        for (size_t i = 0; i < expected[(size_t) c].size(); ++i)
        {
            const int at = offset + (int) i;
            // The bank adds its reverb onto the dry signal, so the dry input is subtracted; 2e-5
            // allows for the bank working in float.
            const double added = output.getSample (c, at) - input.getSample (c, at);
            ASSERT_NEAR (added, expected[(size_t) c][i], 2e-5) << label << ", channel " << c << ", sample " << i;
        }
}

// Runs silent blocks, slowly in real time, until the convolution plays an impulse of this length
// and has crossfaded to it.
bool waitUntilSounding (BandReverbSendBank& bank, int length, int channels)
{
    juce::AudioBuffer<float> silence (channels, 64);
    // Up to 12000 attempts of 5 ms each give the background build about a minute before the wait
    // gives up.
    for (int attempt = 0; attempt < 12000 && bank.getSoundingImpulseLength() != length; ++attempt)
    {
        silence.clear();
        bank.process (silence);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    // 100 blocks of 64 samples is 6400 samples, more than the 2400 samples of a 50 ms crossfade at
    // 48 kHz.
    for (int block = 0; block < 100; ++block) // past the 50 ms crossfade
    {
        silence.clear();
        bank.process (silence);
    }
    return bank.getSoundingImpulseLength() == length;
}
} // namespace

TEST (ReverbImpulse, LengthDecayAndNoiseFollowTheReverbTime)
{
    struct Case
    {
        float seconds;
        double rate;
        int length;
    };
    // The length is 1.5 reverb times in samples: 1 s at 48 kHz gives 72000 and 0.5 s at 44.1 kHz
    // gives 33075, while a time of 0 still yields a single sample.
    const Case cases[] = { { 1.0f, 48000.0, 72000 },
                           { 0.02f, 48000.0, 1440 },
                           { 0.5f, 44100.0, 33075 },
                           { 2.0f, 96000.0, 288000 },
                           { 0.0f, 48000.0, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (reverbImpulseLength (c.seconds, c.rate), c.length) << c.seconds << " s at " << c.rate;

    // One reverb time of decay is e^3 in amplitude; the noise is centred and within +-1.
    const float t = 0.5f;
    const auto impulse = makeReverbImpulse (t, shapingRate, 1234);
    ASSERT_EQ (impulse.samples.getNumChannels(), 2);
    ASSERT_EQ (impulse.samples.getNumSamples(), 36000);
    const int window = 2400;
    for (int c = 0; c < 2; ++c)
    {
        const double early = bandtest::rms (impulse.samples, c, 0, window);
        // For t = 0.5 s, one reverb time is 24000 samples; each window is 2400 samples, or 50 ms.
        const double oneTimeLater = bandtest::rms (impulse.samples, c, 24000, 24000 + window);
        EXPECT_NEAR (std::log (early / oneTimeLater), 3.0, 0.15) << "channel " << c;
        EXPECT_LE (impulse.samples.getMagnitude (c, 0, 36000), 1.0f);

        double mean = 0.0;
        for (int j = 0; j < window; ++j)
            mean += impulse.samples.getSample (c, j);
        EXPECT_NEAR (mean / window, 0.0, 0.03);
    }

    // The seed reproduces an impulse; channel 1 continues the sequence instead of repeating it.
    EXPECT_TRUE (bandtest::identical (makeReverbImpulse (t, shapingRate, 1234).samples, impulse.samples));
    // Replaying the seed takes 36000 draws for channel 0, so the next draw, mapped to the range -1
    // to 1, has to be channel 1's first sample.
    juce::Random sequence (1234);
    for (int j = 0; j < 36000; ++j)
        sequence.nextFloat();
    EXPECT_FLOAT_EQ (impulse.samples.getSample (1, 0), 2.0f * sequence.nextFloat() - 1.0f);
}

TEST (ReverbImpulse, EveryBuildDrawsNewNoise)
{
    // Two banks (as two runs of the plug-in) and two builds of the same time: uncorrelated noise.
    auto first = preparedReverbSendBank (2, 512);
    auto second = preparedReverbSendBank (2, 512);
    // Each prepared bank picks its own seed, so two instances never share a tail.
    ASSERT_NE (first->getImpulseSeed(), second->getImpulseSeed());

    const auto a = makeReverbImpulse (1.0f, shapingRate, first->getImpulseSeed());
    const auto b = makeReverbImpulse (1.0f, shapingRate, second->getImpulseSeed());
    const auto correlation = [] (const float* x, const float* y, int n)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = 0; i < n; ++i)
        {
            xy += (double) x[i] * y[i];
            xx += (double) x[i] * x[i];
            yy += (double) y[i] * y[i];
        }
        return xy / std::sqrt (xx * yy);
    };
    const int n = a.samples.getNumSamples();
    // Across 72000 samples, two independent noise sequences correlate well below 0.05, both
    // between banks and between the channels of a single impulse.
    EXPECT_LT (std::abs (correlation (a.samples.getReadPointer (0), b.samples.getReadPointer (0), n)), 0.05);
    EXPECT_LT (std::abs (correlation (a.samples.getReadPointer (0), a.samples.getReadPointer (1), n)), 0.05);

    const auto c = makeRandomReverbImpulse (1.0f, shapingRate);
    const auto d = makeRandomReverbImpulse (1.0f, shapingRate);
    EXPECT_NE (c.seed, d.seed);
    EXPECT_LT (std::abs (correlation (c.samples.getReadPointer (0), d.samples.getReadPointer (0), n)), 0.05);
}

TEST (BandReverbSendBank, SendsAtZeroLeaveTheSignalBitExactAndCostNothing)
{
    // A tiny send, a negative send and NaN are all expected to count as off, exactly like 0.
    for (const float send : { 0.0f, 0.0009f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        juce::ScopedNoDenormals noDenormals;
        auto bank = preparedReverbSendBank (2, 512);
        bank->setSends (filled (send));
        // With every send off, the convolution must report idle before any block is processed.
        EXPECT_TRUE (bank->isConvolutionIdle()) << "idle from the start";

        juce::AudioBuffer<float> buffer (2, 4096);
        bandtest::fillNoise (buffer, 0.8f, 3);
        const auto input = buffer;
        bandtest::processInBlocks (buffer, 512, [&] (auto block) { bank->process (block); });
        EXPECT_TRUE (bandtest::identical (buffer, input)) << send;
        EXPECT_TRUE (bank->isConvolutionIdle()) << send;
    }
}

TEST (BandReverbSendBank, AddsTheBandConvolvedWithItsImpulseWithoutLatency)
{
    struct Case
    {
        int channels;
        juce::uint32 prepared;
        int blockSize, length;
    };
    // The cases cover blocks longer than prepared (1000 against 64), mono, single-sample blocks
    // and a block size that is not a power of two (480).
    const Case cases[] = {
        { 2, 512, 512, 8192 }, { 2, 64, 1000, 8192 } /* longer than prepared */,
        { 1, 256, 256, 4096 }, { 2, 1, 1, 1536 },
        { 2, 480, 480, 4800 },
    };
    const size_t band = 12;
    const float send = 0.7f;

    for (const auto& c : cases)
    {
        juce::ScopedNoDenormals noDenormals;
        auto bank = preparedReverbSendBank (c.channels, c.prepared);
        bank->setSends (oneBand (band, send));

        auto buffer = burst (c.channels, c.length, 17);
        const auto input = buffer;
        bandtest::processInBlocks (buffer, c.blockSize, [&] (auto block) { bank->process (block); });

        const auto impulse = makeReverbImpulse (1.0f, shapingRate, bank->getImpulseSeed());
        const auto label = juce::String (c.channels) + " channels, blocks of " + juce::String (c.blockSize);
        // Comparing from sample 0 with an offset of 0 is what proves the convolution adds no
        // latency.
        expectAddedReverb (buffer, input, 0, expectedReverb (input, band, send, impulse), label);
    }
}

TEST (BandReverbSendBank, TheTailPlaysOutThenTheConvolutionRestsAndWakesUnchanged)
{
    juce::ScopedNoDenormals noDenormals;
    const int block = 512;
    auto bank = preparedReverbSendBank (2, (juce::uint32) block);
    bank->setSends (oneBand (10, 1.0f));

    // 200 blocks make 102400 samples, which is room for the 72000-sample tail, the resting delay
    // and a margin.
    const int length = 200 * block;
    auto buffer = burst (2, length, 5);
    const auto input = buffer;
    int lastSounding = -1, restedAt = -1;
    bandtest::processInBlocks (buffer, block,
                               [&] (auto b)
                               {
                                   bank->process (b);
                                   if (restedAt < 0 && bank->isConvolutionIdle())
                                       restedAt = (int) (&b.getChannelPointer (0)[0] - buffer.getReadPointer (0));
                               });
    for (int i = 300; i < length; ++i)
        if (buffer.getSample (0, i) != 0.0f)
            lastSounding = i;

    // The whole 1.5 s impulse is heard, and the convolution rests soon after it: after the
    // impulse, its partitions and a quarter second for loading a new impulse.
    EXPECT_GT (lastSounding, 72000 - 1000);
    ASSERT_GT (restedAt, lastSounding);
    const int partitions = 2 * (bank->getConvolutionHeadSize() + block);
    // The bound adds up the burst (300), the band-pass ringing (2000), the impulse (72000), the
    // partitions, a quarter second (12000 samples at 48 kHz) and one block of slack.
    EXPECT_LT (restedAt, 300 + 2000 /* the band-pass rings out */ + 72000 + partitions + 12000 + block);

    // Woken by the same burst again, it answers exactly as the first time.
    auto again = burst (2, 8192, 5);
    const auto againInput = again;
    bandtest::processInBlocks (again, block, [&] (auto b) { bank->process (b); });
    EXPECT_FALSE (bank->isConvolutionIdle());
    // The added part must match the first run to within 1e-6, so resting must leave no leftover
    // convolution or filter state.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; ++i)
            ASSERT_NEAR (again.getSample (c, i) - againInput.getSample (c, i),
                         buffer.getSample (c, i) - input.getSample (c, i), 1e-6)
                << "channel " << c << ", sample " << i;
}

TEST (BandReverbSendBank, ANewTimeBuildsItsImpulseInTheBackground)
{
    juce::ScopedNoDenormals noDenormals;
    auto bank = preparedReverbSendBank (2, 512);
    EXPECT_EQ (bank->getImpulseLength(), 72000);
    EXPECT_EQ (bank->getSoundingImpulseLength(), 72000);
    const auto firstSeed = bank->getImpulseSeed();

    // Below 0.02 s acts as 0.02 s: 1440 samples at 48 kHz.
    bank->setTime (0.01f);
    EXPECT_EQ (bank->getTime(), 0.02f);
    // setTime only records the request; the build happens elsewhere, so the current impulse still
    // has the old length.
    EXPECT_EQ (bank->getImpulseLength(), 72000) << "nothing is built on the calling thread";
    ASSERT_TRUE (waitUntilSounding (*bank, 1440, 2));
    EXPECT_FALSE (bank->isImpulsePending());
    EXPECT_EQ (bank->getImpulseSeconds(), 0.02f);
    // Every build draws a new seed, so a rebuilt impulse never repeats the previous one.
    EXPECT_NE (bank->getImpulseSeed(), firstSeed);

    // The new impulse, and only it, answers a burst.
    bank->setSends (oneBand (15, 0.5f));
    auto buffer = burst (2, 4096, 9);
    const auto input = buffer;
    bandtest::processInBlocks (buffer, 512, [&] (auto block) { bank->process (block); });
    expectAddedReverb (buffer, input, 0,
                       expectedReverb (input, 15, 0.5f, makeReverbImpulse (0.02f, shapingRate, bank->getImpulseSeed())),
                       "after the switch");

    // Moving the time back and forth quickly ends on the last time asked for.
    for (const float t : { 0.3f, 0.05f, 0.7f, 0.1f })
        bank->setTime (t);
    // Only the final request, 0.1 s or 7200 samples, may end up sounding, even though the earlier
    // requests may have started builds.
    ASSERT_TRUE (waitUntilSounding (*bank, reverbImpulseLength (0.1f, shapingRate), 2));
    EXPECT_EQ (bank->getImpulseSeconds(), 0.1f);

    // A new prepare starts again from 1 s.
    bank->prepare ({ shapingRate, 512, 2 });
    EXPECT_EQ (bank->getTime(), 1.0f);
    EXPECT_EQ (bank->getSoundingImpulseLength(), 72000);
}

TEST (BandReverbSendBank, ABandThatComesBackDoesNotReplayItsOldState)
{
    juce::ScopedNoDenormals noDenormals;
    auto bank = preparedReverbSendBank (2, 512);
    // A 0.02 s time keeps the tail to 1440 samples, under three blocks.
    bank->setTime (0.02f);
    ASSERT_TRUE (waitUntilSounding (*bank, 1440, 2));

    juce::AudioBuffer<float> loud (2, 512);
    bandtest::fillNoise (loud, 0.9f, 2);
    bank->setSends (oneBand (6, 1.0f));
    bank->process (loud);
    bank->setSends (filled (0.0f));
    // Ten blocks are 5120 samples, well past the 1440-sample tail, so the convolution has nothing
    // left to play.
    for (int block = 0; block < 10; ++block) // past the short tail
        bank->process (loud);

    bank->setSends (oneBand (6, 1.0f));
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    bank->process (silence);
    // Silence in and silence out shows that the band filter did not keep the loud block it heard
    // before its send dropped.
    EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f);
}

TEST (BandReverbSendBank, NonFiniteInputDoesNotReachTheTail)
{
    juce::ScopedNoDenormals noDenormals;
    auto bank = preparedReverbSendBank (2, 256);
    bank->setSends (filled (0.3f));

    juce::AudioBuffer<float> buffer (2, 256);
    bandtest::fillNoise (buffer, 0.5f, 1);
    // NaN and negative infinity go into different channels; the 20 noise blocks that follow must
    // stay finite.
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 9, -std::numeric_limits<float>::infinity());
    bank->process (buffer);

    for (int block = 0; block < 20; ++block)
    {
        bandtest::fillNoise (buffer, 0.5f, 10 + block);
        bank->process (buffer);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << block;
    }
}

// ctest-labels: threaded

// Sends switched off: the tail still rings out, then the bank adds nothing at all; switched on
// again, it answers as it did the first time, not with the filter states it held when the sends
// stopped.
TEST (BandReverbSendBank, AfterTheSendsStopTheTailRingsOutThenTheBankRestsAndWakesClean)
{
    juce::ScopedNoDenormals noDenormals;
    const int block = 512;
    auto bank = preparedReverbSendBank (2, (juce::uint32) block);
    bank->setSends (oneBand (10, 1.0f));
    auto first = burst (2, 4096, 5);
    const auto burstInput = first;
    bandtest::processInBlocks (first, block, [&] (auto b) { bank->process (b); });

    // The sends stop right after a loud block, with the band's filter full of it.
    juce::AudioBuffer<float> loud (2, block);
    bandtest::fillNoise (loud, 0.5f, 4);
    bank->process (loud);
    // The sends stop directly after the loud block, while the band filter still holds it.
    bank->setSends (filled (0.0f));

    // Noise goes on; only the tail may be added to it.
    int lastAdded = -1, restedAt = -1;
    for (int b = 0; b < 300; ++b)
    {
        juce::AudioBuffer<float> noise (2, block);
        bandtest::fillNoise (noise, 0.5f, 100 + b);
        const auto input = noise;
        bank->process (noise);
        if (bandtest::largestDifference (noise, input) != 0.0f)
            lastAdded = b;
        if (restedAt < 0 && bank->isConvolutionIdle())
            restedAt = b;
    }
    // With 512-sample blocks, additions still have to appear past about 70000 samples, the length
    // of the 1.5 s tail.
    EXPECT_GT (lastAdded * block, 72000 - 2000) << "the 1.5 s tail rings out";
    ASSERT_GE (restedAt, 0);
    EXPECT_GT (restedAt, lastAdded);

    auto again = burstInput;
    bank->setSends (oneBand (10, 1.0f));
    bandtest::processInBlocks (again, block, [&] (auto b) { bank->process (b); });
    EXPECT_FALSE (bank->isConvolutionIdle());
    // The first run must have added audible reverb, so that the near-exact match of the second run
    // means something.
    EXPECT_GT (bandtest::largestDifference (first, burstInput), 1e-3f);
    EXPECT_LT (bandtest::largestDifference (again, first), 1e-6f);
}
