#include "modules/reverb/ReverseVerb.h"
#include "modules/ModuleTestUtils.h"
#include "modules/reverb/PartitionedConvolution.h"
#include "support/AllocationProbe.h"
#include "support/Signals.h"
#include "support/StreamRender.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace moduletest;
using testing_support::makeNoise;

namespace
{
constexpr double reverseVerbRate = 48000.0;

// A smooth 20 ms low pulse in every channel at each time: one clean kick each.
juce::AudioBuffer<float> kicksAt (int channels, int length, const std::vector<int>& starts,
                                  double sampleRate = reverseVerbRate)
{
    juce::AudioBuffer<float> b (channels, length);
    b.clear();
    const int pulse = (int) (0.02 * sampleRate);
    for (int start : starts)
        for (int i = 0; i < pulse && start + i < length; ++i)
            for (int c = 0; c < channels; ++c)
                b.setSample (c, start + i, 0.8f * (float) std::sin (juce::MathConstants<double>::pi * i / pulse));
    return b;
}

void prepareEnabled (ReverseVerb& rev, int channels = 2, int blockSize = 512, double sampleRate = reverseVerbRate)
{
    rev.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) channels });
    rev.setEnabled (true);
    rev.setTempo (120.0f);
    rev.setLengthBeats (1.0f);
}

// Processes one sample at a time and returns the index of the sample on which the trigger
// indicator came on, or -1.
int firstTrigger (ReverseVerb& rev, juce::AudioBuffer<float>& input, int from = 0)
{
    for (int i = from; i < input.getNumSamples(); ++i)
    {
        juce::AudioBuffer<float> one (input.getArrayOfWritePointers(), input.getNumChannels(), i, 1);
        const bool before = rev.getTriggerFlag();
        const float rampBefore = rev.getSwellPhase();
        rev.process (one);
        if (rev.getSwellPhase() < rampBefore || (!before && rev.getTriggerFlag()))
            return i;
    }
    return -1;
}

void runSamples (ReverseVerb& rev, int channels, int count)
{
    juce::AudioBuffer<float> silent (channels, count);
    silent.clear();
    processInBlocks (silent, 256, [&] (auto& b) { rev.process (b); });
}

double directConvolution (const juce::AudioBuffer<float>& x, const juce::AudioBuffer<float>& h, int channel, int n)
{
    const float* in = x.getReadPointer (channel);
    const float* ir = h.getReadPointer (std::min (channel, h.getNumChannels() - 1));
    double sum = 0.0;
    for (int k = 0; k <= n && k < h.getNumSamples(); ++k)
        sum += (double) ir[k] * in[n - k];
    return sum;
}

double sineLevelDb (const juce::AudioBuffer<float>& b, int start, int length)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < start + length; ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return 10.0 * std::log10 (sum / (length * b.getNumChannels()));
}
} // namespace

// The convolution REVERSE runs on: the same as a direct convolution, for every way of
// cutting the input into blocks and impulses shorter and longer than the head.
TEST (PartitionedConvolution, MatchesDirectConvolution)
{
    struct Row
    {
        int maxBlock, callBlock, impulseLength, channels;
    };
    const Row rows[] = { { 512, 512, 20000, 2 }, { 512, 333, 20000, 2 }, { 64, 1, 5000, 2 },
                         { 512, 512, 700, 2 },   { 256, 100, 9000, 1 },  { 4096, 4096, 30000, 2 } };
    for (const auto& row : rows)
    {
        auto impulse = makeNoise (2, row.impulseLength, 1.0f, 4);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < row.impulseLength; ++i)
                impulse.setSample (c, i, impulse.getSample (c, i) * (float) std::exp (-4.0 * i / row.impulseLength));
        PartitionedConvolution convolution (impulse, row.maxBlock, 2048);
        const auto input = makeNoise (row.channels, 3 * row.impulseLength / 2 + 1000, 0.5f, 8);
        auto output = input;
        processInBlocks (output, row.callBlock,
                         [&] (auto& b)
                         {
                             allocationprobe::ScopedCount allocations;
                             convolution.process (b.getArrayOfReadPointers(), b.getArrayOfWritePointers(),
                                                  b.getNumChannels(), b.getNumSamples());
                             ASSERT_EQ (allocations.count(), 0);
                         });

        double worst = 0.0;
        for (int c = 0; c < row.channels; ++c)
            for (int n = 0; n < output.getNumSamples(); n += 7)
                worst = std::max (worst, std::abs (output.getSample (c, n) - directConvolution (input, impulse, c, n)));
        EXPECT_LT (worst, 2e-4) << "block " << row.maxBlock << "/" << row.callBlock << ", impulse " << row.impulseLength
                                << ", channels " << row.channels;
    }
}

TEST (ReverseVerb, ImpulseIsSeededDecayingNoise)
{
    const double t = 2.0;
    const auto impulse = makeReverseVerbImpulse ((float) t, reverseVerbRate);
    const int length = impulse.getNumSamples();
    EXPECT_EQ (length, (int) std::ceil (t * reverseVerbRate * 1.5));

    const auto rmsAround = [&] (int channel, int centre)
    {
        double s = 0.0;
        for (int i = centre - 1000; i < centre + 1000; ++i)
            s += (double) impulse.getSample (channel, i) * impulse.getSample (channel, i);
        return std::sqrt (s / 2000.0);
    };
    double mean = 0.0, cross = 0.0, energy0 = 0.0, energy1 = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const double a = impulse.getSample (0, i), b = impulse.getSample (1, i);
        mean += a + b;
        cross += a * b;
        energy0 += a * a;
        energy1 += b * b;
    }
    EXPECT_NEAR (std::sqrt ((energy0 + energy1) / (2.0 * length)), 0.01, 1e-6) << "scaled to an RMS of 0.01";
    EXPECT_LT (std::abs (mean) / std::sqrt (2.0 * length * (energy0 + energy1)), 0.02) << "no offset";
    EXPECT_LT (std::abs (cross) / std::sqrt (energy0 * energy1), 0.05) << "the channels are not alike";
    for (int c = 0; c < 2; ++c)
    {
        // e^-3 at the decay time (26 dB), e^-4.5 at the end (39 dB).
        const double start = rmsAround (c, 1000);
        EXPECT_NEAR (20.0 * std::log10 (rmsAround (c, (int) (t * reverseVerbRate)) / start), -26.06, 1.5)
            << "channel " << c;
        EXPECT_NEAR (20.0 * std::log10 (rmsAround (c, length - 1001) / start), -39.1, 1.5) << "channel " << c;
    }
    EXPECT_EQ (impulse.getSample (1, 777), makeReverseVerbImpulse ((float) t, reverseVerbRate).getSample (1, 777))
        << "seeded";
}

TEST (ReverseVerb, DisabledPassesAndReadsIdle)
{
    ReverseVerb rev;
    prepareEnabled (rev);
    auto kick = kicksAt (2, 4800, { 100 });
    rev.process (kick);
    ASSERT_TRUE (rev.getTriggerFlag());

    rev.setEnabled (false);
    auto buffer = makeNoise (2, 512, 0.5f);
    const auto reference = buffer;
    rev.process (buffer);
    EXPECT_TRUE (buffersEqual (buffer, reference));
    EXPECT_FALSE (rev.getTriggerFlag());
    EXPECT_EQ (rev.getSwellPhase(), 2.0f);
}

// The first hit after a reset triggers even when the swell is longer than a million samples
// (40 bpm, 4 beats at 192 kHz).
TEST (ReverseVerb, FirstHitAfterResetAlwaysTriggers)
{
    struct Row
    {
        double sampleRate;
        float bpm, beats;
    };
    for (const Row& row : { Row{ 48000.0, 120.0f, 1.0f }, Row{ 192000.0, 40.0f, 4.0f } })
    {
        ReverseVerb rev;
        prepareEnabled (rev, 2, 512, row.sampleRate);
        rev.setTempo (row.bpm);
        rev.setLengthBeats (row.beats);
        ASSERT_GT (rev.getSwellLengthSamples(), row.sampleRate > 100000.0 ? 1000000 : 0);
        auto input = kicksAt (2, (int) (0.2 * row.sampleRate), { (int) (0.05 * row.sampleRate) }, row.sampleRate);
        EXPECT_GE (firstTrigger (rev, input), 0) << row.sampleRate;

        rev.reset();
        auto again = kicksAt (2, (int) (0.2 * row.sampleRate), { (int) (0.05 * row.sampleRate) }, row.sampleRate);
        EXPECT_GE (firstTrigger (rev, again), 0) << row.sampleRate << ", after a reset";
    }
}

// 120 bpm, one beat at 48 kHz: 24000 samples up, 24000 down; a hit during the rise is
// ignored, one during the fall starts the swell again from 0.
TEST (ReverseVerb, SwellRisesFallsAndRetriggersOnlyAfterItsLength)
{
    ReverseVerb rev;
    prepareEnabled (rev);
    auto input = kicksAt (2, 90000, { 1000, 11000, 31000 });
    const int trigger = firstTrigger (rev, input);
    ASSERT_GE (trigger, 1000);

    int position = trigger + 1;
    const auto advanceTo = [&] (int sample)
    {
        juce::AudioBuffer<float> part (input.getArrayOfWritePointers(), 2, position, sample - position);
        rev.process (part);
        position = sample;
        return rev.getSwellPhase();
    };
    EXPECT_NEAR (advanceTo (trigger + 12000), 0.5f, 0.002f);
    // The second kick (10000 samples on) is inside the rise: the swell goes on.
    EXPECT_NEAR (advanceTo (trigger + 24000), 1.0f, 0.002f) << "top after 24000 samples";
    // The third kick, 30000 samples on, is in the fall: the swell starts again.
    EXPECT_NEAR (advanceTo (trigger + 29000), 1.0f + 5000.0f / 24000.0f, 0.002f);
    const float afterThird = advanceTo (trigger + 32000);
    EXPECT_LT (afterThird, 0.1f) << "restarted from 0";
    EXPECT_NEAR (advanceTo (trigger + 32000 + 40000), afterThird + 40000.0f / 24000.0f, 0.003f);
    EXPECT_EQ (advanceTo (90000), 2.0f) << "idle once down";
}

TEST (ReverseVerb, IndicatorStaysOnFor150Milliseconds)
{
    ReverseVerb rev;
    prepareEnabled (rev);
    auto input = kicksAt (2, 20000, { 500 });
    const int trigger = firstTrigger (rev, input);
    ASSERT_GE (trigger, 0);
    runSamples (rev, 2, 7100);
    EXPECT_TRUE (rev.getTriggerFlag()) << "148 ms on";
    runSamples (rev, 2, 200);
    EXPECT_FALSE (rev.getTriggerFlag()) << "152 ms on";
}

TEST (ReverseVerb, SoloIsTheContinuousWetAndTheWetGainStopsAtTwo)
{
    const auto input = makeNoise (2, 8192, 0.3f);
    const auto render = [&] (bool solo, float wet)
    {
        ReverseVerb rev;
        prepareEnabled (rev);
        rev.setSolo (solo);
        rev.setWet (wet);
        auto b = input;
        processInBlocks (b, 512, [&] (auto& block) { rev.process (block); });
        return b;
    };

    // No kick: the swell is idle, so the wet is silent unless soloed.
    EXPECT_TRUE (buffersEqual (render (false, 1.0f), input));
    const auto half = render (true, 0.5f), full = render (true, 1.0f);
    EXPECT_GT (full.getMagnitude (0, 0, 8192), 1e-3f) << "solo plays the wet without a swell";
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 8192; i += 13)
            ASSERT_NEAR (full.getSample (c, i), 2.0f * half.getSample (c, i), 1e-6f) << "no dry under the solo";
    EXPECT_TRUE (buffersEqual (render (true, 3.0f), render (true, 2.0f))) << "200 % at most";
}

// Low-pass plus high-pass of the same wet: where both pass, the wet is about twice as loud.
TEST (ReverseVerb, OverlappingFiltersDoubleTheMiddle)
{
    const auto soloLevel = [] (double hz, float lowPassHz, float highPassHz)
    {
        ReverseVerb rev;
        prepareEnabled (rev);
        rev.setSolo (true);
        rev.setWet (1.0f);
        rev.setLowPassHz (lowPassHz);
        rev.setHighPassHz (highPassHz);
        const int length = (int) (2.5 * reverseVerbRate);
        auto b = signals::sine (2, length, reverseVerbRate, hz, 0.3);
        processInBlocks (b, 512, [&] (auto& block) { rev.process (block); });
        return sineLevelDb (b, length - (int) (0.5 * reverseVerbRate), (int) (0.5 * reverseVerbRate));
    };

    // Against the same wet with the high-pass moved out of the way (0.49 × rate).
    EXPECT_NEAR (soloLevel (2000.0, 8000.0f, 500.0f) - soloLevel (2000.0, 8000.0f, 30000.0f), 6.0, 1.0) << "2 kHz";
    EXPECT_NEAR (soloLevel (200.0, 8000.0f, 500.0f) - soloLevel (200.0, 8000.0f, 30000.0f), 0.0, 1.5) << "200 Hz";
}

// Automating the decay every block: the audio thread never allocates, and the impulse of the
// last decay asked for is the one that ends up running.
TEST (ReverseVerb, AutomatedDecayInstallsTheLatestImpulseWithoutAllocating)
{
    ReverseVerb rev;
    prepareEnabled (rev, 2, 512);
    EXPECT_EQ (rev.getInstalledDecay(), 1.2f);
    EXPECT_EQ (rev.getConvolutionImpulseLength(), (int) std::ceil ((double) 1.2f * reverseVerbRate * 1.5));

    auto block = makeNoise (2, 512, 0.2f);
    juce::Random random (3);
    std::size_t allocations = 0;
    for (int i = 0; i < 300; ++i)
    {
        allocationprobe::ScopedCount count;
        rev.setDecaySeconds (0.2f + 3.8f * random.nextFloat());
        rev.process (block);
        allocations += (std::size_t) count.count();
        if (i % 10 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }
    // The worker builds on its own thread: a busy machine may need more blocks before one arrives.
    const auto arrivalDeadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (rev.getInstalledDecay() == 1.2f && std::chrono::steady_clock::now() < arrivalDeadline)
    {
        allocationprobe::ScopedCount count;
        rev.setDecaySeconds (0.2f + 3.8f * random.nextFloat());
        rev.process (block);
        allocations += (std::size_t) count.count();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    EXPECT_EQ (allocations, 0u);
    EXPECT_NE (rev.getInstalledDecay(), 1.2f) << "no new impulse arrived while the decay moved";

    const float last = 2.7f;
    rev.setDecaySeconds (last);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (rev.getInstalledDecay() != last && std::chrono::steady_clock::now() < deadline)
    {
        allocationprobe::ScopedCount count;
        rev.process (block);
        allocations += (std::size_t) count.count();
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    EXPECT_EQ (rev.getInstalledDecay(), last);
    EXPECT_FALSE (rev.isImpulsePending());
    EXPECT_EQ (rev.getConvolutionImpulseLength(), (int) std::ceil ((double) last * reverseVerbRate * 1.5));
    EXPECT_EQ (allocations, 0u);
}

TEST (ReverseVerb, GoesAwayWhileItsWorkerBuilds)
{
    for (int i = 0; i < 3; ++i)
    {
        ReverseVerb rev;
        prepareEnabled (rev, 2, 512, 192000.0);
        rev.setDecaySeconds (4.0f);
        auto block = makeNoise (2, 512, 0.2f);
        rev.process (block);
        std::this_thread::sleep_for (std::chrono::milliseconds (i));
    }
    SUCCEED() << "destroyed with an impulse in the making";
}

TEST (ReverseVerb, LongBlocksRunInPiecesWithoutAllocating)
{
    ReverseVerb rev;
    prepareEnabled (rev, 2, 64);
    rev.setSolo (true);
    auto whole = makeNoise (2, 1000, 0.3f);
    auto pieces = whole;
    {
        allocationprobe::ScopedCount allocations;
        rev.process (whole);
        EXPECT_EQ (allocations.count(), 0);
    }
    ReverseVerb other;
    prepareEnabled (other, 2, 64);
    other.setSolo (true);
    processInBlocks (pieces, 64, [&] (auto& b) { other.process (b); });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_NEAR (whole.getSample (c, i), pieces.getSample (c, i), 1e-6f) << c << ", " << i;
}

TEST (ReverseVerb, NonFiniteInputDoesNotStick)
{
    ReverseVerb rev;
    prepareEnabled (rev);
    rev.setSolo (true);
    auto hostile = makeNoise (2, 512, 0.3f);
    hostile.setSample (0, 5, std::numeric_limits<float>::quiet_NaN());
    hostile.setSample (1, 6, std::numeric_limits<float>::infinity());
    rev.process (hostile);

    auto later = makeNoise (2, 512, 0.3f, 2);
    for (int i = 0; i < 3; ++i)
    {
        later = makeNoise (2, 512, 0.3f, i);
        rev.process (later);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (later.getSample (c, i))) << c << ", " << i;
}

// Offline (as in a host's export) the block waits for the impulse of the decay it asks for: that
// impulse runs from the first block, a moving decay changes it at most once per tenth of a second
// of audio and always to the decay of that block, two renders of the same automation are equal
// bit for bit, and the waiting block allocates nothing.
TEST (ReverseVerb, OfflineRenderWaitsForTheDecayItAsksForAndSoundsTheSameEveryTime)
{
    constexpr int block = 512, blocks = 60;
    const int spacingBlocks = (int) std::ceil (0.1 * reverseVerbRate / block);
    const auto decayOfBlock = [] (int k) { return k < 20 ? 3.0f : 0.5f + 0.05f * (float) (k - 20); };
    const auto input = makeNoise (2, block * blocks, 0.2f, 5);

    const auto renderOffline = [&] (std::vector<float>& installed, std::size_t& allocations)
    {
        ReverseVerb rev;
        prepareEnabled (rev, 2, block);
        rev.setNonRealtime (true);
        rev.setSolo (true); // the wet alone, all the time
        auto out = input;
        for (int k = 0; k < blocks; ++k)
        {
            juce::AudioBuffer<float> piece (out.getArrayOfWritePointers(), 2, k * block, block);
            rev.setDecaySeconds (decayOfBlock (k));
            allocationprobe::ScopedCount count;
            rev.process (piece);
            allocations += (std::size_t) count.count();
            installed.push_back (rev.getInstalledDecay());
        }
        return out;
    };

    std::vector<float> installed, installedAgain;
    std::size_t allocations = 0;
    const auto first = renderOffline (installed, allocations);
    const auto second = renderOffline (installedAgain, allocations);
    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (installed, installedAgain);

    EXPECT_EQ (installed[0], 3.0f) << "the first block waited for its impulse";
    int lastChange = 0;
    for (int k = 1; k < blocks; ++k)
    {
        if (installed[(size_t) k] == installed[(size_t) k - 1])
            continue;
        EXPECT_EQ (installed[(size_t) k], decayOfBlock (k)) << "block " << k;
        EXPECT_GE (k - lastChange, spacingBlocks) << "block " << k;
        lastChange = k;
    }
    EXPECT_GT (lastChange, 20) << "the moving decay was never taken up";

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (first.getSample (c, i), second.getSample (c, i)) << c << ", " << i;
}

// An impulse finished for an earlier decay and not yet taken: the offline block asking for
// another decay passes it over and runs the one it asked for. Switched off, it does not wait.
TEST (ReverseVerb, OfflineBlockPassesOverTheImpulseOfAnEarlierDecay)
{
    ReverseVerb rev;
    prepareEnabled (rev, 2, 512);
    auto block = makeNoise (2, 512, 0.2f);
    rev.setDecaySeconds (2.0f); // real time: the worker builds it while the blocks go on
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
    while (!rev.isImpulseOffered() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    ASSERT_TRUE (rev.isImpulseOffered());

    rev.setNonRealtime (true);
    rev.setEnabled (false);
    rev.setDecaySeconds (0.5f);
    rev.process (block);
    EXPECT_EQ (rev.getInstalledDecay(), 1.2f) << "switched off, the block neither waits nor takes";

    rev.setEnabled (true);
    rev.process (block);
    EXPECT_EQ (rev.getInstalledDecay(), 0.5f);
    EXPECT_EQ (rev.getConvolutionImpulseLength(), (int) std::ceil ((double) 0.5f * reverseVerbRate * 1.5));
}
// ctest-labels: threaded
