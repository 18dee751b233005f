#include "modules/reverb/ReverseVerb.h"

#include "modules/ModuleTestUtils.h"
#include "support/Signals.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace moduletest;

// REVERSE with a wet filter flipped every 17 samples between two corners may never sound much
// louder than the louder of the two held still: a filter redesigned while it runs must not
// ring up with a state that another design left behind.
TEST (ReverseVerbFlips, WetStaysWithinTwiceTheLouderSideHeldStill)
{
    constexpr double rate = 44100.0;
    const SettingsFlip<ReverseVerb> cases[] = {
        { "low-pass 813 | 3521 Hz", [] (auto& r, bool b) { r.setLowPassHz (b ? 3521.0f : 813.0f); } },
        { "low-pass 100 | 8000 Hz", [] (auto& r, bool b) { r.setLowPassHz (b ? 8000.0f : 100.0f); } },
        { "high-pass 500 | 12000 Hz", [] (auto& r, bool b) { r.setHighPassHz (b ? 12000.0f : 500.0f); } },
    };
    const auto input = signals::uniformNoisePerChannel (2, (int) rate / 2, 0.5f, 58);
    for (const auto& c : cases)
    {
        const auto peak = [&] (SettingsSide side)
        {
            ReverseVerb rev;
            rev.prepare ({ rate, (juce::uint32) settingsFlipBlock, 2 });
            rev.setEnabled (true);
            rev.setSolo (true); // the continuous wet, swell or not
            rev.setWet (1.0f);
            rev.setLowPassHz (813.0f);
            rev.setHighPassHz (9000.0f);
            return peakWithSettings (input, settingsFlipBlock, side,
                                     [&] (juce::AudioBuffer<float>& block, bool second)
                                     {
                                         c.set (rev, second);
                                         rev.process (block);
                                     });
        };
        const float held = std::max (peak (SettingsSide::first), peak (SettingsSide::second));
        EXPECT_LE (peak (SettingsSide::flipped), 2.0f * held) << c.label << ": held " << held;
    }
}
