/*
 * Checks what the setters of several modules store and derive, using fixed expected numbers or a
 * freshly built instance as the reference. It covers Crusher drive and level targets and its rate
 * mapping, the crossover rule and the CrossoverBank cutoff limit, and MatchEq band activation by
 * gain, rate and mode. It also covers ResonanceCutter depth clamping and learn states, ReverseVerb
 * swell length, clamps and its seeded impulse, and pending learned values in the Maximizer. The
 * last checks are how NyComp fills its compressor core and how SweepEngine takes transport data
 * and counts song position.
 */
#include "modules/dynamics/CrossoverBank.h"
#include "modules/dynamics/Crusher.h"
#include "modules/dynamics/NyComp.h"
#include "modules/dynamics/ResonanceCutter.h"
#include "modules/match/MatchEq.h"
#include "modules/maximizer/Maximizer.h"
#include "modules/reverb/ReverseVerb.h"
#include "modules/sweep/SweepEngine.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

TEST (CrusherSetters, DriveAndLevelTargetsFromTheTables)
{
    struct Row
    {
        CrushSettings s;
        double hmDrive, hmLevel, hiDrive, hiLevel;
        const char* label;
    };
    // All four band controls set to 50.
    CrushSettings half;
    half.hiMidDrive = half.hiMidLevel = half.highDrive = half.highLevel = 50.0f;
    // A drive above range, a negative level, a NaN drive and a zero level, all in one settings
    // struct.
    CrushSettings outOfRange;
    outOfRange.hiMidDrive = 150.0f;
    outOfRange.hiMidLevel = -20.0f;
    outOfRange.highDrive = std::nanf ("");
    outOfRange.highLevel = 0.0f;

    // The expected targets per row: both levels go to 0.0 for the out-of-range row, where one
    // level is negative and the other zero.
    const Row rows[] = { { CrushSettings{}, 14.492256, 0.072586, 5.452863, 0.207589, "defaults" },
                         { half, 6.630203931, 0.2781462152, 2.750848342, 0.4996118092, "50 %" },
                         { outOfRange, 28.72724321 * 8.061746948 / 6.630203931, 0.0,
                           0.3202887021 * 3.344790516 / 2.750848342, 0.0, "clamped and NaN" } };

    for (const auto& r : rows)
    {
        Crusher crusher;
        crusher.prepare (48000.0, 2);
        crusher.setParams (r.s);
        EXPECT_NEAR (crusher.getDriveTarget (0), r.hmDrive, 1e-5) << r.label;
        EXPECT_NEAR (crusher.getLevelTarget (0), r.hmLevel, 1e-6) << r.label;
        EXPECT_NEAR (crusher.getDriveTarget (1), r.hiDrive, 1e-5) << r.label;
        EXPECT_NEAR (crusher.getLevelTarget (1), r.hiLevel, 1e-6) << r.label;
        // Both bands report on in every row, even when a level target is 0.
        EXPECT_TRUE (crusher.isBandOn (0) && crusher.isBandOn (1)) << r.label;

        // Smoothing starts from the targets after a reset.
        crusher.reset();
        // EXPECT_EQ rather than NEAR: after reset the smoothed values must equal the targets
        // exactly.
        EXPECT_EQ (crusher.getSmoothedDrive (0), crusher.getDriveTarget (0)) << r.label;
        EXPECT_EQ (crusher.getSmoothedLevel (1), crusher.getLevelTarget (1)) << r.label;
    }

    // One crusher through a run of settings, each twice: every change of a drive or a level is
    // taken, a repeat keeps what it has. A fresh crusher says what the targets should be.
    CrushSettings levelMoved = half, driveMoved = half;
    levelMoved.hiMidLevel = levelMoved.highLevel = 80.0f;
    driveMoved.hiMidDrive = driveMoved.highDrive = 80.0f;
    Crusher one;
    one.prepare (48000.0, 2);
    // Each setting is applied twice to the same crusher and compared with a fresh one. The targets
    // must depend only on the current settings, both when a value changes and when it repeats,
    // including the return to defaults after the out-of-range set.
    for (const auto& s : { CrushSettings{}, half, levelMoved, half, driveMoved, outOfRange, CrushSettings{} })
        for (int repeat = 0; repeat < 2; ++repeat)
        {
            one.setParams (s);
            Crusher fresh;
            fresh.prepare (48000.0, 2);
            fresh.setParams (s);
            for (int band = 0; band < 2; ++band)
            {
                // The failure message prints hiMidLevel to tell the settings in the run apart.
                EXPECT_EQ (one.getDriveTarget (band), fresh.getDriveTarget (band)) << band << " " << s.hiMidLevel;
                EXPECT_EQ (one.getLevelTarget (band), fresh.getLevelTarget (band)) << band << " " << s.hiMidLevel;
            }
        }
}

TEST (CrusherSetters, SectionsMapToTheRate)
{
    const auto& high = crushBandConstants (1);
    // At 48000 Hz the mapping must reproduce the table. The result has five coefficients: table
    // entries 0, 1, 2, 4 and 5, with entry 3 left out.
    const auto at48 = mapCrushSection (high.bandSection, 48000.0);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR (at48[i], high.bandSection[i], 1e-12);
    EXPECT_NEAR (at48[3], high.bandSection[4], 1e-12);
    EXPECT_NEAR (at48[4], high.bandSection[5], 1e-12);

    // The mapping keeps the DC gain of the section: same sum of numerator over denominator.
    const auto at96 = mapCrushSection (crushBandConstants (0).driveSection, 96000.0);
    const auto& d = crushBandConstants (0).driveSection;
    // The DC gain is the sum of the numerator over the sum of the denominator. The mapped form has
    // an implicit leading denominator coefficient of 1, while the table carries all three
    // denominator terms.
    EXPECT_NEAR ((at96[0] + at96[1] + at96[2]) / (1.0 + at96[3] + at96[4]), (d[0] + d[1] + d[2]) / (d[3] + d[4] + d[5]),
                 1e-9);

    Crusher crusher;
    // Seven channels read back as 2 and zero channels as 1, so the crusher keeps between one and
    // two channels.
    crusher.prepare (48000.0, 7);
    EXPECT_EQ (crusher.getNumChannels(), 2);
    // The DC blocker is a one-pole whose coefficient is exp(−2π·f/rate) for a fixed corner f.
    EXPECT_NEAR (crusher.getDcCoefficient (0), std::exp (-2.0 * 3.141592653589793 * 1.555360133 / 48000.0), 1e-12);
    crusher.prepare (44100.0, 0);
    EXPECT_EQ (crusher.getNumChannels(), 1);
}

TEST (CrossoverRule, SanitisesTheFourCrossovers)
{
    struct Row
    {
        std::array<float, 4> in, out;
        const char* label;
    };
    // The expected outputs show the rule. The lowest crossover is at least 30 Hz and the highest
    // at most 16000 Hz. Each one is at least 2^(1/3) times the one below, e.g. 30 → 37.797 →
    // 47.622 → 60, or pushed down from 16000 in the same steps. A NaN becomes 30 Hz, and valid
    // defaults pass unchanged.
    const Row rows[] = { { { 20, 25, 25, 25 }, { 30, 37.797f, 47.622f, 60.0f }, "all low" },
                         { { 9000, 9000, 9000, 20000 }, { 8000, 10079.4f, 12699.2f, 16000 }, "all high" },
                         { { 120, 500, 2000, 8000 }, { 120, 500, 2000, 8000 }, "defaults" },
                         { { std::nanf (""), 500, 2000, 8000 }, { 30, 500, 2000, 8000 }, "NaN" } };
    for (const auto& r : rows)
    {
        const auto out = sanitiseCrossovers (r.in);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (out[i], r.out[i], r.out[i] * 1e-4f) << r.label << " [" << i << "]";
    }

    CrossoverBank bank;
    bank.prepare ({ 32000.0, 64, 2 });
    bank.setCrossovers ({ 120.0f, 500.0f, 2000.0f, 16000.0f });
    EXPECT_EQ (bank.getDesignedHz()[3], 16000.0f);
    // At 32000 Hz a 16000 Hz request is kept as the designed value, but the filter cutoff is 14400
    // Hz, which is 0.45 × 32000.
    EXPECT_NEAR (bank.highPass[3].getCutoffFrequency(), 14400.0f, 0.01f);
}

TEST (MatchEqSetters, BandsActivateByGainAndCentre)
{
    MatchEq eq;
    eq.prepare ({ 48000.0, 256, 2 });

    // Zero-initialised, so bands 0–2 and 7 onward sit at 0 dB. The cases show the activation
    // threshold lies between 0.005 and 0.02 dB in magnitude, that −150 dB still counts, and that
    // infinity does not.
    std::array<float, MatchEq::maxBands> gains{};
    gains[3] = 0.005f;
    gains[4] = 0.02f;
    gains[5] = -150.0f;
    gains[6] = std::numeric_limits<float>::infinity();
    eq.setBandGains (gains, true);
    EXPECT_FALSE (eq.isBandActive (0)) << "0 dB";
    EXPECT_FALSE (eq.isBandActive (3)) << "0.005 dB";
    EXPECT_TRUE (eq.isBandActive (4)) << "0.02 dB";
    EXPECT_TRUE (eq.isBandActive (5)) << "-150 dB is the deepest notch";
    EXPECT_FALSE (eq.isBandActive (6)) << "a non-finite gain";

    struct Row
    {
        double rate;
        bool thirdOctave;
        int lastActive;
    };
    // With every gain at 3 dB, the highest active band rises with the rate. At 44100 Hz in
    // third-octave mode it is band 28, centred near 16127 Hz, and in octave mode band 9 at 16000
    // Hz.
    for (const auto& r : { Row{ 22050.0, true, 25 }, Row{ 22050.0, false, 8 }, Row{ 32000.0, true, 27 },
                           Row{ 44100.0, true, 28 }, Row{ 44100.0, false, 9 } })
    {
        MatchEq bank;
        bank.prepare ({ r.rate, 64, 1 });
        std::array<float, MatchEq::maxBands> all;
        all.fill (3.0f);
        bank.setBandGains (all, r.thirdOctave);
        int last = -1;
        for (int b = 0; b < MatchEq::maxBands; ++b)
            if (bank.isBandActive (b))
                last = b;
        EXPECT_EQ (last, r.lastActive) << r.rate << (r.thirdOctave ? " third-octave" : " octave");
    }

    EXPECT_NEAR (MatchEq::bandCentreHz (28, true), 16127.0f, 0.5f);
    EXPECT_NEAR (MatchEq::bandCentreHz (9, false), 16000.0f, 0.01f);
}

TEST (MatchEqSetters, ModeSwitchRedesignsEveryBand)
{
    MatchEq eq;
    eq.prepare ({ 48000.0, 256, 2 });
    std::array<float, MatchEq::maxBands> gains;
    gains.fill (2.0f);
    // The same gains are set first in octave mode and then in third-octave mode. Band 28 must
    // become active although no gain changed, so the mode switch alone forces a redesign.
    eq.setBandGains (gains, false);
    EXPECT_TRUE (eq.isBandActive (9));
    EXPECT_FALSE (eq.isBandActive (10)) << "octave mode has ten bands";

    eq.setBandGains (gains, true);
    EXPECT_TRUE (eq.isThirdOctaveMode());
    EXPECT_TRUE (eq.isBandActive (28)) << "unchanged gains are still redesigned after a mode switch";
}

TEST (MatchEqSetters, EveryMovedBandIsTakenAndRepeatsChangeNothing)
{
    MatchEq eq;
    eq.prepare ({ 48000.0, 256, 2 });
    std::array<float, MatchEq::maxBands> gains;
    gains.fill (2.0f);
    const auto activeBands = [&eq]
    {
        std::string bands;
        for (int b = 0; b < MatchEq::maxBands; ++b)
            bands += eq.isBandActive (b) ? '1' : '0';
        return bands;
    };

    struct Step
    {
        int band;
        float gainDb;
        const char* expected; // the 29 bands in third-octave mode
    };
    // One character per band, '1' for active; with() gives all bands active except one.
    const std::string allOn (MatchEq::maxBands, '1');
    const auto with = [&allOn] (int band, char c)
    {
        auto s = allOn;
        s[(size_t) band] = c;
        return s;
    };
    const std::string lastOff = with (28, '0'), firstOff = with (0, '0'), middleOff = with (14, '0');
    // Each step runs twice. A gain of 0, NaN or 0.001 dB turns its band off, the repeat changes
    // nothing, and 3 dB or −1 dB turns the band back on.
    const Step steps[] = {
        { 28, 0.0f, lastOff.c_str() },           { 28, 0.0f, lastOff.c_str() },           { 28, 3.0f, allOn.c_str() },
        { 0, std::nanf (""), firstOff.c_str() }, { 0, std::nanf (""), firstOff.c_str() }, { 0, -1.0f, allOn.c_str() },
        { 14, 0.001f, middleOff.c_str() },       { 14, 0.001f, middleOff.c_str() }
    };

    eq.setBandGains (gains, true);
    ASSERT_EQ (activeBands(), allOn);
    for (const auto& step : steps)
    {
        gains[(size_t) step.band] = step.gainDb;
        eq.setBandGains (gains, true);
        EXPECT_EQ (activeBands(), step.expected) << "band " << step.band << " at " << step.gainDb << " dB";
    }
}

TEST (ResonanceCutterSetters, DepthCutsAndLearnState)
{
    ResonanceCutter reso;
    reso.prepare ({ 48000.0, 128, 2 });
    // A fresh prepare leaves the filters needing a redesign.
    EXPECT_TRUE (reso.needsRedesign());

    // Depth is clamped to 0..1.5: 2.0 reads 1.5 and −1.0 reads 0.
    reso.setDepth (2.0f);
    EXPECT_EQ (reso.getDepth(), 1.5f);
    reso.setDepth (-1.0f);
    EXPECT_EQ (reso.getDepth(), 0.0f);
    reso.setCut (3, true, 2500.0f, -6.0f, 8.0f);
    EXPECT_TRUE (reso.getCut (3).on);
    EXPECT_EQ (reso.getCut (3).freqHz, 2500.0f);
    reso.setCut (9, true, 1.0f, 1.0f, 1.0f); // out of range: ignored

    EXPECT_EQ (reso.getLearnState(), LearnState::idle);
    EXPECT_TRUE (reso.startLearn());
    EXPECT_FALSE (reso.startLearn()) << "a LEARN start while learning does nothing";
    EXPECT_EQ (reso.getLearnState(), LearnState::learning);

    // A silent block while learning keeps the state at learning; only a pending stop request ends
    // it.
    juce::AudioBuffer<float> block (2, 128);
    block.clear();
    reso.process (block);
    EXPECT_EQ (reso.getLearnState(), LearnState::learning);
    reso.requestLearnStop();
    reso.process (block);
    EXPECT_EQ (reso.getLearnState(), LearnState::stopped) << "the stop request is honoured at the next block";

    reso.startLearn();
    // The capture is started again, then prepare at a new rate and channel count drops it to idle.
    // The mono power sum keeps spectrumBins entries.
    reso.prepare ({ 44100.0, 64, 1 });
    EXPECT_EQ (reso.getLearnState(), LearnState::idle) << "prepare abandons a running capture";
    EXPECT_EQ (reso.getMonoPowerSum().size(), (size_t) ResonanceCutter::spectrumBins);
}

TEST (ReverseVerbSetters, SwellLengthWetAndCurve)
{
    ReverseVerb rev;
    rev.prepare ({ 48000.0, 256, 2 });
    EXPECT_EQ (rev.getDecaySeconds(), 1.2f);
    EXPECT_FALSE (rev.isImpulsePending()) << "prepare loads the 1.2 s impulse";

    rev.setTempo (120.0f);
    rev.setLengthBeats (1.0f);
    // At 120 bpm one beat is 0.5 s, which is 24000 samples at 48000 Hz; the increment is its
    // reciprocal.
    EXPECT_EQ (rev.getSwellLengthSamples(), 24000);
    EXPECT_FLOAT_EQ (rev.getSwellIncrement(), 1.0f / 24000.0f);

    rev.setTempo (0.0f);
    rev.setLengthBeats (0.0f);
    // Tempo is clamped to at least 1 bpm and length to at least 0.01 beat. 0.01 beat at 1 bpm is
    // 0.6 s, which is 28800 samples.
    EXPECT_EQ (rev.getTempo(), 1.0f);
    EXPECT_EQ (rev.getLengthBeats(), 0.01f);
    EXPECT_NEAR ((double) rev.getSwellLengthSamples(), 28800.0, 1.0); // truncated from float maths

    // Wet is clamped to 0..2, curve to at least 0.05, and decay to at least 0.05 s.
    rev.setWet (3.0f);
    EXPECT_EQ (rev.getWet(), 2.0f);
    rev.setWet (-1.0f);
    EXPECT_EQ (rev.getWet(), 0.0f);
    rev.setCurve (0.01f);
    EXPECT_EQ (rev.getCurve(), 0.05f);

    // Changing the decay only marks a new impulse as pending; the installed decay stays 1.2 s.
    rev.setDecaySeconds (2.0f);
    EXPECT_TRUE (rev.isImpulsePending());
    rev.setDecaySeconds (0.0f);
    EXPECT_EQ (rev.getDecaySeconds(), 0.05f);
    EXPECT_EQ (rev.getInstalledDecay(), 1.2f) << "the new impulse arrives from the worker, not from the setter";

    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    // The reverse verb was never enabled here; after a silent block no trigger is set and the
    // swell phase stays at 2.0.
    rev.process (block);
    EXPECT_FALSE (rev.getTriggerFlag());
    EXPECT_EQ (rev.getSwellPhase(), 2.0f);
}

TEST (ReverseVerbSetters, ImpulseIsSeededDecayingNoise)
{
    const auto a = makeReverseVerbImpulse (1.2f, 48000.0);
    // A second call with the same arguments must give identical samples.
    const auto b = makeReverseVerbImpulse (1.2f, 48000.0);
    ASSERT_EQ (a.getNumChannels(), 2);
    // 1.5 × 1.2 s × 48000 Hz = 86400 samples.
    EXPECT_NEAR (a.getNumSamples(), 86400, 1); // 1.5 × decay, rounded up from float maths
    EXPECT_EQ (a.getSample (1, 1234), b.getSample (1, 1234)) << "fixed seed";

    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            sum += (double) a.getSample (c, i) * a.getSample (c, i);
    // The RMS over both channels and the whole impulse is 0.01.
    EXPECT_NEAR (std::sqrt (sum / (2.0 * a.getNumSamples())), 0.01, 1e-5);

    // The tail is about 39 dB down on the start.
    const auto rmsOf = [&] (int start, int length)
    {
        double s = 0.0;
        for (int i = start; i < start + length; ++i)
            s += (double) a.getSample (0, i) * a.getSample (0, i);
        return std::sqrt (s / length);
    };
    // Compares the RMS of the last 2000 samples of channel 0 with that of its first 2000.
    const double drop = 20.0 * std::log10 (rmsOf (a.getNumSamples() - 2000, 2000) / rmsOf (0, 2000));
    EXPECT_NEAR (drop, -39.0, 2.0);

    // A decay of 0 is raised to 0.05 s: 1.5 × 0.05 × 48000 = 3600 samples.
    EXPECT_NEAR (makeReverseVerbImpulse (0.0f, 48000.0).getNumSamples(), 3600, 1) << "at least 0.05 s";
}

TEST (MaximizerLearned, PendingValuesAreAdoptedAndNotLost)
{
    Maximizer max;
    max.prepare (48000.0, 64);
    EXPECT_FALSE (max.hasLearned());

    const Maximizer::Learned values{ -12.0f, -9.5f, -9.2f, 4.0f, 1.5f, -0.5f };
    // The set counts as learned as soon as it is pending, before any block runs.
    max.setPendingLearned (values);
    EXPECT_TRUE (max.hasLearned()) << "a restored set is saved again before any block";
    EXPECT_EQ (max.getLearned(), values);

    // The maximizer is off: the values are still adopted at the next block, and kept.
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    // No settings were applied, so the maximizer is off; the block still adopts the pending values
    // and makes the measurement valid.
    max.process (block);
    EXPECT_TRUE (max.isMeasurementValid());
    EXPECT_TRUE (max.hasLearned());
    EXPECT_EQ (max.getLearned(), values);

    // A valid measurement survives reset (warm start).
    max.reset();
    EXPECT_TRUE (max.isMeasurementValid());
    EXPECT_EQ (max.getLearned(), values);

    Maximizer other;
    // This maximizer was never prepared, and getLearned already reflects the pending set.
    other.setPendingLearned ({ std::nanf (""), 1.0f, 2.0f, 3.0f, 4.0f, 5.0f });
    EXPECT_EQ (other.getLearned()[0], 0.0f) << "a non-finite restored value reads as 0";
}

TEST (NyCompSetters, ConfiguresItsCompressorCore)
{
    NyComp ny;
    NyCompSettings s;
    s.enabled = true;
    s.thresholdDb = -24.0f;
    s.ratio = 6.0f;
    s.targetGrDb = 7.0f;
    // NyComp passes threshold and ratio straight to its core. targetGrDb becomes the core's makeup
    // gain, auto release is off and mix is 1.
    ny.setSettings (s);

    const auto& core = ny.getCompressor().getSettings();
    EXPECT_TRUE (core.enabled);
    EXPECT_EQ (core.thresholdDb, -24.0f);
    EXPECT_EQ (core.ratio, 6.0f);
    EXPECT_FALSE (core.autoRelease);
    EXPECT_LE (core.scHpfHz, 20.5f) << "the core's side-chain filter is off";
    EXPECT_EQ (core.makeupDb, 7.0f);
    EXPECT_EQ (core.mix, 1.0f);
    // A default NyComp leaves its core disabled.
    EXPECT_FALSE (NyComp().getCompressor().getSettings().enabled);
}

TEST (SweepSetters, DivisionsTransportAndPosition)
{
    EXPECT_DOUBLE_EQ (sweepDivisionBeats (2, 3.0), 3.0);
    EXPECT_DOUBLE_EQ (sweepDivisionBeats (7, 4.0), 2.0 / 3.0);

    SweepEngine sweep;
    sweep.prepare (48000.0, 2);
    // The flanger buffer is 256 samples at 48000 Hz and 512 at 96000 Hz.
    EXPECT_EQ (sweep.getFlangerBufferLength(), 256);
    // A tempo of 0.5 bpm is rejected, so the default of 120 stays; 6 over 8 gives 3 beats per bar.
    sweep.setTransport (true, true, 8.0, 0.5, 6, 8);
    EXPECT_TRUE (sweep.isPlaying());
    EXPECT_EQ (sweep.getTempo(), 120.0) << "a tempo of 1 bpm or less is ignored";
    EXPECT_EQ (sweep.getBeatsPerBar(), 3.0);
    // Tempo 90 is taken. A numerator of 0 leaves beats per bar at 3, and the engine reports not
    // playing.
    sweep.setTransport (true, false, 8.0, 90.0, 0, 4);
    EXPECT_FALSE (sweep.isPlaying()) << "playing needs a valid position";
    EXPECT_EQ (sweep.getTempo(), 90.0);
    EXPECT_EQ (sweep.getBeatsPerBar(), 3.0);

    // Disabled, the song position still advances: 48000 samples at 90 bpm are 1.5 beats.
    juce::AudioBuffer<float> block (2, 48000);
    block.clear();
    sweep.process (block);
    // The song position is counted in beats, and reset returns it to 0.
    EXPECT_NEAR (sweep.getSongPosition(), 1.5, 1e-9);
    sweep.reset();
    EXPECT_EQ (sweep.getSongPosition(), 0.0);

    SweepEngine fast;
    fast.prepare (96000.0, 1);
    EXPECT_EQ (fast.getFlangerBufferLength(), 512);
}
