#include "AirTestUtils.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace airtest;

namespace
{
// Every stage this module runs today, audibly set.
AirSettings everyStageOn()
{
    auto s = enabledSettings();
    s.cutFreq = 9500.0;
    s.cutDepth = -9.0;
    s.cutQ = 6.0;
    s.cascade = true;
    s.adaptDepth = true;
    s.adaptQ = true;
    s.fill = 0.4;
    s.exciter = 0.8;
    s.highRepair = true;
    s.highRepairAmount = 0.8;
    s.highRepairPreset = 1;
    s.dxOn = true;
    s.dxAmount = 0.8;
    s.dxTransient = 0.5;
    s.dxSideHf = 0.5;
    s.dxExpand = 0.5;
    s.humanize = 0.6;
    s.humanizeMode = 1;
    return s;
}

// The first index at or after `from` where either channel's magnitude exceeds `above` (by
// default: is not exactly 0); -1 when none.
int firstNonZero (const juce::AudioBuffer<float>& b, int from = 0, float above = 0.0f)
{
    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > above || std::abs (b.getSample (1, i)) > above)
            return i;
    return -1;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}

float peak (const juce::AudioBuffer<float>& b, int start, int end)
{
    float p = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = start; i < end; ++i)
            p = std::max (p, std::abs (b.getSample (c, i)));
    return p;
}

// The module's impulse response (left channel) from its latency on.
std::vector<double> impulseResponse (const AirSettings& settings, double fs, int length = 8192)
{
    AirRepair air;
    air.prepare ({ fs, 512, 2 });
    air.setSettings (settings);
    const int latency = air.getLatency();
    const auto out = run (air, impulse (latency + length, 0));
    std::vector<double> ir;
    for (int i = latency; i < latency + length; ++i)
        ir.push_back (out.getSample (0, i));
    return ir;
}

// The product of the designed responses of a chain of sections, in dB.
template <typename... Sections>
double chainDb (double f, double fs, const Sections&... sections)
{
    return (responseDb (sections, f, fs) + ...);
}

AirBiquad lowPassAtNyquistMinus80 (double fs)
{
    return designed (AirBiquadType::lowPass, fs, fs / 2.0 - 80.0, 0.5, 0.0);
}

// A unit impulse through the module at rest: nothing before `at` (beyond the last tails of what
// came earlier), then the designed response of the resting allpass and the low-pass below
// Nyquist, so the delay is exactly `at`.
::testing::AssertionResult restingImpulseAt (const juce::AudioBuffer<float>& out, int c, int at, double fs,
                                             double crossoverSetting = AirSettings{}.dxXover)
{
    constexpr double tolerance = 1.0e-5;
    for (int i = 0; i < at; ++i)
        if (std::abs (out.getSample (c, i)) > tolerance)
            return ::testing::AssertionFailure() << "sound at " << i << ", before " << at;
    const auto h = restingResponse (fs, crossoverSetting, 64, true);
    for (int k = 0; k < 64 && at + k < out.getNumSamples(); ++k)
        if (std::abs (out.getSample (c, at + k) - h[(size_t) k]) > tolerance)
            return ::testing::AssertionFailure() << "at " << at << " + " << k << ": " << out.getSample (c, at + k)
                                                 << " where the design gives " << h[(size_t) k];
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (AirRepair, Construction)
{
    AirRepair air;
    EXPECT_EQ (air.getSampleRate(), 48000.0);
    EXPECT_EQ (air.getMaximumBlockSize(), 512);
    EXPECT_FALSE (air.getSettings().enabled);
    EXPECT_EQ (air.getSettings().cutFreq, 10000.0);
    EXPECT_EQ (air.getSettings().deringer.airWidth, 1.0);
    EXPECT_EQ (air.getAlignmentDelay(), 528);
    EXPECT_EQ (air.getLatency(), 0);
    EXPECT_EQ (air.getDisplayDb (0), -140.0f);
}

TEST (AirRepair, AlignmentDelayPerRate)
{
    struct Case
    {
        double fs;
        int delay;
    };
    const Case cases[] = { { 22050.0, 110 + 132 }, { 44100.0, 221 + 265 }, { 48000.0, 240 + 288 }, { 88200.0, 970 },
                           { 96000.0, 480 + 576 }, { 192000.0, 2112 },     { 1000.0, 5 + 8 } };
    for (const auto& c : cases)
        EXPECT_EQ (AirRepair::alignmentDelayFor (c.fs), c.delay) << c.fs;
}

// An impulse leaves after exactly N + L + D samples, through the processed path and through
// the removed-signal monitor, and that is the latency the processor counts for the module. The
// processed path at rest is an allpass, so its impulse spreads over a few samples from there.
TEST (AirRepair, ImpulseLeavesAfterExactlyItsLatency)
{
    struct Case
    {
        double fs;
        bool hd;
        int latency;
    };
    const Case cases[] = { { 44100.0, false, 2534 }, { 44100.0, true, 4582 },  { 48000.0, false, 2576 },
                           { 48000.0, true, 4624 },  { 96000.0, false, 3104 }, { 96000.0, true, 5152 } };

    for (const auto& c : cases)
    {
        for (const bool removedSolo : { false, true })
        {
            const auto label = ::testing::Message() << c.fs << " Hz, HD " << c.hd << (removedSolo ? ", removed" : "");
            AirRepair air;
            air.prepare ({ c.fs, 512, 2 });
            auto s = enabledSettings();
            s.deringer.hd = c.hd;
            s.highRepair = removedSolo;
            s.removedSolo = removedSolo;
            air.setSettings (s);
            EXPECT_EQ (air.getLatency(), c.latency) << label;
            EXPECT_EQ (air.getRemovedRingSize(), air.getAlignmentDelay() + 4097) << label;

            const auto out = run (air, impulse (c.latency + 600, 10));

            if (removedSolo)
            {
                // The removed signal's first sample: (high-pass + shimmer band-pass) at the
                // impulse, times min(1.4, 0.9 x 0.5 + 0.18).
                const auto hp = designed (AirBiquadType::highPass, c.fs, 8000.0, 0.707, 0.0);
                const auto bp =
                    designed (AirBiquadType::bandPass, c.fs, std::min (16000.0, c.fs / 2.0 - 500.0), 12.96, 0.0);
                EXPECT_EQ (firstNonZero (out), 10 + c.latency) << label;
                EXPECT_NEAR (out.getSample (0, 10 + c.latency), 0.63 * ((float) hp.b0 + (float) bp.b0), 1.0e-6)
                    << label;
            }
            else
            {
                EXPECT_TRUE (restingImpulseAt (out, 1, 10 + c.latency, c.fs)) << label;
            }
        }
    }
}

TEST (AirRepair, DisabledLeavesTheAudioBitIdenticalAndStillFeedsTheDisplay)
{
    AirRepair air;
    air.prepare ({ 48000.0, 512, 2 });
    auto input = noise (4096, 0.5f, 1);
    input.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 200, 1.0e30f);

    const auto out = run (air, input, 333);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const float a = input.getSample (c, i), b = out.getSample (c, i);
            ASSERT_TRUE (a == b || (std::isnan (a) && std::isnan (b))) << c << " @" << i;
        }

    EXPECT_GT (air.getDisplayDb (200), -100.0f);
    EXPECT_TRUE (std::isfinite (air.getDisplayDb (0)));
}

TEST (AirRepair, RejectedBlocksPassUntouchedAndDoNotFeedTheDisplay)
{
    AirRepair air;
    air.prepare ({ 48000.0, 256, 2 });
    air.setSettings (everyStageOn());

    const auto longBlock = noise (257, 0.5f, 2);
    auto work = longBlock;
    for (int i = 0; i < 20; ++i)
        air.process (juce::dsp::AudioBlock<float> (work));
    EXPECT_TRUE (identical (work, longBlock)) << "longer than prepared";

    juce::AudioBuffer<float> mono (1, 256);
    mono.clear();
    mono.setSample (0, 3, 1.0f);
    for (int i = 0; i < 20; ++i)
        air.process (juce::dsp::AudioBlock<float> (mono));
    EXPECT_EQ (mono.getSample (0, 3), 1.0f);
    EXPECT_EQ (mono.getMagnitude (0, 256), 1.0f);

    juce::AudioBuffer<float> empty (2, 0);
    air.process (juce::dsp::AudioBlock<float> (empty));

    for (int k : { 0, 100, 2047 })
        EXPECT_EQ (air.getDisplayDb (k), -140.0f) << k;

    // Nothing was updated either: the first accepted block is a first block.
    air.setSettings (enabledSettings());
    const auto impulseOut = run (air, impulse (4000, 0), 256);
    EXPECT_TRUE (restingImpulseAt (impulseOut, 0, 2576, 48000.0));

    // Never prepared: nothing happens.
    AirRepair fresh;
    fresh.setSettings (everyStageOn());
    auto untouched = noise (512, 0.5f, 3);
    const auto copy = untouched;
    fresh.process (juce::dsp::AudioBlock<float> (untouched));
    EXPECT_TRUE (identical (untouched, copy));
}

// With every stage on and the ring notch's depth changed mid-stream, blocks of any size give the
// same output: the notch glides on a per-sample count, the mix gains per sample.
TEST (AirRepair, BlockSizeDoesNotChangeTheOutput)
{
    const int change = 64 * 333 * 8; // a block boundary for every size below
    const auto input = noise (change + 12000, 0.3f, 4);
    juce::AudioBuffer<float> reference;
    for (int blockSize : { 512, 1, 64, 333 })
    {
        AirRepair air;
        air.prepare ({ 48000.0, 512, 2 });
        const auto out = run (air, input, blockSize,
                              [&] (int start)
                              {
                                  auto s = everyStageOn();
                                  if (start >= change)
                                  {
                                      s.cutDepth = -3.0;
                                      s.cascade = false;
                                  }
                                  air.setSettings (s);
                              });
        if (reference.getNumSamples() == 0)
            reference = out;
        else
            EXPECT_TRUE (identical (out, reference)) << "block " << blockSize;
    }
    EXPECT_GT (peak (reference, 4000, reference.getNumSamples()), 0.1f);
}

// Reset restores the state after prepare, and two instances agree.
TEST (AirRepair, SameOutputAfterResetAndInTwoInstances)
{
    const auto input = noise (20000, 0.4f, 5);
    AirRepair a, b;
    a.prepare ({ 44100.0, 512, 2 });
    b.prepare ({ 44100.0, 512, 2 });
    a.setSettings (everyStageOn());
    b.setSettings (everyStageOn());

    const auto first = run (a, input);
    EXPECT_TRUE (identical (first, run (b, input)));
    run (a, noise (7777, 0.9f, 6));
    a.reset();
    EXPECT_TRUE (identical (first, run (a, input)));
}

// Switching off empties the stages that hold audio, once: switched on again, the module does
// not replay what it held.
TEST (AirRepair, SwitchedOnAgainItDoesNotReplayHeldAudio)
{
    AirRepair air;
    air.prepare ({ 48000.0, 512, 2 });
    // The fill is left out: it is a generator that follows what it heard, and it fades with its
    // own glide rather than replaying anything.
    auto on = everyStageOn();
    on.fill = 0.0;
    air.setSettings (on);
    run (air, noise (5120, 0.5f, 7));

    auto off = on;
    off.enabled = false;
    air.setSettings (off);
    run (air, noise (512, 0.5f, 8));

    air.setSettings (on);
    juce::AudioBuffer<float> silence (2, 10240);
    silence.clear();
    const auto out = run (air, silence);
    // The filter states keep what they held (the processor resets the whole module on a switch),
    // so their short tails arrive at the latency; the 2576 samples of held noise would follow.
    EXPECT_LT (peak (out, 2576 + 300, out.getNumSamples()), 1.0e-4f);
}

// A NaN, an infinity or a huge sample enters as 0 or as +-1e6: the output stays finite and
// the state recovers, so silence afterwards is silence again.
TEST (AirRepair, BadSamplesDoNotPoisonTheState)
{
    AirRepair air;
    air.prepare ({ 48000.0, 512, 2 });
    auto s = everyStageOn();
    s.fill = 0.0; // no exciter constant: silence in must give silence out
    air.setSettings (s);

    auto input = noise (2048, 0.3f, 9);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), 3.0e38f, -1.0e9f };
    for (int i = 0; i < 5; ++i)
        input.setSample (i % 2, 300 + 150 * i, bad[i]);
    const auto out = run (air, input);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << c << " @" << i;

    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    const auto after = run (air, silence);
    EXPECT_LT (peak (after, 90000, 96000), 1.0e-6f);
    for (int k : { 0, 500, 2047 })
        EXPECT_TRUE (std::isfinite (air.getDisplayDb (k))) << k;
}

// Defaults enabled, de-ringer and de-exciter off: flat within 0.05 dB up to 16 kHz.
TEST (AirRepair, EnabledAtDefaultsIsFlatTo16kHz)
{
    for (double fs : { 44100.0, 48000.0, 96000.0 })
    {
        const auto ir = impulseResponse (enabledSettings(), fs);
        for (double f = 20.0; f <= 16000.0; f *= 1.25)
            EXPECT_NEAR (spectrumDbAt (ir, f, fs), 0.0, 0.05) << fs << " Hz rate, " << f << " Hz";
    }
}

// The ring notch as measured equals its design (one section, or two half-depth sections with
// cascade), with the always-present low-pass; the settings apply on the first block.
TEST (AirRepair, RingNotchMeasuredEqualsItsDesign)
{
    const double fs = 48000.0;
    for (const bool cascade : { false, true })
    {
        auto s = enabledSettings();
        s.cutFreq = 10000.0;
        s.cutDepth = -12.0;
        s.cutQ = 8.0;
        s.cascade = cascade;
        const auto ir = impulseResponse (s, fs);

        const auto section = notchAt (fs, 10000.0, 8.0, cascade ? -6.0 : -12.0);
        const auto lp = lowPassAtNyquistMinus80 (fs);
        for (double f : { 1000.0, 6000.0, 9000.0, 9700.0, 10000.0, 10300.0, 11000.0, 14000.0, 20000.0 })
        {
            const double expected =
                cascade ? chainDb (f, fs, section, section, lp, lp) : chainDb (f, fs, section, lp, lp);
            EXPECT_NEAR (spectrumDbAt (ir, f, fs), expected, 0.05) << (cascade ? "cascade " : "single ") << f;
        }
        EXPECT_NEAR (spectrumDbAt (ir, 10000.0, fs), -12.0, 0.05);
    }
}

// High repair as measured equals its design: shelf, shimmer notch and the two low-pass
// sections, per preset.
TEST (AirRepair, HighRepairMeasuredEqualsItsDesign)
{
    const double fs = 48000.0;
    struct Case
    {
        const char* label;
        int preset;
        double shelfDb, shimmerDb, shimmerQ;
    };
    const Case cases[] = {
        { "Suno Safe", 0, -1.0, -2.5, 18.0 },
        { "Suno Strong", 1, -1.0, -2.5, 24.0 },
        { "Only Ultrasonic", 2, 0.0, 0.0, 18.0 },
    };
    for (const auto& c : cases)
    {
        auto s = enabledSettings();
        s.highRepair = true;
        s.highRepairAmount = 1.0;
        s.highRepairPreset = c.preset;
        const auto ir = impulseResponse (s, fs, 16384);

        const auto shelf = designed (AirBiquadType::highShelf, fs, 8000.0, 0.0, c.shelfDb);
        const auto shimmer = notchAt (fs, 16000.0, c.shimmerQ, c.shimmerDb);
        const auto lp1 = designed (AirBiquadType::lowPass, fs, 19500.0, 0.5412, 0.0);
        const auto lp2 = designed (AirBiquadType::lowPass, fs, 19500.0, 1.3066, 0.0);
        for (double f : { 100.0, 4000.0, 8000.0, 12000.0, 15500.0, 16000.0, 16500.0, 19500.0, 21000.0 })
            EXPECT_NEAR (spectrumDbAt (ir, f, fs), chainDb (f, fs, shelf, shimmer, lp1, lp2), 0.05)
                << c.label << " " << f;
    }
}

// BAND SOLO: the dry input band-passed at the ring (Q max(1, 0.9 cutQ)) times 3.5 x monitor,
// then the later stages; fill and exciter are silent. REMOVED SOLO: only what the high repair
// takes away, at min(1.4, 0.9 amount + 0.18). Both: silence.
TEST (AirRepair, SoloLaws)
{
    const double fs = 48000.0;
    const auto lp = lowPassAtNyquistMinus80 (fs);

    auto band = enabledSettings();
    band.bandSolo = true;
    band.cutFreq = 9000.0;
    band.cutQ = 8.0;
    band.monitor = 0.6;
    band.fill = 0.5;
    band.exciter = 1.0;
    const auto bandIr = impulseResponse (band, fs);
    const auto bandPass = designed (AirBiquadType::bandPass, fs, 9000.0, 7.2, 0.0);
    const double bandGainDb = 20.0 * std::log10 (3.5 * 0.6);
    for (double f : { 1000.0, 5000.0, 8500.0, 9000.0, 9500.0, 15000.0 })
        EXPECT_NEAR (spectrumDbAt (bandIr, f, fs), bandGainDb + chainDb (f, fs, bandPass, lp, lp), 0.05)
            << "band " << f;

    auto removed = enabledSettings();
    removed.highRepair = true;
    removed.removedSolo = true;
    removed.highRepairAmount = 0.9;
    const auto removedIr = impulseResponse (removed, fs);
    const auto hp = designed (AirBiquadType::highPass, fs, 8000.0, 0.707, 0.0);
    const auto bp = designed (AirBiquadType::bandPass, fs, 16000.0, 12.96, 0.0);
    const double removedGain = std::min (1.4, 0.9 * 0.9 + 0.18);
    for (double f : { 2000.0, 8000.0, 12000.0, 16000.0, 20000.0 })
        EXPECT_NEAR (spectrumDbAt (removedIr, f, fs),
                     20.0 * std::log10 (removedGain * std::abs (response (hp, f, fs) + response (bp, f, fs))), 0.05)
            << "removed " << f;

    auto both = removed;
    both.bandSolo = true;
    AirRepair air;
    air.prepare ({ fs, 512, 2 });
    air.setSettings (both);
    EXPECT_EQ (peak (run (air, noise (9000, 0.5f, 10)), 0, 9000), 0.0f);

    // Removed solo without high repair is no solo at all.
    auto noRepair = removed;
    noRepair.highRepair = false;
    const auto plain = impulseResponse (noRepair, fs);
    EXPECT_NEAR (spectrumDbAt (plain, 1000.0, fs), 0.0, 0.01);
}

// The exciter sounds only while the fill is up: on silence it then leaves its small constant,
// -0.00088 x 0.04 x exciter; SOLO FILL keeps only fill and exciter.
TEST (AirRepair, ExciterOnlyWithFill)
{
    const auto input = noise (8192, 0.5f, 11);
    auto quiet = enabledSettings();
    quiet.exciter = 0.0;
    auto loud = enabledSettings();
    loud.exciter = 1.0;
    AirRepair a, b;
    a.prepare ({ 48000.0, 512, 2 });
    b.prepare ({ 48000.0, 512, 2 });
    a.setSettings (quiet);
    b.setSettings (loud);
    EXPECT_TRUE (identical (run (a, input), run (b, input))) << "fill 0: exciter inaudible";

    for (const bool soloFill : { false, true })
    {
        auto s = enabledSettings();
        s.fill = 0.2;
        s.exciter = 1.0;
        s.soloFill = soloFill;
        AirRepair air;
        air.prepare ({ 48000.0, 512, 2 });
        air.setSettings (s);
        juce::AudioBuffer<float> silence (2, 24000);
        silence.clear();
        const auto out = run (air, silence);
        const double constant = 0.5 * std::tanh (-1.8 / 1024.0) * 0.04;
        EXPECT_NEAR (out.getSample (0, 23999), constant, 0.01 * std::abs (constant)) << soloFill;
        EXPECT_NEAR (out.getSample (1, 23999), constant, 0.01 * std::abs (constant)) << soloFill;
    }

    // With SOLO FILL a low tone, which the exciter's 6 kHz high-pass removes, is gone.
    auto solo = enabledSettings();
    solo.fill = 0.2;
    solo.soloFill = true;
    AirRepair air;
    air.prepare ({ 48000.0, 512, 2 });
    air.setSettings (solo);
    const auto out = run (air, sine (12000, 200.0, 48000.0, 0.5f));
    EXPECT_LT (peak (out, 6000, 12000), 1.0e-3f);
}

TEST (AirRepair, LatencyFollowsTheSettingsHandedOver)
{
    AirRepair air;
    air.prepare ({ 96000.0, 512, 2 });
    AirSettings s;
    air.setSettings (s);
    EXPECT_EQ (air.getLatency(), 0);
    s.enabled = true;
    air.setSettings (s);
    EXPECT_EQ (air.getLatency(), 3104);
    s.deringer.hd = true;
    air.setSettings (s);
    EXPECT_EQ (air.getLatency(), 5152);

    // Switching HD while running: the next impulse leaves after the new latency.
    run (air, noise (3000, 0.2f, 12));
    // Long enough for the low-pass below Nyquist to stop ringing.
    juce::AudioBuffer<float> silence (2, 30000);
    silence.clear();
    run (air, silence);
    const auto out = run (air, impulse (6000, 0));
    EXPECT_TRUE (restingImpulseAt (out, 0, 5152, 96000.0));
}

TEST (AirRepair, ProcessAllocatesNothingOncePrepared)
{
    if (!allocationprobe::available())
        GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
    AirRepair air;
    air.prepare ({ 48000.0, 512, 2 });
    auto input = noise (512, 0.5f, 13);
    juce::AudioBuffer<float> work (2, 512);

    allocationprobe::ScopedCount counter;
    for (int block = 0; block < 200; ++block)
    {
        auto s = everyStageOn();
        s.humanizeMode = (block / 10) % 2;
        s.deringer.hd = (block / 25) % 2 == 1;
        s.deringer.ms = (block / 30) % 2 == 1;
        s.dxMs = (block / 35) % 2 == 1;
        s.bandSolo = (block / 40) % 2 == 1;
        s.adaptDepth = (block / 15) % 2 == 0;
        s.adaptQ = (block / 20) % 2 == 0;
        s.enabled = block % 50 != 49;
        air.setSettings (s);
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, input, c, 0, 512);
        air.process (juce::dsp::AudioBlock<float> (work));
    }
    EXPECT_EQ (counter.count(), 0);
}

// Rates far from the usual: every clamp keeps the sections sane, and the latency holds.
TEST (AirRepair, UnusualRatesStayFiniteAndKeepTheirLatency)
{
    for (double fs : { 1000.0, 8000.0, 22050.0, 192000.0, 384000.0 })
    {
        AirRepair air;
        air.prepare ({ fs, 256, 2 });
        air.setSettings (everyStageOn());
        const auto out = run (air, noise (air.getLatency() + 20000, 0.5f, 14), 256);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < out.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << fs << " @" << i;
        EXPECT_GT (peak (out, air.getLatency() + 1000, out.getNumSamples()), 0.01f) << fs;

        air.setSettings (enabledSettings());
        air.reset();
        const auto click = run (air, impulse (air.getLatency() + 100, 0), 256);
        // The de-ringer's frames leave float rounding around a click (far below 1e-5).
        EXPECT_EQ (firstNonZero (click, 0, 1.0e-5f), 2048 + AirRepair::alignmentDelayFor (fs)) << fs;
    }
}
