#include "modules/dynamics/NyComp.h"
#include "DynamicsTestUtils.h"
#include "modules/ModuleTestUtils.h"

#include <gtest/gtest.h>

using namespace dyntest;

namespace
{
constexpr double nyRate = 48000.0;

NyCompSettings nyOn()
{
    NyCompSettings s;
    s.enabled = true;
    return s;
}

void prepareNy (NyComp& ny, const NyCompSettings& s, double sampleRate = nyRate, int blockSize = 512)
{
    ny.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    ny.setSettings (s);
}

void run (NyComp& ny, juce::AudioBuffer<float>& b, bool learning = false)
{
    moduletest::processInBlocks (b, 512, [&] (auto& block) { ny.process (block, learning); });
}

// What NY added to a sine of the given peak: the output minus the input, its peak in dBFS
// over the last half second.
float addedCopyDb (const NyCompSettings& s, float hz, float peakGain)
{
    NyComp ny;
    prepareNy (ny, s);
    auto b = sine (2, 2 * 48000, nyRate, hz, peakGain);
    const auto in = b;
    run (ny, b);
    for (int c = 0; c < 2; ++c)
        b.addFrom (c, 0, in, c, 0, b.getNumSamples(), -1.0f);
    return peakDb (b, 0, 72000, 96000);
}
} // namespace

TEST (NyComp, DefaultsOnASineAtMinusSixDb)
{
    NyComp ny;
    prepareNy (ny, nyOn());
    auto b = sine (2, 2 * 48000, nyRate, 1000.0, 0.5); // -6.02 dBFS peak
    run (ny, b);
    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (peakDb (b, c, 72000, 96000), -5.24f, 0.05f) << "channel " << c;
    EXPECT_GT (ny.getGainReductionDb(), 10.0f);
}

TEST (NyComp, TheCopyIsCompressedAtItsRatio)
{
    // Ratio 8: 10 dB more input adds 1.25 dB to the copy once both are well over threshold.
    const float quieter = addedCopyDb (nyOn(), 1000.0f, 0.5f / std::sqrt (10.0f));
    const float louder = addedCopyDb (nyOn(), 1000.0f, 0.5f);
    EXPECT_NEAR (louder - quieter, 1.25f, 0.1f);
}

TEST (NyComp, CopyFilters)
{
    // The low cut takes the copy's lows only above 20.5 Hz.
    auto cut = nyOn();
    auto open = nyOn();
    open.lowCutHz = 20.0f;
    EXPECT_LT (addedCopyDb (cut, 40.0f, 0.5f), addedCopyDb (open, 40.0f, 0.5f) - 6.0f);

    // Within 0.01 dB the shelf is skipped: the same render as no shelf at all.
    auto flat = nyOn(), almost = nyOn();
    flat.airDb = 0.0f;
    almost.airDb = 0.009f;
    EXPECT_EQ (addedCopyDb (flat, 9000.0f, 0.5f), addedCopyDb (almost, 9000.0f, 0.5f));

    // The shelf sits at min(0.4 fs, 8 kHz), where a high shelf has half its gain.
    struct Row
    {
        double rate, shelfHz;
    };
    for (const auto& r : { Row{ 96000.0, 8000.0 }, Row{ 16000.0, 6400.0 } })
    {
        auto s = nyOn();
        s.airDb = 6.0f;
        s.lowCutHz = 100.0f;
        NyComp ny;
        prepareNy (ny, s, r.rate);
        juce::AudioBuffer<float> b (2, 64);
        b.clear();
        ny.process (b, false);
        const double halfGainDb = 20.0 * std::log10 (ny.getAirShelf().getMagnitudeForFrequency (r.shelfHz, r.rate));
        EXPECT_NEAR (halfGainDb, 3.0, 0.01) << r.rate;
        const double cutDb = 20.0 * std::log10 (ny.getLowCut().getMagnitudeForFrequency (100.0, r.rate));
        EXPECT_NEAR (cutDb, -3.01, 0.01) << "Butterworth corner " << r.rate;
    }
}

TEST (NyComp, MixAtMinus100AddsNothing)
{
    auto s = nyOn();
    s.mixDb = -100.0f;
    NyComp ny;
    prepareNy (ny, s);
    auto b = sine (2, 48000, nyRate, 1000.0, 0.5);
    const auto in = b;
    run (ny, b);
    EXPECT_TRUE (moduletest::buffersEqual (b, in));
    EXPECT_GT (ny.getGainReductionDb(), 10.0f) << "the copy is still compressed";

    // Switched off, the meter falls to 0 rather than holding the last reduction.
    s.enabled = false;
    ny.setSettings (s);
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    ny.process (block, false);
    EXPECT_EQ (ny.getGainReductionDb(), 0.0f);
}

TEST (NyComp, LearningWithNyOffOnlyRecords)
{
    NyComp ny;
    prepareNy (ny, NyCompSettings{});
    auto b = sine (2, 32 * 500, nyRate, 1000.0, 0.5);
    const auto in = b;
    run (ny, b, true);
    EXPECT_TRUE (moduletest::buffersEqual (b, in));
    EXPECT_EQ (ny.getCompressor().getLearnHistoryLength(), 500);

    // Learning while on records the copy's levels as well.
    ny.getCompressor().clearLearnHistory();
    ny.setSettings (nyOn());
    run (ny, b, true);
    EXPECT_EQ (ny.getCompressor().getLearnHistoryLength(), 500);

    // A block longer than prepared passes and records nothing.
    auto tooLong = sine (2, 513, nyRate, 1000.0, 0.5);
    const auto tooLongIn = tooLong;
    ny.process (tooLong, true);
    EXPECT_TRUE (moduletest::buffersEqual (tooLong, tooLongIn));
    EXPECT_EQ (ny.getCompressor().getLearnHistoryLength(), 500);
}
