#include "modules/dynamics/MultibandComp.h"
#include "DynamicsTestUtils.h"
#include "modules/ModuleTestUtils.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace dyntest;

namespace
{
constexpr double multibandRate = 48000.0;
constexpr int lowMidBand = 1, midBand = 2, hiMidBand = 3;

MultiSettings multiOn()
{
    MultiSettings s;
    s.enabled = true;
    return s;
}

void prepareMulti (MultibandComp& multi, const MultiSettings& s)
{
    multi.prepare ({ multibandRate, 512, 2 });
    multi.setSettings (s);
}

void run (MultibandComp& multi, juce::AudioBuffer<float>& b, bool learning = false, int blockSize = 512)
{
    moduletest::processInBlocks (b, blockSize, [&] (auto& block) { multi.process (block, learning); });
}

// The level a band's law aims for, from its measured relative level (ratio 3, margin 1.5).
float lawGainDb (float levelDb, float targetDb, float rangeDb, float upDb)
{
    const float slope = 2.0f / 3.0f;
    const float over = levelDb - (targetDb + 1.5f), under = (targetDb - 1.5f) - levelDb;
    if (over >= 1.0f)
        return -std::min (over * slope, rangeDb);
    if (under >= 1.0f && upDb > 0.01f)
        return std::min (under * slope, upDb) * juce::jlimit (0.0f, 1.0f, (15.0f - under) / 6.0f);
    return 0.0f;
}

// Magnitudes of the 24 dB per octave Linkwitz-Riley low- and high-pass.
double lr4Low (double hz, double corner) { return 1.0 / (1.0 + std::pow (hz / corner, 4.0)); }
double lr4High (double hz, double corner) { return 1.0 - lr4Low (hz, corner); }

// A loud 300 Hz tone (LO-MID, 0 dB relative) with a 4 kHz tone (HI-MID) the given dB below it.
juce::AudioBuffer<float> twoTones (int numSamples, float hiMidBelowDb)
{
    auto b = sine (2, numSamples, multibandRate, 300.0, 0.5);
    addSine (b, multibandRate, 4000.0, 0.5 * std::pow (10.0, hiMidBelowDb / 20.0));
    return b;
}
} // namespace

TEST (MultibandComp, BandsSumFlatWithAllGainsAtZero)
{
    const std::array<float, 4> lowCrossovers{ 20.0f, 25.0f, 25.0f, 25.0f };
    for (const auto& crossovers : { MultiSettings().crossoverHz, lowCrossovers })
    {
        auto s = multiOn();
        s.bypass.fill (true);
        s.crossoverHz = crossovers;
        for (double hz : { 20.0, 35.0, 50.0, 120.0, 300.0, 1000.0, 2000.0, 5000.0, 8000.0, 12000.0, 19000.0 })
        {
            MultibandComp multi;
            prepareMulti (multi, s);
            auto b = sine (2, 72000, multibandRate, hz, 0.5);
            run (multi, b);
            EXPECT_NEAR (amplitudeDb (b, 0, 24000, 72000, multibandRate, hz), 20.0 * std::log10 (0.5), 0.01)
                << hz << " Hz, first crossover " << crossovers[0];
        }
    }

    // The crossovers follow the settings through the crossover rule.
    auto s = multiOn();
    s.crossoverHz = lowCrossovers;
    MultibandComp multi;
    prepareMulti (multi, s);
    juce::AudioBuffer<float> b (2, 64);
    b.clear();
    multi.process (b, false);
    const std::array<float, 4> used{ 30.0f, 37.797f, 47.622f, 60.0f };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR (multi.getCrossovers().getDesignedHz()[i], used[i], 0.01f) << "crossover " << i;
}

TEST (MultibandComp, CutsABandOverItsWindow)
{
    // 300 Hz alone sits near 0 dB relative, about 4.5 dB over the LO-MID window (-6 + 1.5):
    // ratio 3 asks for about 3 dB of cut, or the range if smaller.
    for (float rangeDb : { 4.0f, 2.0f })
    {
        auto s = multiOn();
        s.range.fill (rangeDb);
        MultibandComp multi;
        prepareMulti (multi, s);
        auto b = sine (2, 72000, multibandRate, 300.0, 0.5);
        run (multi, b);

        const float level = multi.getBandLevelDb (lowMidBand);
        const float expected = lawGainDb (level, -6.0f, rangeDb, 0.0f);
        EXPECT_NEAR (level, 0.0f, 0.2f);
        EXPECT_NEAR (expected, -std::min (3.0f, rangeDb), 0.1f) << "range " << rangeDb;
        EXPECT_NEAR (multi.getBandGainChangeDb (lowMidBand), expected, 0.01f) << "range " << rangeDb;

        // The neighbours carry a little of the tone at 0 dB, so the output drops a bit less.
        const double dropDb = amplitudeDb (b, 1, 24000, 72000, multibandRate, 300.0) - 20.0 * std::log10 (0.5);
        EXPECT_LT (dropDb, expected + 0.6) << "range " << rangeDb;
        EXPECT_GT (dropDb, expected) << "range " << rangeDb;
    }
}

TEST (MultibandComp, LiftsOnlyBandsThatAreNotNearlyEmpty)
{
    // HI-MID's window starts at -11.5 dB: 20 dB below the total it is about 8.5 dB under and
    // lifted by 2/3 of that (capped by up); from 15 dB under it is not lifted at all, and
    // nor are the bands that hold almost nothing.
    struct Row
    {
        const char* label;
        float upDb, hiMidBelowDb, lo, hi;
    };
    const Row rows[] = { { "lifted", 6.0f, -20.0f, 5.0f, 6.0f },
                         { "lift capped by up", 3.0f, -20.0f, 3.0f, 3.0f },
                         { "up of 0.01 dB never lifts", 0.01f, -20.0f, 0.0f, 0.0f },
                         { "15 dB or more under", 6.0f, -30.0f, 0.0f, 0.0f } };
    for (const auto& r : rows)
    {
        auto s = multiOn();
        s.up.fill (r.upDb);
        MultibandComp multi;
        prepareMulti (multi, s);
        auto b = twoTones (72000, r.hiMidBelowDb);
        run (multi, b);

        const float level = multi.getBandLevelDb (hiMidBand);
        const float expected = lawGainDb (level, -10.0f, 4.0f, r.upDb);
        EXPECT_NEAR (level, r.hiMidBelowDb, 0.5f) << r.label;
        EXPECT_GE (expected, r.lo - 0.01f) << r.label;
        EXPECT_LE (expected, r.hi + 0.01f) << r.label;
        EXPECT_NEAR (multi.getBandGainChangeDb (hiMidBand), expected, 0.02f) << r.label;

        for (int band = 0; band < MultibandComp::numBands; ++band)
        {
            if (r.upDb <= 0.01f)
            {
                EXPECT_LE (multi.getBandGainChangeDb (band), 0.0f) << r.label << ", band " << band;
            }
            if (band == 0 || band == 4)
            {
                EXPECT_NEAR (multi.getBandGainChangeDb (band), 0.0f, 0.01f) << r.label << ", empty band " << band;
            }
        }
    }
}

TEST (MultibandComp, QuietSignalGlidesBackAndIsNotRecorded)
{
    MultibandComp multi;
    prepareMulti (multi, multiOn());
    auto loud = sine (2, 48000, multibandRate, 300.0, 0.5);
    run (multi, loud);
    ASSERT_LT (multi.getBandGainChangeDb (lowMidBand), -2.9f);

    // -66 dB: below -50 dB the wanted gains are 0 and the bands release to 0 dB.
    auto quiet = sine (2, 3 * 48000, multibandRate, 300.0, 0.001);
    juce::AudioBuffer<float> settle (quiet.getArrayOfWritePointers(), 2, 0, 24000);
    juce::AudioBuffer<float> rest (quiet.getArrayOfWritePointers(), 2, 24000, quiet.getNumSamples() - 24000);
    run (multi, settle, true);
    multi.clearLearnHistory();
    run (multi, rest, true);
    EXPECT_EQ (multi.getLearnHistoryLength(), 0);
    EXPECT_GT (multi.getBandGainChangeDb (lowMidBand), -0.01f);
    EXPECT_LT (multi.getBandGainChangeDb (lowMidBand), 0.0f) << "released, not snapped";
}

TEST (MultibandComp, SoloedBandsAddUpToTheWholeOutput)
{
    // Solo plays a band at its current gain: the five solos of one input sum to the full
    // output, gains included.
    const auto in = movingNoise (2, 48000, multibandRate);
    auto s = multiOn();
    s.up.fill (6.0f);
    MultibandComp whole;
    prepareMulti (whole, s);
    auto full = in;
    run (whole, full);

    juce::AudioBuffer<float> sum (2, in.getNumSamples());
    sum.clear();
    for (int b = 0; b < MultibandComp::numBands; ++b)
    {
        auto solo = s;
        solo.solo[(size_t) b] = true;
        MultibandComp one;
        prepareMulti (one, solo);
        auto out = in;
        run (one, out);
        for (int c = 0; c < 2; ++c)
            sum.addFrom (c, 0, out, c, 0, out.getNumSamples());
    }
    EXPECT_LT (maxDifference (sum, full), 1.0e-5f);

    // Soloing MID with its gain at 0 dB plays exactly the MID band: two tones come out at
    // the crossovers' magnitudes.
    auto s2 = multiOn();
    s2.solo[midBand] = true;
    s2.bypass.fill (true);
    MultibandComp midOnly;
    prepareMulti (midOnly, s2);
    auto b = sine (2, 72000, multibandRate, 300.0, 0.5);
    addSine (b, multibandRate, 1000.0, 0.5);
    run (midOnly, b);
    for (double hz : { 300.0, 1000.0 })
    {
        const double expected = 0.5 * lr4High (hz, 120.0) * lr4High (hz, 500.0) * lr4Low (hz, 2000.0);
        EXPECT_NEAR (amplitudeDb (b, 0, 24000, 72000, multibandRate, hz), 20.0 * std::log10 (expected), 0.05)
            << hz << " Hz";
    }
}

TEST (MultibandComp, BypassedBandGlidesToZeroAtTheAttackRate)
{
    auto s = multiOn();
    MultibandComp multi;
    prepareMulti (multi, s);
    auto loud = sine (2, 48000, multibandRate, 300.0, 0.5);
    run (multi, loud);
    const float before = multi.getBandGainChangeDb (lowMidBand);
    ASSERT_LT (before, -2.5f);

    // Blocks of 48 samples; the meter shows each block's first (largest) gain. The 20 ms
    // attack at 48 kHz is 960 samples.
    s.bypass[lowMidBand] = true;
    multi.setSettings (s);
    auto tone = sine (2, 48 * 21, multibandRate, 300.0, 0.5);
    run (multi, tone, false, 48);
    EXPECT_NEAR (multi.getBandGainChangeDb (lowMidBand), before * std::exp (-961.0f / 960.0f), 0.03f);

    // Still heard: the tone comes back to its full level.
    auto later = sine (2, 48000, multibandRate, 300.0, 0.5);
    run (multi, later);
    EXPECT_NEAR (amplitudeDb (later, 0, 24000, 48000, multibandRate, 300.0), 20.0 * std::log10 (0.5), 0.02);
}

TEST (MultibandComp, LearningAloneMeasuresRecordsAndLeavesTheAudio)
{
    MultibandComp multi;
    prepareMulti (multi, MultiSettings{});
    auto b = twoTones (32 * 400, -20.0f);
    const auto in = b;
    run (multi, b, true, 100);

    EXPECT_TRUE (moduletest::buffersEqual (b, in));
    EXPECT_EQ (multi.getLearnHistoryLength(), 400);
    EXPECT_NEAR (multi.getLearnHistoryEntry (399)[hiMidBand], -20.0f, 0.3f);
    EXPECT_NEAR (multi.getBandLevelDb (lowMidBand), 0.0f, 0.2f);
    EXPECT_EQ (multi.getBandGainChangeDb (lowMidBand), 0.0f);

    // A block longer than prepared passes untouched and records nothing.
    auto tooLong = twoTones (513, -20.0f);
    const auto tooLongIn = tooLong;
    multi.process (tooLong, true);
    EXPECT_TRUE (moduletest::buffersEqual (tooLong, tooLongIn));
    EXPECT_EQ (multi.getLearnHistoryLength(), 400);
}

TEST (MultibandComp, LearnTargetsTakeTheMedianOfTheRecords)
{
    MultibandComp multi;
    prepareMulti (multi, MultiSettings{});
    std::array<float, MultibandComp::numBands> targets;
    targets.fill (123.0f);

    // Music whose balance moves; the detectors settle before the capture starts.
    auto music = movingNoise (2, 9600 + 32 * 201, multibandRate);
    const auto slice = [&] (int from, int length)
    { return juce::AudioBuffer<float> (music.getArrayOfWritePointers(), 2, from, length); };
    auto settle = slice (0, 9600);
    run (multi, settle);
    auto first = slice (9600, 32 * 199);
    run (multi, first, true);
    ASSERT_EQ (multi.getLearnHistoryLength(), 199);
    EXPECT_FALSE (multi.learnTargets (targets));
    EXPECT_EQ (targets[0], 123.0f);

    auto more = slice (9600 + 32 * 199, 32 * 2);
    run (multi, more, true);
    ASSERT_EQ (multi.getLearnHistoryLength(), 201);
    ASSERT_TRUE (multi.learnTargets (targets));
    for (int b = 0; b < MultibandComp::numBands; ++b)
    {
        std::vector<float> column;
        for (int i = 0; i < 201; ++i)
            column.push_back (multi.getLearnHistoryEntry (i)[(size_t) b]);
        std::sort (column.begin(), column.end());
        EXPECT_EQ (targets[(size_t) b], column[100]) << "band " << b;
        EXPECT_NE (column.front(), column.back()) << "the records differ, so the choice matters";
    }
}
