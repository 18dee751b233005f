/*
 * Tests computeHighRepairTargets, which turns settings and a sample rate into filter frequencies,
 * gains and Qs, and AirRemovedMonitor, a two-channel delay line whose delay is given on each call.
 * Each test is a table of expected values checked case by case.
 */
#include "air/AirHighRepair.h"

#include <gtest/gtest.h>

namespace
{
// Starts from default settings with the module enabled and high repair on; the callers change one
// field at a time.
AirSettings highRepairOn (double amount, int preset)
{
    AirSettings s;
    s.enabled = true;
    s.highRepair = true;
    s.highRepairAmount = amount;
    s.highRepairPreset = preset;
    return s;
}
} // namespace

// Targets are held below Nyquist and above fixed floors. The shelf is held at most nyq - 800 and
// the shimmer at most nyq - 500; the smooth low-pass is held at most nyq - 120, or sits at nyq -
// 80 when high repair is off. The floors are 4000, 6000 and 1000 Hz. At 32 kHz, a 19500 Hz shimmer
// becomes 15500, and a 16000 Hz smooth becomes 15880. The floors apply even when they lie above
// Nyquist: 6000 Hz at an 8 kHz rate.
TEST (AirHighRepair, FrequenciesAreHeldInsideTheRate)
{
    struct Case
    {
        const char* label;
        double fs;
        bool highRepair;
        double shelfFreq, shimFreq, smoothFreq;
        double expectShelf, expectShimmer, expectLowPass;
    };
    const Case cases[] = {
        { "48 kHz, off: low-pass at nyq - 80", 48000.0, false, 8000.0, 16000.0, 19500.0, 8000.0, 16000.0, 23920.0 },
        { "44.1 kHz, off", 44100.0, false, 8000.0, 16000.0, 19500.0, 8000.0, 16000.0, 21970.0 },
        { "44.1 kHz: smooth 21000 stays", 44100.0, true, 14000.0, 19500.0, 21000.0, 14000.0, 19500.0, 21000.0 },
        { "32 kHz: smooth limited to nyq - 120", 32000.0, true, 8000.0, 19500.0, 16000.0, 8000.0, 15500.0, 15880.0 },
        { "32 kHz: shelf limited to nyq - 800", 32000.0, true, 16000.0, 16000.0, 21000.0, 15200.0, 15500.0, 15880.0 },
        { "low settings raised", 48000.0, true, 100.0, 100.0, 100.0, 4000.0, 6000.0, 1000.0 },
        { "8 kHz rate: floors win", 8000.0, true, 8000.0, 16000.0, 19500.0, 4000.0, 6000.0, 3880.0 },
        { "2 kHz rate, off: floor 1000", 2000.0, false, 8000.0, 16000.0, 19500.0, 4000.0, 6000.0, 1000.0 },
    };
    for (const auto& c : cases)
    {
        auto s = highRepairOn (0.5, 0);
        s.highRepair = c.highRepair;
        s.shelfFreq = c.shelfFreq;
        s.shimFreq = c.shimFreq;
        s.smoothFreq = c.smoothFreq;
        const auto t = computeHighRepairTargets (s, c.fs);
        EXPECT_DOUBLE_EQ (t.shelfFreq, c.expectShelf) << c.label;
        EXPECT_DOUBLE_EQ (t.shimmerFreq, c.expectShimmer) << c.label;
        EXPECT_DOUBLE_EQ (t.lowPassFreq, c.expectLowPass) << c.label;
        EXPECT_DOUBLE_EQ (t.removedHighPassFreq, t.shelfFreq) << c.label;
        EXPECT_DOUBLE_EQ (t.shimmerBandPassFreq, t.shimmerFreq) << c.label;
    }
}

// Gains scale linearly with the amount: 0.4 gives -0.4 and -1.0 dB. The band-pass Q is 0.72 times
// the shimmer Q (12.96 / 18). With high repair off, the gains are 0 and both low-pass Qs are 0.5,
// while the preset's shimmer Q is still reported.
TEST (AirHighRepair, PresetTable)
{
    struct Case
    {
        const char* label;
        bool highRepair;
        int preset;
        double amount;
        double shelfDb, shimmerDb, shimmerQ, bandPassQ, lowPassQ1, lowPassQ2;
    };
    // Defaults: shelf -1 dB, shimmer -2.5 dB.
    const Case cases[] = {
        { "Suno Safe", true, 0, 1.0, -1.0, -2.5, 18.0, 12.96, 0.5412, 1.3066 },
        { "Suno Strong", true, 1, 1.0, -1.0, -2.5, 24.0, 17.28, 0.5412, 1.3066 },
        { "Only Ultrasonic", true, 2, 1.0, 0.0, 0.0, 18.0, 12.96, 0.5412, 1.3066 },
        { "Custom", true, 3, 1.0, -1.0, -2.5, 18.0, 12.96, 0.5412, 1.3066 },
        { "amount scales", true, 0, 0.4, -0.4, -1.0, 18.0, 12.96, 0.5412, 1.3066 },
        { "off: transparent", false, 1, 1.0, 0.0, 0.0, 24.0, 17.28, 0.5, 0.5 },
    };
    for (const auto& c : cases)
    {
        auto s = highRepairOn (c.amount, c.preset);
        s.highRepair = c.highRepair;
        const auto t = computeHighRepairTargets (s, 48000.0);
        EXPECT_DOUBLE_EQ (t.shelfGainDb, c.shelfDb) << c.label;
        EXPECT_DOUBLE_EQ (t.shimmerGainDb, c.shimmerDb) << c.label;
        EXPECT_DOUBLE_EQ (t.shimmerQ, c.shimmerQ) << c.label;
        EXPECT_DOUBLE_EQ (t.shimmerBandPassQ, c.bandPassQ) << c.label;
        EXPECT_DOUBLE_EQ (t.lowPassQ1, c.lowPassQ1) << c.label;
        EXPECT_DOUBLE_EQ (t.lowPassQ2, c.lowPassQ2) << c.label;
    }
}

// The ring holds lookahead + baseDelay + 4097 samples, which is enough for a 4096 frame. With
// frame 2048, lookahead 240 and base 288, the delay is 2576, so the impulse at sample 3 leaves at
// 2579.
TEST (AirHighRepair, RemovedMonitorDelaysByTheDelayItIsGiven)
{
    for (const auto& [lookahead, baseDelay] : { std::pair{ 240, 288 }, std::pair{ 221, 265 }, std::pair{ 480, 576 } })
    {
        AirRemovedMonitor m;
        m.prepare (lookahead, baseDelay);
        EXPECT_EQ (m.getRingSize(), lookahead + baseDelay + 4097);

        for (int frame : { 2048, 4096 })
        {
            m.reset();
            const int delay = frame + lookahead + baseDelay;
            for (int i = 0; i < delay + 10; ++i)
            {
                const float in[2] = { i == 3 ? 1.0f : 0.0f, i == 5 ? -0.5f : 0.0f };
                float out[2];
                m.process (in, delay, out);
                ASSERT_EQ (out[0], i == 3 + delay ? 1.0f : 0.0f) << frame << " @" << i;
                ASSERT_EQ (out[1], i == 5 + delay ? -0.5f : 0.0f) << frame << " @" << i;
            }
        }
    }
}
