#include "modules/sweep/SweepEngine.h"
#include "modules/ModuleTestUtils.h"
#include "modules/sweep/SweepTables.h"
#include "support/StreamRender.h"
#include "tools/tables/SweepTableDesign.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace moduletest;
using testing_support::makeNoise;

namespace
{
constexpr double rate48k = 48000.0;

SweepSettings bothOn (float flangerMix, float phaserMix, float sweepPercent)
{
    SweepSettings s;
    s.enabled = true;
    s.flangerMix = flangerMix;
    s.phaserMix = phaserMix;
    s.flangerSweep = sweepPercent;
    s.phaserSweep = sweepPercent;
    return s;
}

std::vector<double> asDoubles (const std::vector<float>& v) { return { v.begin(), v.end() }; }

double dbAt (const std::vector<double>& taps, double hz)
{
    return sweeptables::responseDb (taps.data(), (int) taps.size(), hz, rate48k);
}

double delayAt (const std::vector<double>& taps, double hz)
{
    return sweeptables::groupDelay (taps.data(), (int) taps.size(), hz, rate48k);
}
} // namespace

// The stored tables are what the derivation in tools/tables gives today.
TEST (SweepTables, StoredTablesMatchTheirDerivation)
{
    const auto tone = sweeptables::designFlangerToneTable();
    const auto flanger = sweeptables::flangerShape();
    const auto phaser = sweeptables::phaserShape();
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_NEAR (flangerToneTable[i], tone[i], 1.0e-6) << "flanger tone entry " << i;
    for (size_t i = 0; i < flanger.size(); ++i)
    {
        ASSERT_NEAR (flangerLfoShape[i], flanger[i], 1.0e-6) << "flanger shape entry " << i;
        ASSERT_NEAR (phaserLfoShape[i], phaser[i], 1.0e-6) << "phaser shape entry " << i;
    }
    for (size_t i = 0; i < phaserToneTable.size(); ++i)
        ASSERT_EQ (phaserToneTable[i], (float) sweeptables::phaserToneTaps[i]);
}

TEST (SweepTables, PhaserToneFilterLiftsHalfADecibelTo12kHzThenRollsOff)
{
    const std::vector<double> fb (phaserToneTable.begin(), phaserToneTable.end());
    for (double hz = 100.0; hz <= 12000.0; hz += 100.0)
    {
        EXPECT_GE (dbAt (fb, hz), 0.55 - 0.05) << hz << " Hz";
        EXPECT_LE (dbAt (fb, hz), 0.61 + 0.05) << hz << " Hz";
    }
    const struct
    {
        double hz, db;
    } points[] = { { 16000.0, -0.1 }, { 18000.0, -1.9 }, { 20000.0, -5.9 }, { 22000.0, -13.6 } };
    for (const auto& p : points)
        EXPECT_NEAR (dbAt (fb, p.hz), p.db, 0.05) << p.hz << " Hz";
    for (double hz = 100.0; hz <= 22000.0; hz += 100.0)
        EXPECT_LT (delayAt (fb, hz), 1.3) << hz << " Hz";
}

TEST (SweepTables, FlangerToneFilterIsFlatWithin0p6DbTo12kHzAroundItsTwoPeakTaps)
{
    const std::vector<double> fa (flangerToneTable.begin() + flangerToneSkip, flangerToneTable.end());
    ASSERT_EQ (fa.size(), 123u);

    const struct
    {
        double hz, db, tolerance;
    } points[] = { { 5000.0, -0.6, 0.3 },  { 12000.0, 0.45, 0.3 },  { 16000.0, -0.6, 0.3 },
                   { 18000.0, -4.0, 0.3 }, { 20000.0, -13.5, 0.3 }, { 22000.0, -47.0, 2.0 } };
    for (const auto& p : points)
        EXPECT_NEAR (dbAt (fa, p.hz), p.db, p.tolerance) << p.hz << " Hz";

    for (double hz = 0.0; hz <= 12000.0; hz += 100.0)
        EXPECT_LE (std::abs (dbAt (fa, hz)), 0.6) << hz << " Hz";
    for (double hz = 500.0; hz <= 11500.0; hz += 500.0)
        EXPECT_NEAR (delayAt (fa, hz), 3.6, 0.3) << hz << " Hz";

    EXPECT_EQ (fa[3], (double) 0.395773f);
    EXPECT_EQ (fa[4], (double) 0.707657f);
    for (size_t i = 0; i < fa.size(); ++i)
        if (i != 3 && i != 4)
        {
            EXPECT_LT (std::abs (fa[i]), 0.395773) << "tap " << i << " is larger than the peak taps";
        }
    for (int i = 0; i < flangerToneSkip; ++i)
        EXPECT_EQ (flangerToneTable[(size_t) i], 0.0f);
}

TEST (SweepTables, LfoShapesRunAsRampsThroughTheirEntries)
{
    for (const auto& k : sweeptables::flangerShapeKnots())
        EXPECT_FLOAT_EQ (flangerLfoShape[(size_t) k.index], (float) k.value) << "flanger entry " << k.index;
    for (const auto& k : sweeptables::phaserShapeKnots())
        EXPECT_FLOAT_EQ (phaserLfoShape[(size_t) k.index], (float) k.value) << "phaser entry " << k.index;

    // Flanger: falls to entry 129, rises back; phaser: rises to entry 120, falls back.
    for (int i = 0; i < 200; ++i)
    {
        const int next = (i + 1) % 200;
        if (i < 129)
            EXPECT_LT (flangerLfoShape[(size_t) next], flangerLfoShape[(size_t) i]) << i;
        else
            EXPECT_GT (flangerLfoShape[(size_t) next], flangerLfoShape[(size_t) i]) << i;
        if (i < 120)
            EXPECT_GT (phaserLfoShape[(size_t) next], phaserLfoShape[(size_t) i]) << i;
        else
            EXPECT_LT (phaserLfoShape[(size_t) next], phaserLfoShape[(size_t) i]) << i;
    }

    // The sweep ranges the extremes give: delay time in ms, phaser corner in Hz.
    const auto [fMin, fMax] = std::minmax_element (flangerLfoShape.begin(), flangerLfoShape.end());
    const auto [pMin, pMax] = std::minmax_element (phaserLfoShape.begin(), phaserLfoShape.end());
    const auto delayMs = [] (float v, double sweep) { return 0.2 * std::exp (v * sweep * 0.01 * 1.0039); };
    const auto cornerHz = [] (float v, double sweep) { return 357.6 * std::exp (v * sweep * 0.01 * 0.9402); };
    EXPECT_NEAR (delayMs (*fMin, 100), 0.198, 0.0005);
    EXPECT_NEAR (delayMs (*fMax, 100), 2.514, 0.0005);
    EXPECT_NEAR (delayMs (*fMin, 50), 0.199, 0.0005);
    EXPECT_NEAR (delayMs (*fMax, 50), 0.709, 0.0005);
    EXPECT_NEAR (cornerHz (*pMin, 100), 35.0, 0.5);
    EXPECT_NEAR (cornerHz (*pMax, 100), 3739.0, 1.0);
    EXPECT_NEAR (cornerHz (*pMin, 50), 112.0, 0.5);
    EXPECT_NEAR (cornerHz (*pMax, 50), 1156.0, 1.0);
}

TEST (SweepTables, ResampledFlangerToneKeepsItsShape)
{
    // At another rate the flanger tone keeps its response in hertz; the five entries before
    // its taps give the interpolation the context it needs at the start.
    const std::vector<double> fa48 (flangerToneTable.begin() + flangerToneSkip, flangerToneTable.end());
    for (double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SweepEngine sweep;
        sweep.prepare (rate, 1);
        const auto fa = asDoubles (sweep.getFlangerTone());
        EXPECT_EQ ((int) fa.size(), (int) std::ceil (123 * rate / 48000.0));
        EXPECT_EQ ((int) sweep.getPhaserTone().size(), (int) std::ceil (32 * rate / 48000.0));
        for (double hz : { 0.0, 1000.0, 5000.0, 12000.0, 16000.0, 18000.0, 20000.0 })
            EXPECT_NEAR (sweeptables::responseDb (fa.data(), (int) fa.size(), hz, rate), dbAt (fa48, hz), 0.3)
                << rate << " Hz rate, " << hz << " Hz";
    }

    SweepEngine same;
    same.prepare (rate48k, 1);
    EXPECT_TRUE (std::equal (fa48.begin(), fa48.end(), same.getFlangerTone().begin())) << "copied at 48 kHz";
}

TEST (SweepEngine, PassesUntouchedWhenOffButTheSongPositionMoves)
{
    struct Row
    {
        const char* label;
        bool enabled, flangerOn, phaserOn;
    };
    for (const Row& row : { Row{ "disabled", false, true, true }, Row{ "flanger and phaser off", true, false, false } })
    {
        SweepEngine sweep;
        sweep.prepare (rate48k, 2);
        auto s = bothOn (50.0f, 50.0f, 50.0f);
        s.enabled = row.enabled;
        s.flangerOn = row.flangerOn;
        s.phaserOn = row.phaserOn;
        sweep.setSettings (s);

        auto buffer = makeNoise (2, 4800, 0.5f);
        const auto reference = buffer;
        sweep.process (buffer);
        EXPECT_TRUE (buffersEqual (buffer, reference)) << row.label;
        EXPECT_NEAR (sweep.getSongPosition(), 0.2, 1e-12) << row.label << ": 0.1 s at 120 bpm";
    }
}

// One LFO cycle in seconds: a quarter of it moves the phase by a quarter of the table.
TEST (SweepEngine, CycleLengthsFollowTempoDivisionAndTimeSignature)
{
    struct Row
    {
        int division, numerator, denominator;
        double bpm, cycleSeconds;
    };
    const Row rows[] = {
        { 2, 4, 4, 120.0, 2.0 },       // "1 bar" in 4/4
        { 7, 4, 4, 120.0, 1.0 / 3.0 }, // "1/4 T"
        { 2, 6, 8, 120.0, 1.5 },       // "1 bar" in 6/8: 3 beats
        { 0, 4, 4, 90.0, 16.0 / 1.5 }, // "4 bars" at 90 bpm
    };
    for (const auto& row : rows)
    {
        SweepEngine sweep;
        sweep.prepare (rate48k, 1);
        auto s = bothOn (50.0f, 50.0f, 50.0f);
        s.flangerBars = s.phaserBars = row.division;
        sweep.setSettings (s);
        sweep.setTransport (false, false, 0.0, row.bpm, row.numerator, row.denominator);

        juce::AudioBuffer<float> block (1, 16);
        block.clear();
        sweep.process (block);
        const double flangerBefore = sweep.getFlangerPhase(), phaserBefore = sweep.getPhaserPhase();

        const int quarter = (int) std::lround (row.cycleSeconds * rate48k / 4.0);
        juce::AudioBuffer<float> run (1, quarter - block.getNumSamples());
        run.clear();
        sweep.process (run);
        // The next sub-block lies exactly a quarter cycle after the first.
        sweep.process (block);
        const auto advance = [] (double before, double after) { return std::fmod (after - before + 200.0, 200.0); };
        EXPECT_NEAR (advance (flangerBefore, sweep.getFlangerPhase()), 50.0, 0.01) << row.cycleSeconds << " s cycle";
        EXPECT_NEAR (advance (phaserBefore, sweep.getPhaserPhase()), 50.0, 0.01) << row.cycleSeconds << " s cycle";
    }
}

TEST (SweepEngine, NoSweepHoldsTheFlangerAtFiveSamplesAndThePhaserAt357Hz)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SweepEngine sweep;
        sweep.prepare (rate, 2);
        sweep.setSettings (bothOn (50.0f, 50.0f, 0.0f));
        for (int block = 0; block < 50; ++block)
        {
            auto buffer = makeNoise (2, 777, 0.3f, block);
            sweep.process (buffer);
            ASSERT_EQ (sweep.getFlangerDelaySamples(), 5.0) << rate;
            ASSERT_NEAR (sweep.getPhaserCornerHz(), 357.6, 1e-9) << rate;
        }
    }

    // A whole delay reads one buffer sample: the first kernel row has a single tap (the
    // window, centred between taps 5 and 6, scales it a little).
    SweepEngine sweep;
    sweep.prepare (rate48k, 1);
    const float* row = sweep.getKernelRow (0);
    for (int j = 0; j < SweepEngine::kernelTaps; ++j)
        if (j != 5)
        {
            EXPECT_NEAR (row[j], 0.0f, 1e-7f) << "tap " << j;
        }
    EXPECT_NEAR (row[5], 0.9735f, 1e-4f);
}

// With both mixes at 0 the flanger passes the dry signal, the phaser too, but FB stays.
TEST (SweepEngine, PhaserWithBothMixesAtZeroIsTheInputThroughItsToneFilter)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SweepEngine sweep;
        sweep.prepare (rate, 2);
        sweep.setSettings (bothOn (0.0f, 0.0f, 100.0f));

        const auto input = makeNoise (2, 3000, 0.5f);
        auto output = input;
        processInBlocks (output, 256, [&] (auto& b) { sweep.process (b); });

        const auto& fb = sweep.getPhaserTone();
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                double expected = 0.0;
                for (int k = 0; k < (int) fb.size() && k <= i; ++k)
                    expected += fb[(size_t) k] * input.getSample (c, i - k);
                ASSERT_NEAR (output.getSample (c, i), expected, 1e-5)
                    << rate << " Hz, channel " << c << ", sample " << i;
            }
    }
}

// Pre-roll and count-in give negative song positions: the LFOs stay inside their cycle, and
// a position a whole number of cycles away sounds the same.
TEST (SweepEngine, NegativeSongPositionsStayInTheCycle)
{
    const auto render = [] (double position)
    {
        SweepEngine sweep;
        sweep.prepare (rate48k, 2);
        sweep.setSettings (bothOn (70.0f, 70.0f, 100.0f));
        auto buffer = makeNoise (2, 4096, 0.5f);
        for (int start = 0; start < buffer.getNumSamples(); start += 512)
        {
            sweep.setTransport (true, true, position + start / 24000.0, 120.0, 4, 4);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 512);
            sweep.process (block);
            EXPECT_GE (sweep.getFlangerPhase(), 0.0);
            EXPECT_LT (sweep.getFlangerPhase(), 200.0);
            EXPECT_GE (sweep.getPhaserPhase(), 0.0);
            EXPECT_LT (sweep.getPhaserPhase(), 200.0);
        }
        return buffer;
    };

    const auto countIn = render (-7.3);
    const auto later = render (8.7); // four bars on
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < countIn.getNumSamples(); ++i)
        {
            ASSERT_TRUE (std::isfinite (countIn.getSample (c, i)));
            ASSERT_NEAR (countIn.getSample (c, i), later.getSample (c, i), 1e-4) << "sample " << i;
        }
}

TEST (SweepEngine, StoppedTransportRunsOnFromItsOwnPosition)
{
    SweepEngine sweep;
    sweep.prepare (rate48k, 1);
    sweep.setSettings (bothOn (50.0f, 50.0f, 50.0f));
    juce::AudioBuffer<float> block (1, 4800);
    block.clear();

    // Playing, the host position rules: the same position gives the same phase.
    sweep.setTransport (true, true, 3.0, 120.0, 4, 4);
    sweep.process (block);
    const double held = sweep.getFlangerPhase();
    sweep.setTransport (true, true, 3.0, 120.0, 4, 4);
    sweep.process (block);
    EXPECT_EQ (sweep.getFlangerPhase(), held);

    // Stopped at the same position, the LFO moves on from where the last block ended.
    sweep.setTransport (false, true, 3.0, 120.0, 4, 4);
    double previous = held;
    for (int i = 0; i < 3; ++i)
    {
        sweep.process (block);
        EXPECT_NE (sweep.getFlangerPhase(), previous) << "block " << i;
        previous = sweep.getFlangerPhase();
    }
    EXPECT_NEAR (sweep.getSongPosition(), 3.0 + 4 * 0.2, 1e-9);
}

// Switched on again, the sweep clears what its lines held but not its clock: it then sounds as one
// that ran on silence for the same time, while a full reset also restarts the song position.
TEST (SweepEngine, ClearingHeldAudioKeepsTheSongPosition)
{
    SweepEngine played, silent;
    for (auto* sweep : { &played, &silent })
    {
        sweep->prepare (rate48k, 2);
        sweep->setSettings (bothOn (50.0f, 50.0f, 50.0f));
    }
    auto noise = makeNoise (2, 4800, 0.5f, 4);
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    played.process (noise);
    silent.process (silence);
    played.clearHeldAudio();
    EXPECT_NEAR (played.getSongPosition(), 0.2, 1e-12);

    auto afterClear = makeNoise (2, 4800, 0.5f, 5);
    auto afterSilence = afterClear;
    played.process (afterClear);
    silent.process (afterSilence);
    EXPECT_TRUE (buffersEqual (afterClear, afterSilence));

    played.reset();
    EXPECT_EQ (played.getSongPosition(), 0.0);
}

// The flanger, the phaser or the whole engine switched off while full of noise and on again after
// a tenth of a second of silence plays silence: what their lines and filters held does not come
// back.
TEST (SweepEngine, PartsSwitchedOnAgainDoNotReplayOldAudio)
{
    struct Row
    {
        const char* label;
        bool SweepSettings::*part;
    };
    for (const Row& row : { Row{ "flanger", &SweepSettings::flangerOn }, Row{ "phaser", &SweepSettings::phaserOn },
                            Row{ "engine", &SweepSettings::enabled } })
    {
        SweepEngine sweep;
        sweep.prepare (rate48k, 2);
        auto settings = bothOn (50.0f, 50.0f, 50.0f);
        sweep.setSettings (settings);
        auto noise = makeNoise (2, 4800, 0.5f, 6);
        sweep.process (noise);

        settings.*row.part = false;
        sweep.setSettings (settings);
        juce::AudioBuffer<float> silence (2, 4800);
        silence.clear();
        sweep.process (silence);

        settings.*row.part = true;
        sweep.setSettings (settings);
        silence.clear();
        sweep.process (silence);
        // What the other part held has rung out by then: the replays were above -20 dB.
        EXPECT_LT (silence.getMagnitude (0, silence.getNumSamples()), 1.0e-4f) << row.label;
    }
}

TEST (SweepEngine, NonFiniteInputDoesNotStick)
{
    SweepEngine sweep;
    sweep.prepare (rate48k, 2);
    sweep.setSettings (bothOn (50.0f, 50.0f, 50.0f));

    auto hostile = makeNoise (2, 512, 0.5f);
    hostile.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    hostile.setSample (1, 200, std::numeric_limits<float>::infinity());
    sweep.process (hostile);

    // The FIR rings and the delay buffer still hold the bad samples for one buffer length.
    for (int block = 0; block < 4; ++block)
    {
        auto buffer = makeNoise (2, 512, 0.5f, block);
        sweep.process (buffer);
    }
    auto buffer = makeNoise (2, 512, 0.5f, 99);
    sweep.process (buffer);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))) << c << ", " << i;
}
