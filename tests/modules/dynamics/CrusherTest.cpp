#include "modules/dynamics/Crusher.h"
#include "DynamicsTestUtils.h"
#include "modules/ModuleTestUtils.h"

#include <gtest/gtest.h>

using namespace dyntest;

namespace
{
CrushSettings crushOn (bool hiMid, bool high, float level)
{
    CrushSettings s;
    s.enabled = true;
    s.hiMidOn = hiMid;
    s.highOn = high;
    s.hiMidLevel = s.highLevel = level;
    return s;
}

// The linear gain (dB) a sine of the given frequency gets, measured on its fundamental.
double gainAtDb (const CrushSettings& s, double rate, double hz)
{
    Crusher crusher;
    crusher.prepare (rate, 1);
    crusher.setParams (s);
    const int length = (int) rate;
    auto b = sine (1, length, rate, hz, 0.25);
    crusher.process (b);
    return amplitudeDb (b, 0, length / 2, length, rate, hz) - 20.0 * std::log10 (0.25);
}
} // namespace

TEST (Crusher, HiMidAtLevelZeroTakesOutTheCleanBand)
{
    // Level 0 adds no crushed copy, so only the band section is subtracted: a scoop.
    struct Row
    {
        double hz, expectedDb;
    };
    for (const auto& r : { Row{ 1000.0, -4.00 }, Row{ 1200.0, -4.37 }, Row{ 500.0, -1.35 } })
        EXPECT_NEAR (gainAtDb (crushOn (true, false, 0.0f), 48000.0, r.hz), r.expectedDb, 0.05) << r.hz << " Hz";
}

TEST (Crusher, SoloPlaysOnlyWhatTheBandsMake)
{
    struct Row
    {
        const char* label;
        CrushSettings s;
    };
    auto bothOff = crushOn (false, false, 50.0f);
    auto hiMidSilent = crushOn (true, false, 0.0f);
    auto highSilent = crushOn (false, true, 0.0f);
    for (const auto& r : { Row{ "both bands off", bothOff }, Row{ "HIMID at level 0", hiMidSilent },
                           Row{ "HIGH at level 0", highSilent } })
    {
        auto s = r.s;
        s.solo = true;
        Crusher crusher;
        crusher.prepare (48000.0, 2);
        crusher.setParams (s);
        auto b = movingNoise (2, 4800, 48000.0);
        crusher.process (b);
        EXPECT_EQ (b.getMagnitude (0, b.getNumSamples()), 0.0f) << r.label;
    }

    // Driven, the FET stage bends the tone: harmonics appear, silence stays silent.
    auto driven = crushOn (true, false, 50.0f);
    driven.solo = true;
    Crusher crusher;
    crusher.prepare (48000.0, 1);
    crusher.setParams (driven);
    auto b = sine (1, 48000, 48000.0, 1000.0, 0.5);
    crusher.process (b);
    const double fundamental = amplitudeDb (b, 0, 24000, 48000, 48000.0, 1000.0);
    EXPECT_GT (amplitudeDb (b, 0, 24000, 48000, 48000.0, 2000.0), fundamental - 40.0) << "second harmonic";
    EXPECT_GT (amplitudeDb (b, 0, 24000, 48000, 48000.0, 3000.0), fundamental - 40.0) << "third harmonic";

    Crusher quiet;
    quiet.prepare (48000.0, 1);
    quiet.setParams (driven);
    juce::AudioBuffer<float> silence (1, 4800);
    silence.clear();
    quiet.process (silence);
    EXPECT_EQ (silence.getMagnitude (0, 4800), 0.0f);
}

TEST (Crusher, HigherRatesKeepTheLowResponse)
{
    const auto s = crushOn (true, true, 0.0f);
    for (double hz : { 100.0, 500.0, 1000.0, 1200.0, 2000.0, 3000.0, 4000.0, 5000.0 })
        EXPECT_NEAR (gainAtDb (s, 96000.0, hz), gainAtDb (s, 48000.0, hz), 0.1) << hz << " Hz";
}

TEST (Crusher, StateAdvancesOnlyWhileEnabledAndRestartsWithTheBand)
{
    const auto block = movingNoise (2, 4800, 48000.0);
    auto first = crushOn (true, true, 40.0f);
    auto later = first;
    later.hiMidDrive = 20.0f;

    // Disabled blocks are untouched and leave filters and smoothing where they were.
    Crusher paused;
    paused.prepare (48000.0, 2);
    auto off = first;
    off.enabled = false;
    paused.setParams (off);
    auto untouched = block;
    paused.process (untouched);
    EXPECT_TRUE (moduletest::buffersEqual (untouched, block));
    auto laterOff = later;
    laterOff.enabled = false;
    paused.setParams (laterOff);
    paused.process (untouched);
    paused.setParams (later);
    auto resumed = block;
    paused.process (resumed);

    Crusher fresh;
    fresh.prepare (48000.0, 2);
    fresh.setParams (off);
    fresh.setParams (later);
    auto reference = block;
    fresh.process (reference);
    EXPECT_TRUE (moduletest::buffersEqual (resumed, reference));

    // A band switched off and on again starts from zero state (both start with drive and
    // level at their targets, so only the filter state could differ).
    auto hiMidOnly = crushOn (true, false, 40.0f);
    auto bandOff = hiMidOnly;
    bandOff.hiMidOn = false;
    Crusher toggled;
    toggled.prepare (48000.0, 2);
    toggled.setParams (hiMidOnly);
    toggled.reset();
    auto warm = block;
    toggled.process (warm);
    toggled.setParams (bandOff);
    toggled.setParams (hiMidOnly);
    auto restarted = block;
    toggled.process (restarted);

    Crusher cold;
    cold.prepare (48000.0, 2);
    cold.setParams (hiMidOnly);
    cold.reset();
    auto coldOut = block;
    cold.process (coldOut);
    EXPECT_TRUE (moduletest::buffersEqual (restarted, coldOut));
}

TEST (Crusher, ChannelRules)
{
    const auto s = crushOn (true, true, 60.0f);
    const auto tone = sine (2, 4800, 48000.0, 1500.0, 0.5);

    // A mono block through a stereo crusher gets what channel 0 of a stereo block gets.
    Crusher stereo, stereoForMono;
    stereo.prepare (48000.0, 2);
    stereoForMono.prepare (48000.0, 2);
    stereo.setParams (s);
    stereoForMono.setParams (s);
    auto both = tone;
    stereo.process (both);
    juce::AudioBuffer<float> mono (1, tone.getNumSamples());
    mono.copyFrom (0, 0, tone, 0, 0, tone.getNumSamples());
    stereoForMono.process (mono);
    EXPECT_TRUE (std::equal (mono.getReadPointer (0), mono.getReadPointer (0) + 4800, both.getReadPointer (0)));

    // A stereo block through a mono crusher leaves the second channel alone.
    Crusher monoCrusher;
    monoCrusher.prepare (48000.0, 1);
    monoCrusher.setParams (s);
    auto wide = tone;
    monoCrusher.process (wide);
    EXPECT_TRUE (std::equal (wide.getReadPointer (1), wide.getReadPointer (1) + 4800, tone.getReadPointer (1)));
    EXPECT_FALSE (std::equal (wide.getReadPointer (0), wide.getReadPointer (0) + 4800, tone.getReadPointer (0)));
}
