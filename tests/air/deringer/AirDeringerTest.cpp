#include "DeringerTestUtils.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace deringertest;

// With every amount at 0 the frames pass the pair unchanged: the output is the input N samples
// late to single precision, whatever the frame size, overlap and mode; delta mode is silent.
TEST (AirDeringer, NothingToChangeGivesTheInputExactlyNLate)
{
    struct Case
    {
        bool hd, hq, ms, on;
    };
    const Case cases[] = { { false, false, false, false }, { false, true, false, false }, { true, false, false, false },
                           { true, true, false, false },   { false, false, true, false }, { true, true, true, false },
                           { false, false, false, true },  { true, false, true, true } };
    const auto input = deringertest::noise (30000, 0.5f, 1);

    for (const auto& c : cases)
    {
        const auto label = ::testing::Message()
                           << "HD " << c.hd << ", HQ " << c.hq << ", MS " << c.ms << ", on " << c.on;
        auto s = nothing();
        s.on = c.on;
        s.hd = c.hd;
        s.hq = c.hq;
        s.ms = c.ms;
        AirDeringer d;
        d.prepare (48000.0);
        const auto out = run (d, input, s);
        const int n = d.getFrameSize();
        ASSERT_EQ (n, c.hd ? 4096 : 2048) << label;

        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            for (int i = 0; i < n; ++i)
                worst = std::max (worst, std::abs (out.getSample (ch, i)));
            for (int i = n; i < out.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (out.getSample (ch, i) - input.getSample (ch, i - n)));
        }
        EXPECT_LT (worst, 2.0e-6f) << label;

        s.delta = true;
        AirDeringer delta;
        delta.prepare (48000.0);
        const auto removed = run (delta, input, s);
        EXPECT_LT (rms (removed, 0, removed.getNumSamples()) / rms (input, 0, input.getNumSamples()), 1.0e-6)
            << label << " (delta below -120 dB)";
    }
}

// Switching HD while playing: the new frame size's delay, with nothing replayed from before.
TEST (AirDeringer, HdDoublesTheDelay)
{
    AirDeringer d;
    d.prepare (44100.0);
    auto s = nothing();
    run (d, deringertest::noise (5000, 0.5f, 2), s);
    s.hd = true;
    juce::AudioBuffer<float> click (2, 9000);
    click.clear();
    click.setSample (0, 100, 1.0f);
    click.setSample (1, 100, -1.0f);
    const auto out = run (d, click, s);
    EXPECT_EQ (d.getFrameSize(), 4096);
    for (int i = 0; i < out.getNumSamples(); ++i)
    {
        if (i != 100 + 4096)
        {
            ASSERT_LT (std::abs (out.getSample (0, i)), 1.0e-5f) << i;
        }
    }
    EXPECT_NEAR (out.getSample (0, 4196), 1.0f, 1.0e-5f);
    EXPECT_NEAR (out.getSample (1, 4196), -1.0f, 1.0e-5f);
}

// Each change to bin k goes to bin N - k as its conjugate, so the two channels that share one
// complex transform stay apart: cutting a ring in the left leaves a silent right silent.
TEST (AirDeringer, ChangesToOneChannelDoNotLeakIntoTheOther)
{
    auto input = deringertest::noise (48000, 0.05f, 3);
    addSine (input, 9000.0, 48000.0, 0.3f);
    input.clear (1, 0, input.getNumSamples());

    AirDeringer d;
    d.prepare (48000.0);
    auto s = ringCutOnly();
    s.maxCut = -30.0;
    s.amount = 1.5;
    const auto out = run (d, input, s);
    ASSERT_GT (d.getCutDb(), 20.0f);

    double left = 0.0, right = 0.0;
    for (int i = 24000; i < 48000; ++i)
    {
        left += (double) out.getSample (0, i) * out.getSample (0, i);
        right += (double) out.getSample (1, i) * out.getSample (1, i);
    }
    EXPECT_LT (std::sqrt (right / left), 1.0e-5);
}

// A change of mode resets and forgets where the ring was; it is found again later.
TEST (AirDeringer, MidSideSwitchClearsTheRingMemory)
{
    const double fs = 48000.0;
    auto input = deringertest::noise (4 * 48000, 0.1f, 4);
    addSine (input, 9000.0, fs, 0.1f);

    AirDeringer d;
    d.prepare (fs);
    const int switchAt = 2 * 48000;
    std::vector<float> ringHz;
    auto s = ringCutOnly();
    runWith (d, input,
             [&] (int start)
             {
                 ringHz.push_back (d.getRingHz());
                 s.ms = start >= switchAt;
                 return s;
             });
    const auto blockOf = [] (int sample) { return (size_t) (sample / 512); };
    EXPECT_FLOAT_EQ (ringHz[blockOf (switchAt)], 9000.0f);
    // The first display update after the switch (every 6 frames of 512 samples).
    EXPECT_EQ (ringHz[blockOf (switchAt + 6 * 512) + 1], 0.0f);
    EXPECT_FLOAT_EQ (ringHz.back(), 9000.0f);
}

TEST (AirDeringer, TogglingHdHqAndMidSideAllocatesNothing)
{
    if (!allocationprobe::available())
        GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
    AirDeringer d;
    d.prepare (48000.0);
    auto input = deringertest::noise (512, 0.3f, 5);
    addSine (input, 11000.0, 48000.0, 0.2f);

    AirDeringerSettings s;
    s.on = true;
    s.contour = s.air = s.denoise = s.cymbal = s.metal = s.glue = s.neutral = s.resynth = 1.0;
    s.makeup = 2.0;
    allocationprobe::ScopedCount counter;
    for (int block = 0; block < 400; ++block)
    {
        s.hd = (block / 20) % 2 == 1;
        s.hq = (block / 30) % 2 == 1;
        s.ms = (block / 45) % 2 == 1;
        s.delta = (block / 70) % 2 == 1;
        d.setSettings (s);
        if (block % 97 == 0)
            d.reset();
        juce::AudioBuffer<float> work (input.getArrayOfWritePointers(), 2, 512);
        for (int i = 0; i < 512; ++i)
            d.processSample (work.getWritePointer (0)[i], work.getWritePointer (1)[i]);
    }
    EXPECT_EQ (counter.count(), 0);
}

namespace
{
AirDeringerSettings everyTreatment()
{
    AirDeringerSettings s;
    s.on = true;
    s.contour = s.air = s.denoise = s.cymbal = s.metal = s.glue = s.neutral = s.resynth = 0.8;
    s.airWidth = 0.5;
    s.makeup = 1.5;
    s.maxCut = -12.0;
    return s;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    const auto n = a.getNumSamples();
    return n == b.getNumSamples() && std::equal (a.getReadPointer (0), a.getReadPointer (0) + n, b.getReadPointer (0))
           && std::equal (a.getReadPointer (1), a.getReadPointer (1) + n, b.getReadPointer (1));
}
} // namespace

TEST (AirDeringer, TwoInstancesPreparedAlikeGiveTheSameOutput)
{
    auto input = lowPassedNoise (3 * 44100, 0.3f, 6, 15000.0, 44100.0);
    addSine (input, 8000.0, 44100.0, 0.1f);
    for (const bool ms : { false, true })
    {
        auto s = everyTreatment();
        s.ms = ms;
        AirDeringer a, b;
        a.prepare (44100.0);
        b.prepare (44100.0);
        const auto outA = run (a, input, s);
        EXPECT_TRUE (sameSamples (outA, run (b, input, s))) << "MS " << ms;
        EXPECT_GT (rms (outA, 10000, outA.getNumSamples()), 0.01);
    }
}

// Glue noise keeps nothing across a reset, so after one the same input gives the same output:
// the generators and the frame grid restart, whatever was played before.
TEST (AirDeringer, ResetRestartsTheRandomPhases)
{
    const auto input = deringertest::noise (20000, 0.3f, 7);
    auto s = nothing();
    s.on = true;
    s.glue = 1.0;
    s.maxCut = 0.0;

    AirDeringer d;
    d.prepare (48000.0);
    const auto first = run (d, input, s);
    run (d, deringertest::noise (7777, 0.6f, 8), s);
    d.reset();
    const auto again = run (d, input, s);
    EXPECT_TRUE (sameSamples (first, again));

    // The glue did add something: the output is not the delayed input.
    float largest = 0.0f;
    for (int i = 2048; i < input.getNumSamples(); ++i)
        largest = std::max (largest, std::abs (first.getSample (0, i) - input.getSample (0, i - 2048)));
    EXPECT_GT (largest, 1.0e-3f);
}

// What describes the song outlives a reset: the ring memory (so the ring is still named) and
// the cliff detector. A new frame size clears both.
TEST (AirDeringer, ResetKeepsRingMemoryAndCliffButConfigureClearsThem)
{
    const double fs = 48000.0;
    auto input = lowPassedNoise (3 * 48000, 0.2f, 9, 16000.0, fs);
    addSine (input, 9000.0, fs, 0.2f);
    auto s = ringCutOnly();
    s.air = 1.0;

    AirDeringer d;
    d.prepare (fs);
    run (d, input, s);
    const auto memoryAt = [&d] { return d.getRingAnalysis().ringMemory (0)[384]; };
    const float memory = memoryAt();
    const auto confidence = d.getAirRebuild().getConfidence();
    ASSERT_GT (memory, 0.5f);
    ASSERT_GT (confidence, 3);

    d.reset();
    EXPECT_EQ (memoryAt(), memory);
    EXPECT_EQ (d.getAirRebuild().getConfidence(), confidence);

    s.hq = true;
    d.setSettings (s);
    EXPECT_EQ (memoryAt(), 0.0f);
    EXPECT_EQ (d.getAirRebuild().getConfidence(), 0);
}

// Switched off with AIR still on, the frames keep running and the cut fades out with its own
// release rather than dropping at once; the output stays N samples late.
TEST (AirDeringer, SwitchedOffTheCutReleases)
{
    const double fs = 48000.0;
    auto input = deringertest::noise (4 * 48000, 0.1f, 10);
    addSine (input, 9000.0, fs, 0.1f);
    const int offAt = 2 * 48000;

    AirDeringer d;
    d.prepare (fs);
    std::vector<float> cut;
    runWith (d, input,
             [&] (int start)
             {
                 cut.push_back (d.getRingAnalysis().spreadCut (0)[384]);
                 auto s = ringCutOnly();
                 s.on = start < offAt;
                 return s;
             });
    const size_t off = (size_t) offAt / 512;
    EXPECT_NEAR (cut[off], 6.0f, 0.3f);
    EXPECT_GT (cut[off + 2], 5.5f);
    EXPECT_LT (cut[off + 30], 2.0f);
    EXPECT_LT (cut[off + 94], 0.05f); // gone after a second
    float largestStep = 0.0f;
    for (size_t i = off; i + 1 < cut.size(); ++i)
        largestStep = std::max (largestStep, cut[i] - cut[i + 1]);
    EXPECT_LT (largestStep, 1.5f);
    EXPECT_EQ (d.getFrameSize(), 2048);
    EXPECT_EQ (d.getCutDb(), 0.0f);
}

// Every setting at its extreme, on loud, quiet and broken-up material, at the rates a host uses.
TEST (AirDeringer, ExtremeSettingsStayFiniteAtEveryRate)
{
    for (const double fs : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        const int length = (int) fs * 2;
        auto input = deringertest::noise (length, 1.0f, 11);
        addSine (input, 3000.0, fs, 2.0f);
        for (int i = length / 2; i < 3 * length / 4; ++i)
        {
            input.setSample (0, i, 0.0f);
            input.setSample (1, i, i % 997 == 0 ? 1.0e6f : 0.0f);
        }
        for (const bool ms : { false, true })
        {
            AirDeringerSettings s;
            s.on = true;
            s.amount = 1.5;
            s.threshold = 0.5;
            s.low = 500.0;
            s.high = 100000.0;
            s.stationarity = 0.0;
            s.maxCut = -48.0;
            s.contour = s.air = s.denoise = s.cymbal = s.metal = s.glue = s.neutral = s.resynth = 1.0;
            s.airWidth = 0.0;
            s.makeup = 2.0;
            s.hd = true;
            s.hq = true;
            s.ms = ms;
            AirDeringer d;
            d.prepare (fs);
            const auto out = run (d, input, s);
            float largest = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << fs << " Hz, MS " << ms << " @" << i;
                    largest = std::max (largest, std::abs (out.getSample (c, i)));
                }
            EXPECT_LT (largest, 1.0e7f) << fs << " Hz, MS " << ms;
            EXPECT_TRUE (std::isfinite (d.getCutDb()) && std::isfinite (d.getFillDb())
                         && std::isfinite (d.getRingHz()));
        }
    }
}
