/*
 * Flips selected MsBalance settings (crossover frequencies, solo bands, the reverb flanger amount)
 * between two values while noise plays, and checks that the peak output stays within twice the
 * louder of the two peaks with the settings held still. peakWithSettings renders the same input
 * three ways, each with a fresh prepared MsBalance, and in every block the callback rebuilds the
 * settings from scratch before processing.
 */
#include "modules/dynamics/MsBalance.h"

#include "modules/ModuleTestUtils.h"
#include "support/Signals.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace moduletest;

// M/S with its crossovers flipped every 17 samples between two sets may never sound much louder
// than the louder of the two held still: bands split by filters that moved under their state
// no longer sum to what the bands held still give.
TEST (MsBalanceFlips, OutputStaysWithinTwiceTheLouderSideHeldStill)
{
    constexpr double rate = 48000.0;
    // Sets crossovers 2 and 4 and the flanger amount from the flag, so several cases share one
    // switch.
    const auto crossoversAndFlanger = [] (MsBalanceSettings& s, bool b)
    {
        s.crossoverHz[1] = b ? 6930.0f : 576.0f;
        s.crossoverHz[3] = b ? 259.0f : 30.0f;
        s.verbFlangerAmount = b ? 98.0f : 24.0f;
    };
    const SettingsFlip<MsBalanceSettings> cases[] = {
        { "band 3 soloed, crossover 2 at 576 | 6930 Hz",
          [] (auto& s, bool b)
          {
              s.solo[2] = true;
              s.crossoverHz[1] = b ? 6930.0f : 576.0f;
          } },
        { "band 5 soloed, crossovers 2 and 4 and the reverb flanger",
          [crossoversAndFlanger] (auto& s, bool b)
          {
              s.solo[4] = true;
              crossoversAndFlanger (s, b);
          } },
        { "every band, crossovers 2 and 4 and the reverb flanger", crossoversAndFlanger },
        { "crossover 1 at 40 | 1500 Hz", [] (auto& s, bool b) { s.crossoverHz[0] = b ? 1500.0f : 40.0f; } },
    };
    // Half a second of uniform noise from seed 58, different in each channel.
    const auto input = signals::uniformNoisePerChannel (2, (int) rate / 2, 0.5f, 58);
    for (const auto& c : cases)
    {
        const auto peak = [&] (SettingsSide side)
        {
            MsBalance ms;
            ms.prepare ({ rate, (juce::uint32) settingsFlipBlock, 2 });
            return peakWithSettings (input, settingsFlipBlock, side,
                                     [&] (juce::AudioBuffer<float>& block, bool second)
                                     {
                                         // Fixed per-band corrections and reverb sends keep the
                                         // correction and reverb paths running in every case.
                                         MsBalanceSettings s;
                                         s.enabled = true;
                                         s.correction = { 3.0f, -2.0f, 4.0f, -6.0f, 2.0f };
                                         s.verbLevel = { -6.0f, -12.0f, -6.0f, -40.0f, -20.0f };
                                         s.verbTime = 2.0f;
                                         c.set (s, second);
                                         ms.setSettings (s);
                                         ms.process (block, false);
                                     });
        };
        // The reference is the louder of the two settings held still, so neither side of the flip
        // is favoured.
        const float held = std::max (peak (SettingsSide::first), peak (SettingsSide::second));
        EXPECT_LE (peak (SettingsSide::flipped), 2.0f * held) << c.label << ": held " << held;
    }
}
