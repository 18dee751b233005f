/*
 * Tests the five-band mid/side processor MsBalance: mono pass-through, a flat neutral response,
 * the kick-tracking pump gate, reverb sends, the width limiter, solo and bypass, learning, meters,
 * recovery from non-finite input, on-demand analysis and starting again after being switched off.
 * Test audio is built from separate mid and side functions as L = M + S and R = M − S, run in
 * 480-sample blocks with an optional callback that gets each block's end time, and measured by
 * turning L and R back into mid or side RMS. Every test prepares a fresh instance at 48 kHz, so no
 * state is shared between tests.
 */
#include "modules/dynamics/MsBalance.h"
#include "modules/ModuleTestUtils.h"
#include "support/Signals.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace moduletest;

namespace
{
constexpr double msRate = 48000.0;
// 480 samples is 10 ms at 48 kHz, so the callback times step in hundredths of a second.
constexpr int msBlock = 480;

MsBalanceSettings enabledMs()
{
    MsBalanceSettings s;
    s.enabled = true;
    return s;
}

// Left and right from a mid and a side signal, each a function of the sample index.
juce::AudioBuffer<float> fromMidSide (int length, const std::function<float (int)>& mid,
                                      const std::function<float (int)>& side)
{
    // With L = M + S and R = M − S, the half-sum and half-difference in combinationRmsDb give back
    // M and S exactly.
    juce::AudioBuffer<float> b (2, length);
    for (int i = 0; i < length; ++i)
    {
        b.setSample (0, i, mid (i) + side (i));
        b.setSample (1, i, mid (i) - side (i));
    }
    return b;
}

std::function<float (int)> sineSource (double hz, float amplitude)
{
    return [=] (int i) { return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / msRate); };
}

std::function<float (int)> silence()
{
    return [] (int) { return 0.0f; };
}

// A smooth 20 ms low pulse: one clean kick for the detector.
std::function<float (int)> kicks (const std::vector<double>& atSeconds)
{
    // The times are captured by value, so the returned function outlives the vector it was built
    // from.
    return [atSeconds] (int i)
    {
        for (double t : atSeconds)
        {
            const double x = i / msRate - t;
            // Only the first kick under way is returned; kicks that overlap are not summed.
            if (x >= 0.0 && x < 0.02)
                return 0.8f * (float) std::sin (juce::MathConstants<double>::pi * x / 0.02);
        }
        return 0.0f;
    };
}

// Runs the buffer through in blocks; the callback sees each block's end time in seconds.
void run (MsBalance& ms, juce::AudioBuffer<float>& buffer, bool learning = false,
          const std::function<void (double)>& afterBlock = {})
{
    // Counts samples, so the end time is done / 48000; for example the first block ends at 480 /
    // 48000 = 0.01 s.
    int done = 0;
    processInBlocks (buffer, msBlock,
                     [&] (auto& b)
                     {
                         ms.process (b, learning);
                         done += b.getNumSamples();
                         if (afterBlock)
                             afterBlock (done / msRate);
                     });
}

double combinationRmsDb (const juce::AudioBuffer<float>& b, int channelCombination, int start, int length)
{
    // 0: mid, 1: side.
    double sum = 0.0;
    for (int i = start; i < start + length; ++i)
    {
        const double l = b.getSample (0, i), r = b.getSample (1, i);
        const double v = channelCombination == 0 ? 0.5 * (l + r) : 0.5 * (l - r);
        sum += v * v;
    }
    // Mean square in dB; the 1e-30 keeps an all-zero stretch finite at −300 dB instead of
    // −infinity.
    return 10.0 * std::log10 (sum / length + 1e-30);
}

void prepare (MsBalance& ms) { ms.prepare ({ msRate, (juce::uint32) msBlock, 2 }); }
} // namespace

TEST (MsBalance, MonoBlocksPassAndKeepTheMeters)
{
    MsBalance ms;
    ms.prepare ({ msRate, (juce::uint32) msBlock, 2 });
    ms.setSettings (enabledMs());
    auto stereo = fromMidSide (msBlock * 20, sineSource (1000.0, 0.3f), sineSource (1500.0, 0.1f));
    run (ms, stereo);
    // Meter readings after stereo audio; the mono block below must leave them exactly as they are.
    const float ratio = ms.getSideLevelDb (2), applied = ms.getAppliedCorrectionDb (2);

    auto mono = impulseBuffer (1, msBlock, 5);
    const auto reference = mono;
    // Learning is requested, yet a mono block must add no learn block.
    ms.process (mono, true);
    EXPECT_TRUE (buffersEqual (mono, reference));
    EXPECT_EQ (ms.getSideLevelDb (2), ratio);
    EXPECT_EQ (ms.getAppliedCorrectionDb (2), applied);
    EXPECT_EQ (ms.getLearnBlocks(), 0);
}

TEST (MsBalance, NeutralSettingsAreFlatInMagnitude)
{
    MsBalance ms;
    prepare (ms);
    ms.setSettings (enabledMs());

    constexpr int length = 8192;
    auto buffer = impulseBuffer (2, length, 0);
    // A unit impulse on the left only means L = 1, R = 0, so mid and side are both 0.5.
    buffer.clear (1, 0, length); // left only: equal mid and side
    run (ms, buffer);

    // Order 13 is 8192 points, the buffer length; the vector is twice as long because JUCE's
    // frequency-only transform works in place over 2N floats.
    juce::dsp::FFT fft (13);
    std::vector<float> left (2 * length, 0.0f);
    float rightPeak = 0.0f;
    for (int i = 0; i < length; ++i)
    {
        left[(size_t) i] = buffer.getSample (0, i);
        rightPeak = std::max (rightPeak, std::abs (buffer.getSample (1, i)));
    }
    fft.performFrequencyOnlyForwardTransform (left.data());
    // A unit impulse has magnitude 1 in every bin, so each bin must stay within 0.05 dB of 0 dB.
    for (int k = 1; k <= length / 2; ++k)
        ASSERT_NEAR (20.0 * std::log10 (left[(size_t) k]), 0.0, 0.05) << "bin " << k;
    // R = M − S stays near zero only if mid and side went through filters of the same phase.
    EXPECT_LT (rightPeak, 1e-5f) << "mid and side went through the same phase";
}

// The pump gate stays open for a time that follows the kick spacing.
TEST (MsBalance, GateLengthFollowsTheStoredKickIntervals)
{
    // 0 samples gives the 1 s default; 24000 samples (0.5 s) doubles to 1 s; 9600 (0.2 s) doubles
    // to 0.4 s and is raised to 0.7 s; 96000 (2 s) doubles to 4 s and is held at 3 s.
    EXPECT_EQ (MsBalance::gateSeconds (0, msRate), 1.0);
    EXPECT_EQ (MsBalance::gateSeconds (24000, msRate), 1.0);
    EXPECT_NEAR (MsBalance::gateSeconds (9600, msRate), 0.7, 1e-12);
    EXPECT_NEAR (MsBalance::gateSeconds (96000, msRate), 3.0, 1e-12);

    struct Row
    {
        double spacing, gateSeconds;
        const char* why;
    };
    const Row rows[] = {
        { 0.0, 1.0, "a single kick: no interval" },
        { 0.15, 1.0, "0.15 s is too short to be stored" },
        { 0.3, 0.7, "twice 0.3 s, at least 0.7 s" },
        { 0.5, 1.0, "twice 0.5 s" },
        { 1.2, 2.4, "twice 1.2 s" },
        { 1.8, 3.0, "twice 1.8 s, at most 3 s" },
        { 2.5, 1.0, "2.5 s is too long to be stored" },
    };
    for (const auto& row : rows)
    {
        MsBalance ms;
        prepare (ms);
        // Default settings, which leave the module switched off: the gate must still track kicks.
        ms.setSettings (MsBalanceSettings{}); // tracking runs while disabled too
        std::vector<double> at{ 0.1 };
        if (row.spacing > 0.0)
            at = { 0.1, 0.1 + row.spacing, 0.1 + 2.0 * row.spacing };
        const double lastKick = at.back();
        // Runs 3.6 s past the last kick, long enough for the 3 s maximum gate to close.
        auto buffer = fromMidSide ((int) ((lastKick + 3.6) * msRate), kicks (at), silence());

        double closing = -1.0;
        run (ms, buffer, false,
             [&] (double t)
             {
                 // Records, once, the first block end after the kick where the gate has started to
                 // fall, as seconds since the last kick began; the 0.05 s skips the kick itself.
                 if (t > lastKick + 0.05 && closing < 0.0 && ms.getPumpGate() < 0.999f)
                     closing = t - lastKick;
             });
        // The 0.02 s tolerance covers two 10 ms blocks.
        EXPECT_NEAR (closing, row.gateSeconds, 0.02) << row.why;
    }
}

TEST (MsBalance, PumpLowersTheSideOnAKickAndRaisesItBetween)
{
    MsBalance ms;
    prepare (ms);
    auto s = enabledMs();
    s.pump[1] = 6.0f;
    ms.setSettings (s);
    auto buffer = fromMidSide ((int) (1.0 * msRate), kicks ({ 0.1 }), silence());

    float onKick = 0.0f, between = 0.0f;
    run (ms, buffer, false,
         [&] (double t)
         {
             // Blocks end on multiples of 0.01 s, so only the block ending at 0.14 s (6720
             // samples) falls within 5 ms.
             if (std::abs (t - 0.14) < 0.005)
                 onKick = ms.getAppliedCorrectionDb (1);
             if (std::abs (t - 0.8) < 0.005)
                 between = ms.getAppliedCorrectionDb (1);
         });
    // On the kick band 1's side is pulled down by the full 6 dB of pump; between kicks it is
    // lifted by nearly as much.
    EXPECT_NEAR (onKick, -6.0f, 0.5f);
    EXPECT_GT (between, 5.5f);
    EXPECT_EQ (ms.getAppliedCorrectionDb (0), 0.0f) << "band 0 has no pump";

    // A block skipped while off puts the meters at rest.
    ASSERT_NE (ms.getAppliedCorrectionDb (1), 0.0f);
    juce::AudioBuffer<float> quiet (2, 64);
    quiet.clear();
    // Skipping a silent block while off must put the meters and kick level at rest.
    ms.skipWhileOff (quiet);
    EXPECT_EQ (ms.getAppliedCorrectionDb (1), 0.0f);
    // Zero must be +0: a −0 in a meter would pass the equality check yet show its sign bit.
    EXPECT_FALSE (std::signbit (ms.getAppliedCorrectionDb (1)));
    EXPECT_EQ (ms.getKickLevel(), 0.0f);
}

TEST (MsBalance, ReverbSendsCloseAtMinus40AndNeverExceedMinus6)
{
    const auto input = fromMidSide ((int) (0.5 * msRate), sineSource (1000.0, 0.3f), sineSource (700.0, 0.1f));
    const auto output = [&] (float sendDb)
    {
        MsBalance ms;
        prepare (ms);
        auto s = enabledMs();
        s.verbLevel[2] = sendDb;
        ms.setSettings (s);
        auto b = input;
        run (ms, b);
        return b;
    };
    const auto closed = output (-40.0f);
    // Any send at or below −40 dB is closed, so −100 dB must match it sample for sample.
    EXPECT_TRUE (buffersEqual (closed, output (-100.0f))) << "-40 dB is a closed send";
    EXPECT_FALSE (buffersEqual (closed, output (-39.9f))) << "just above -40 dB sends";
    // Sends above −6 dB act as −6 dB.
    EXPECT_TRUE (buffersEqual (output (-3.0f), output (-6.0f))) << "-3 dB is used as -6 dB";
}

TEST (MsBalance, ReverbStartsAgainWithoutItsOldTail)
{
    MsBalance ms;
    prepare (ms);
    auto s = enabledMs();
    s.verbLevel[2] = -6.0f;
    s.verbTime = 3.0f;
    ms.setSettings (s);
    auto loud = fromMidSide ((int) (0.5 * msRate), sineSource (1000.0, 0.5f), sineSource (1200.0, 0.3f));
    // Half a second of loud audio fills the 3 s reverb with a long tail.
    run (ms, loud);

    // Closed long enough for the smoothed send to die away: the reverb stops running.
    s.verbLevel[2] = -40.0f;
    ms.setSettings (s);
    auto quiet = fromMidSide ((int) (0.6 * msRate), silence(), silence());
    // 0.6 s with the send closed is long enough for the smoothed send to die away and the reverb
    // to stop.
    run (ms, quiet);

    s.verbLevel[2] = -6.0f;
    ms.setSettings (s);
    // Reopening on silence: any output here could only be the old tail.
    auto again = fromMidSide ((int) (0.2 * msRate), silence(), silence());
    run (ms, again);
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        peak = std::max (peak, again.getMagnitude (c, 0, again.getNumSamples()));
    EXPECT_LT (peak, 1e-4f) << "the 3 s tail from before came back";
}

TEST (MsBalance, WidthLimiterHoldsTheSideUnderTheMid)
{
    struct Row
    {
        float sideUnderMidDb, reductionDb;
    };
    // Limit -6 dB: a soft knee 1 dB either side of the limit, then all of the excess.
    const Row rows[] = { { 7.0f, 0.0f }, { 6.0f, -0.25f }, { 4.0f, -2.0f }, { -40.0f, -30.0f } };
    for (const auto& row : rows)
    {
        MsBalance ms;
        prepare (ms);
        auto s = enabledMs();
        s.widthLimit = -6.0f;
        ms.setSettings (s);
        // Side amplitude from the row, for example 6 dB under gives 0.2 × 10^(−0.3) ≈ 0.1.
        const float sideLevel = 0.2f * std::pow (10.0f, -row.sideUnderMidDb / 20.0f);
        auto buffer = fromMidSide ((int) (1.0 * msRate), sineSource (1000.0, 0.2f), sineSource (1300.0, sideLevel));
        const auto input = buffer;
        run (ms, buffer);

        EXPECT_NEAR (ms.getWidthLimitDb(), row.reductionDb, 0.05f) << row.sideUnderMidDb << " dB under";
        // Only the last 0.2 s is measured, after the limiter has settled.
        const int tail = (int) (0.2 * msRate), start = buffer.getNumSamples() - tail;
        EXPECT_NEAR (combinationRmsDb (buffer, 1, start, tail) - combinationRmsDb (input, 1, start, tail),
                     row.reductionDb, 0.1)
            << row.sideUnderMidDb << " dB under";
        EXPECT_NEAR (combinationRmsDb (buffer, 0, start, tail), combinationRmsDb (input, 0, start, tail), 0.05)
            << "the mid stays";
    }

    MsBalance off;
    prepare (off);
    auto s = enabledMs();
    // A limit of 0.5 dB or more turns the limiter off, even with the side 20 dB over the mid.
    s.widthLimit = 0.5f;
    off.setSettings (s);
    auto wide = fromMidSide ((int) (0.5 * msRate), sineSource (1000.0, 0.05f), sineSource (1300.0, 0.5f));
    run (off, wide);
    EXPECT_EQ (off.getWidthLimitDb(), 0.0f) << "0.5 dB and above is off";
}

TEST (MsBalance, SoloAndBypassPickBands)
{
    // Puts a sine into only the mid or only the side and returns the change in that combination's
    // level over the last 0.2 s, in dB.
    const auto level = [] (const MsBalanceSettings& s, double hz, int combination)
    {
        MsBalance ms;
        prepare (ms);
        ms.setSettings (s);
        auto buffer = combination == 0 ? fromMidSide ((int) (0.5 * msRate), sineSource (hz, 0.3f), silence())
                                       : fromMidSide ((int) (0.5 * msRate), silence(), sineSource (hz, 0.3f));
        const auto input = buffer;
        run (ms, buffer);
        const int tail = (int) (0.2 * msRate), start = buffer.getNumSamples() - tail;
        return combinationRmsDb (buffer, combination, start, tail) - combinationRmsDb (input, combination, start, tail);
    };

    auto solo = enabledMs();
    solo.solo[2] = true; // 500 Hz .. 2 kHz
    for (int combination : { 0, 1 })
    {
        // 1 kHz sits an octave from both corners: 0.53 dB down on each 24 dB/octave slope.
        EXPECT_NEAR (level (solo, 1000.0, combination), -1.05, 0.1) << "the soloed band, " << combination;
        EXPECT_LT (level (solo, 60.0, combination), -30.0) << "a band not soloed, " << combination;
        EXPECT_LT (level (solo, 8000.0, combination), -30.0) << "a band not soloed, " << combination;
    }

    auto everyBand = enabledMs();
    // Correction acts on the side: −12 dB in every band takes the side down 12 dB and leaves the
    // mid as it was.
    everyBand.correction.fill (-12.0f);
    EXPECT_NEAR (level (everyBand, 1000.0, 1), -12.0, 0.05);
    EXPECT_NEAR (level (everyBand, 1000.0, 0), 0.0, 0.05) << "the mid keeps its level";

    auto corrected = enabledMs();
    corrected.correction[2] = -12.0f;
    EXPECT_LT (level (corrected, 1000.0, 1), -6.0) << "band 2 carries most of 1 kHz";
    corrected.bypass[2] = true;
    // Bypassing band 2 undoes its −12 dB correction.
    EXPECT_NEAR (level (corrected, 1000.0, 1), 0.0, 0.1) << "a bypassed band keeps its side";

    // A bypassed band sends nothing to the reverb.
    const auto input = fromMidSide ((int) (0.3 * msRate), sineSource (1000.0, 0.3f), sineSource (1100.0, 0.2f));
    const auto render = [&] (float sendDb)
    {
        MsBalance ms;
        prepare (ms);
        auto s = corrected;
        s.verbLevel[2] = sendDb;
        ms.setSettings (s);
        auto b = input;
        run (ms, b);
        return b;
    };
    // With band 2 bypassed, an open −6 dB send must sound exactly like a closed one.
    EXPECT_TRUE (buffersEqual (render (-6.0f), render (-40.0f)));
}

TEST (MsBalance, LearnNeedsFiftyLoudBlocks)
{
    MsBalance ms;
    prepare (ms);
    ms.setSettings (MsBalanceSettings{});
    // Distinct non-zero values, so a failed learn can be shown to have written nothing.
    std::array<float, 5> ratios{ 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };

    // Noise whose side is a tenth of its mid: every band learns -20 dB.
    const auto mid = signals::uniformNoise (1, 50 * msBlock, 0.3f, 5);
    // Each call takes blocks from the same 50 blocks of noise, so 49 blocks and then block 49
    // together make exactly that noise.
    const auto loudBlocks = [&] (int first, int count)
    {
        return fromMidSide (
            count * msBlock, [&] (int i) { return mid.getSample (0, first * msBlock + i); },
            [&] (int i) { return 0.1f * mid.getSample (0, first * msBlock + i); });
    };

    auto quiet = fromMidSide (20 * msBlock, sineSource (1000.0, 0.002f), silence()); // -57 dBFS mid
    run (ms, quiet, true);
    EXPECT_EQ (ms.getLearnBlocks(), 0) << "blocks at or below -50 dBFS do not count";
    auto notLearning = loudBlocks (0, 5);
    run (ms, notLearning, false);
    EXPECT_EQ (ms.getLearnBlocks(), 0) << "only while learning";

    auto fortyNine = loudBlocks (0, 49);
    run (ms, fortyNine, true);
    // 49 loud blocks are one short of the 50 needed.
    EXPECT_FALSE (ms.learnBandRatios (ratios));
    EXPECT_EQ (ratios[0], 1.0f) << "nothing written";

    auto fiftieth = loudBlocks (49, 1);
    run (ms, fiftieth, true);
    ASSERT_TRUE (ms.learnBandRatios (ratios));
    for (size_t b = 0; b < 5; ++b)
        EXPECT_NEAR (ratios[b], -20.0f, 0.01f) << "band " << b;

    // Clearing empties the accumulators, so learning fails again.
    ms.clearLearnAccumulators();
    EXPECT_FALSE (ms.learnBandRatios (ratios));
}

TEST (MsBalance, MetersMeasureTheSideToMidRatio)
{
    MsBalance ms;
    prepare (ms);
    ms.setSettings (MsBalanceSettings{});
    // The side is a tenth of the mid at the same 1 kHz: 20 log10(0.1) = −20 dB in band 2, the band
    // that holds 1 kHz.
    auto buffer = fromMidSide ((int) (2.0 * msRate), sineSource (1000.0, 0.3f), sineSource (1000.0, 0.03f));
    run (ms, buffer);
    EXPECT_NEAR (ms.getSideLevelDb (2), -20.0f, 0.2f);
    // −60 dB is the reading for a band that received nothing.
    EXPECT_EQ (ms.getSideLevelDb (4), -60.0f) << "an empty band reads -60 dB";
}

TEST (MsBalance, NonFiniteInputDoesNotStick)
{
    MsBalance ms;
    prepare (ms);
    auto s = enabledMs();
    s.verbLevel[1] = -6.0f;
    s.widthLimit = -3.0f;
    s.pump[2] = 3.0f;
    ms.setSettings (s);
    auto hostile = fromMidSide (msBlock, sineSource (200.0, 0.3f), sineSource (300.0, 0.1f));
    // A NaN on the left and an infinity on the right reach the reverb, width limiter and pump all
    // at once.
    hostile.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
    hostile.setSample (1, 9, std::numeric_limits<float>::infinity());
    ms.process (hostile, true);

    auto later = fromMidSide (10 * msBlock, sineSource (200.0, 0.3f), sineSource (300.0, 0.1f));
    run (ms, later, true);
    // Ten clean blocks later every sample must be finite again, so no state was left holding the
    // bad values.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < later.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (later.getSample (c, i))) << c << ", " << i;
    EXPECT_TRUE (std::isfinite (ms.getSideLevelDb (1)));
}

// On demand, the band analysis waits for a reader or LEARN: the audio is the same either way, the
// meters stand still while nobody reads them, and a read brings them back within a second.
TEST (MsBalance, AnalysisOnDemandRunsForReadersAndLearnOnly)
{
    auto settings = enabledMs();
    settings.correction = { 0.0f, 2.0f, -3.0f, 1.0f, 0.0f };
    settings.pump[1] = 3.0f;
    settings.widthLimit = -3.0f;

    MsBalance always, onDemand;
    for (auto* ms : { &always, &onDemand })
    {
        prepare (*ms);
        ms->setSettings (settings);
    }
    // Only this instance waits for a reader; the other analyses every block, and the audio of both
    // must match exactly.
    onDemand.setAnalysisOnDemand (true);

    const auto material = [] (int length)
    {
        return fromMidSide (
            length,
            [] (int i) {
                // The mid is a 1 kHz sine plus kicks at 0.1 s and 0.6 s, so the pump has something
                // to follow; the side is a tenth of the same sine.
                return sineSource (1000.0, 0.3f) (i) + kicks ({ 0.1, 0.6 }) (i);
            },
            sineSource (1000.0, 0.03f));
    };
    auto heardAlways = material ((int) msRate), heardOnDemand = material ((int) msRate);
    run (always, heardAlways);
    run (onDemand, heardOnDemand);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < heardAlways.getNumSamples(); ++i)
            ASSERT_EQ (heardAlways.getSample (c, i), heardOnDemand.getSample (c, i)) << c << ", " << i;
    EXPECT_NEAR (always.getSideLevelDb (2), -20.0f, 0.2f);
    // Nothing read the meters during the run, so band 2 still shows the −60 dB reading of no
    // analysis; this read itself counts as a reader.
    EXPECT_EQ (onDemand.getSideLevelDb (2), -60.0f) << "nobody read it, so nothing was measured";

    // The read above keeps the analysis going.
    auto more = material ((int) msRate);
    run (onDemand, more);
    EXPECT_NEAR (onDemand.getSideLevelDb (2), -20.0f, 0.2f);

    // LEARN needs no reader.
    MsBalance learner;
    prepare (learner);
    learner.setSettings (settings);
    learner.setAnalysisOnDemand (true);
    auto learned = material ((int) msRate);
    // Learning alone must drive the analysis when nobody reads the meters.
    run (learner, learned, true);
    std::array<float, MsBalance::numBands> ratios{};
    ASSERT_TRUE (learner.learnBandRatios (ratios));
    EXPECT_NEAR (ratios[2], -20.0f, 0.5f);
}

// Switched off with nobody measuring, M/S runs nothing: no kick tracking, no filters. Switched
// on again it starts from silence: the pump waits for a kick heard since, and the band filters
// hold nothing of the audio they split before.
TEST (MsBalance, SwitchedOnAgainStartsFromSilence)
{
    auto on = enabledMs();
    on.pump[1] = 6.0f;
    auto off = on;
    off.enabled = false;

    struct Row
    {
        bool someoneReadsTheMeters;
        bool gateStillOpen; // in the first blocks after the switch, without a kick since
        const char* why;
    };
    const Row rows[] = {
        { false, false, "off and unread: the kicks heard while off are not tracked" },
        { true, true, "off but read: tracking went on, so the gate is still open" },
    };
    for (const auto& row : rows)
    {
        MsBalance ms;
        prepare (ms);
        // On demand, so whether tracking continues while off depends only on whether anyone reads.
        ms.setAnalysisOnDemand (true);
        ms.setSettings (on);
        // Loud audio fills the band filters before the switch, so leftover state would be audible
        // afterwards.
        auto loud = fromMidSide ((int) (0.3 * msRate), sineSource (150.0, 0.4f), sineSource (90.0, 0.3f));
        run (ms, loud);

        ms.setSettings (off);
        // Kicks at 0.05 s and 0.55 s of the time off, 0.5 s apart, which would open the gate if
        // they were tracked.
        auto whileOff = fromMidSide ((int) (0.75 * msRate), kicks ({ 0.05, 0.55 }), silence());
        run (ms, whileOff, false,
             [&] (double)
             {
                 // A read after every block keeps the analysis and kick tracking running while
                 // switched off.
                 if (row.someoneReadsTheMeters)
                     ms.getSideLevelDb (0);
             });
        if (!row.someoneReadsTheMeters)
        {
            EXPECT_EQ (ms.getKickLevel(), 0.0f) << row.why;
        }

        ms.setSettings (on);
        // Two blocks (20 ms) of silence after switching on: no new kick, and any output would come
        // from old filter state.
        auto again = fromMidSide (2 * msBlock, silence(), silence());
        run (ms, again);
        if (row.gateStillOpen)
        {
            // The kick heard 0.2 s before the switch is still inside its gate, so the pump is
            // already lifting band 1's side.
            EXPECT_GT (ms.getAppliedCorrectionDb (1), 1.0f) << row.why;
        }
        else
        {
            EXPECT_EQ (ms.getAppliedCorrectionDb (1), 0.0f) << row.why;
        }
        float peak = 0.0f;
        for (int c = 0; c < 2; ++c)
            peak = std::max (peak, again.getMagnitude (c, 0, again.getNumSamples()));
        // Silence in must give exact silence out: any sample here came from audio split before the
        // switch.
        EXPECT_EQ (peak, 0.0f) << row.why << ": the filters replayed audio from before the switch";
    }
}
