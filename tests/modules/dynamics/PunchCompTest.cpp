/*
 * Tests the PunchComp compressor: the table calibration of its attack, release and ratio controls,
 * bit-exact pass-through at low ratios, steady-state levels on sines, gain-reduction metering,
 * mono handling and the off switch. Each test builds a compressor through prepareComp, which
 * prepares it and then applies the settings. It then feeds buffers through run, which cuts them
 * into blocks so that state carries across block boundaries as it would in a host. outputPeakDb
 * wraps that sequence for a three-second sine and reads the level only after the compressor has
 * settled.
 */
#include "modules/dynamics/PunchComp.h"
#include "DynamicsTestUtils.h"
#include "modules/ModuleTestUtils.h"

#include <gtest/gtest.h>

using namespace dyntest;

namespace
{
constexpr double punchRate = 48000.0;

// These are default settings with only the enabled flag set, so the sine tests measure the default
// calibration of every other control.
PunchCompSettings compOn()
{
    PunchCompSettings s;
    s.enabled = true;
    return s;
}

void prepareComp (PunchComp& comp, const PunchCompSettings& s)
{
    // Prepares at punchRate with at most 512 samples per block and two channels, then applies the
    // settings to the prepared compressor.
    comp.prepare ({ punchRate, 512, 2 });
    comp.setSettings (s);
}

void run (PunchComp& comp, juce::AudioBuffer<float>& b, int blockSize = 512)
{
    moduletest::processInBlocks (b, blockSize, [&] (auto& block) { comp.process (block); });
}

// Steady-state output peak (dBFS) of a 1 kHz sine of the given input peak.
float outputPeakDb (const PunchCompSettings& s, float inputPeakDb, bool invertRight = false)
{
    PunchComp comp;
    prepareComp (comp, s);
    // Makes three seconds of a two-channel 1 kHz sine. The dB input becomes a linear amplitude, so
    // -6 dBFS gives 10^(-0.3), about 0.501.
    auto b = sine (2, 3 * 48000, punchRate, 1000.0, std::pow (10.0, inputPeakDb / 20.0));
    if (invertRight)
        b.applyGain (1, 0, b.getNumSamples(), -1.0f);
    run (comp, b);
    // Measures channel 0 over the last 24000 samples, the final half second, after attack and
    // release have settled.
    return peakDb (b, 0, b.getNumSamples() - 24000, b.getNumSamples());
}
} // namespace

// Each row gives knob values and the calibrated attack and release times, slope and knee it must
// produce. The row with ratio 1.1 expects slope 0, which matches the bit-exact pass-through test
// below.
TEST (PunchComp, ControlsAreCalibratedThroughTheirTables)
{
    struct Row
    {
        const char* label;
        float attack, release, ratio;
        double attackMs, releaseMs, slope, knee;
    };
    const Row rows[] = {
        { "attack 0, release 300, ratio 1.9", 0.0f, 300.0f, 1.9f, 0.01, 294.1174, 0.9029, 2.1144 },
        { "attack 1, release 5000, ratio 1.35", 1.0f, 5000.0f, 1.35f, 0.98870, 1713.0714, 0.20035, 2.2127 },
        { "attack 13, release 60, ratio 1.1", 13.0f, 60.0f, 1.1f, 13.2933, 44.4524, 0.0, 3.9248 },
        { "attack 500, release 10, ratio 4", 500.0f, 10.0f, 4.0f, 165.8884, 44.4524, 1.6505, 3.1039 },
    };
    for (const auto& r : rows)
    {
        PunchCompSettings s;
        s.attack = r.attack;
        s.release = r.release;
        s.ratio = r.ratio;
        const auto c = calibratePunchComp (s);
        EXPECT_NEAR (c.attackMs, r.attackMs, 1e-4) << r.label;
        EXPECT_NEAR (c.releaseMs, r.releaseMs, 1e-4) << r.label;
        EXPECT_NEAR (c.slope, r.slope, 1e-5) << r.label;
        EXPECT_NEAR (c.kneeDb, r.knee, 1e-4) << r.label;
    }

    // Between table points: linear, or straight in log-log.
    const double xs[] = { 1.0, 10.0, 100.0 };
    const double ys[] = { 2.0, 20.0, 2000.0 };
    // 5.5 lies halfway between 1 and 10, so the linear lookup returns halfway between 2 and 20,
    // which is 11.
    EXPECT_DOUBLE_EQ (punchTableLookup (5.5, xs, ys, 3, false), 11.0);
    // In log-log mode sqrt(10) lies halfway between 1 and 10 in log x, so the result is the
    // geometric mean of 2 and 20, sqrt(40).
    EXPECT_NEAR (punchTableLookup (std::sqrt (10.0), xs, ys, 3, true), std::sqrt (40.0), 1e-9);
    EXPECT_DOUBLE_EQ (punchTableLookup (10.0, xs, ys, 3, true), 20.0);
    // Outside the table the lookup clamps: 0.5, below the first point, returns 2, and 1000, beyond
    // the last point, returns 2000.
    EXPECT_DOUBLE_EQ (punchTableLookup (0.5, xs, ys, 3, true), 2.0);
    EXPECT_DOUBLE_EQ (punchTableLookup (1000.0, xs, ys, 3, false), 2000.0);
}

// With ratios of 1.1, 1.0 and 0.5 and a -40 dB threshold on full-scale noise, the samples must
// come out unchanged and the meter must read exactly 0.
TEST (PunchComp, RatioAtOrBelow1Point1PassesBitExact)
{
    for (float ratio : { 1.1f, 1.0f, 0.5f })
    {
        auto s = compOn();
        s.ratio = ratio;
        s.thresholdDb = -40.0f;
        PunchComp comp;
        prepareComp (comp, s);
        auto b = movingNoise (2, 24000, punchRate, 1.0f);
        const auto in = b;
        run (comp, b);
        EXPECT_TRUE (moduletest::buffersEqual (b, in)) << "ratio " << ratio;
        EXPECT_EQ (comp.getGainReductionDb(), 0.0f) << "ratio " << ratio;
    }
}

TEST (PunchComp, DefaultsOnASine)
{
    struct Row
    {
        float inDb, outDb;
    };
    // At default settings, -6 dBFS in comes out near -14.2 dBFS and -16 dBFS in comes out near
    // -19.6 dBFS, each within 0.1 dB.
    for (const auto& r : { Row{ -6.0f, -14.21f }, Row{ -16.0f, -19.62f } })
        EXPECT_NEAR (outputPeakDb (compOn(), r.inDb), r.outDb, 0.1f) << r.inDb << " dBFS in";

    // Opposite channels feed the difference term into both detectors.
    EXPECT_NEAR (outputPeakDb (compOn(), -6.0f) - outputPeakDb (compOn(), -6.0f, true), 3.1f, 0.2f);
}

TEST (PunchComp, MeterChannelsAndRest)
{
    PunchComp comp;
    prepareComp (comp, compOn());
    // The buffer has three channels but the compressor was prepared for two. The third channel
    // must match the input sample for sample.
    auto loud = sine (3, 48000, punchRate, 1000.0, 0.5);
    const auto in = loud;
    run (comp, loud);
    EXPECT_LT (comp.getGainReductionDb(), -7.0f);
    EXPECT_TRUE (std::equal (loud.getReadPointer (2), loud.getReadPointer (2) + 48000, in.getReadPointer (2)))
        << "only the first two channels are compressed";

    // After silence the gain returns toward 0 dB.
    juce::AudioBuffer<float> silence (2, 5 * 48000);
    silence.clear();
    run (comp, silence);
    // Five seconds of silence must bring the meter above -0.1 dB.
    EXPECT_GT (comp.getGainReductionDb(), -0.1f);

    // A mono block is processed as channel 0 of a stereo block with equal channels.
    PunchComp stereo, mono;
    prepareComp (stereo, compOn());
    prepareComp (mono, compOn());
    auto pair = sine (2, 24000, punchRate, 1000.0, 0.5);
    auto single = sine (1, 24000, punchRate, 1000.0, 0.5);
    run (stereo, pair);
    run (mono, single);
    // The mono output must equal the stereo left channel exactly, and both meters must read the
    // same.
    EXPECT_TRUE (std::equal (single.getReadPointer (0), single.getReadPointer (0) + 24000, pair.getReadPointer (0)));
    EXPECT_EQ (mono.getGainReductionDb(), stereo.getGainReductionDb());

    // Off: the audio passes, the meter reads 0.
    auto off = compOn();
    off.enabled = false;
    // Turning the settings off on an already used compressor must pass the next block unchanged
    // and set the meter to exactly 0.
    comp.setSettings (off);
    auto b = sine (2, 4800, punchRate, 1000.0, 0.5);
    const auto offIn = b;
    comp.process (b);
    EXPECT_TRUE (moduletest::buffersEqual (b, offIn));
    EXPECT_EQ (comp.getGainReductionDb(), 0.0f);
}
