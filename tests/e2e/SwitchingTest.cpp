#include "E2eSupport.h"

// Switches thrown while audio plays, through the host's automation: the output keeps the
// reported delay and a stage switched on again never replays what it held before.
namespace
{
constexpr double switchingRate = 48000.0;
constexpr int switchingBlock = 512;

// Layout by name, then the switch that is thrown ("bypass", "host bypass" or a stage).
using LayoutAndSwitch = std::tuple<const char*, const char*>;

std::string caseName (const ::testing::TestParamInfo<LayoutAndSwitch>& info)
{
    auto name = std::string (std::get<0> (info.param)) + "_" + std::get<1> (info.param);
    std::replace (name.begin(), name.end(), ' ', '_');
    return name;
}

class BypassSwitching : public ::testing::TestWithParam<LayoutAndSwitch>
{
protected:
    void SetUp() override
    {
        plugin = E2e::loadPlugin (E2e::layoutNamed (std::get<0> (GetParam())));
        ASSERT_NE (plugin, nullptr);
    }

    juce::String bypass() const { return std::get<1> (GetParam()); }
    int channels() const { return plugin->getNumChannels(); }

    std::unique_ptr<OrvelHost::HostedPlugin> plugin;
};

class StaleAudio : public BypassSwitching
{
};
} // namespace

TEST_P (BypassSwitching, NeutralStagesKeepTheDelayedInputExactly)
{
    // With every stage neutral both sides of either bypass are the input delayed by the
    // reported latency, so no switch may leave a trace: on and off again, within one
    // latency, within one crossfade, and mid-block.
    ASSERT_TRUE (E2e::setParameters (*plugin, { { "autoGainEnabled", 0.0f } }));
    plugin->prepare (switchingRate, switchingBlock);

    const auto input = E2e::noise (channels(), 80000, 0.25f);
    const std::vector<E2e::Change> toggles{
        E2e::changeAt (*plugin, 20011, bypass(), 1.0f), E2e::changeAt (*plugin, 33337, bypass(), 0.0f),
        E2e::changeAt (*plugin, 34000, bypass(), 1.0f), E2e::changeAt (*plugin, 34100, bypass(), 0.0f),
        E2e::changeAt (*plugin, 60013, bypass(), 1.0f),
    };

    const auto output = OrvelHost::render (*plugin, input, switchingBlock, true, toggles);
    const auto d = E2e::compare (output, input, 1.0e-5f);
    EXPECT_EQ (d.firstBeyondTolerance, -1) << "largest difference " << d.largest;
}

TEST_P (BypassSwitching, ImpulsesAwayFromASwitchKeepTheLatencyAndSilenceFollowsSilence)
{
    // Every latency stage on: the bypass moves the compensator's tap by almost the whole
    // latency. Impulses over quiet noise, the bypass switched on and off again.
    ASSERT_TRUE (E2e::switchOnEveryLatencyStage (*plugin));
    plugin->prepare (switchingRate, switchingBlock);
    const int latency = plugin->getLatencySamples();

    constexpr int spacing = 3001, firstImpulse = 1000, inputEnd = 95000;
    const int toggleOn = 30011, toggleOff = 60013;
    const int length = inputEnd + latency + 24000;

    auto input = E2e::noise (channels(), length, 0.003f); // -50 dBFS
    std::vector<int> impulses;
    for (int p = firstImpulse; p < inputEnd; p += spacing)
    {
        impulses.push_back (p);
        for (int ch = 0; ch < channels(); ++ch)
            input.setSample (ch, p, 0.5f);
    }
    for (int ch = 0; ch < channels(); ++ch)
        input.clear (ch, inputEnd, length - inputEnd);

    auto output = input;
    plugin->process (
        output, switchingBlock,
        { E2e::changeAt (*plugin, toggleOn, bypass(), 1.0f), E2e::changeAt (*plugin, toggleOff, bypass(), 0.0f) });

    int checked = 0;
    for (const int p : impulses)
    {
        if (std::abs (p - toggleOn) <= latency || std::abs (p - toggleOff) <= latency)
            continue;
        // Between the switches the bypass delays the impulse as it is; outside them it passes
        // AIR's resting allpass (stereo) and the maximizer's five-band split, which spread it
        // over a few samples and lower its peak. The window stays clear of what the switches
        // themselves play, and the impulse must stand well over the noise.
        const auto peak = E2e::peakIn (output, p + latency - 16, p + latency + 16);
        const bool bypassed = p > toggleOn && p < toggleOff;
        const int air = channels() == 2 && !bypassed ? E2e::airRestingPeakOffset (switchingRate) : 0;
        EXPECT_TRUE (E2e::arrivesOnTime (peak.index - p, latency, air, !bypassed) && peak.magnitude > 0.05f)
            << "impulse at " << p << " left at " << peak.index - p << " (peak " << peak.magnitude << ")";
        ++checked;
    }
    EXPECT_GE (checked, 15) << "impulses before, between and after the switches";

    const auto tail = E2e::peakIn (output, inputEnd + latency + 12000, length);
    EXPECT_LT (tail.magnitude, E2e::silenceLevel) << "at " << tail.index;
}

TEST_P (StaleAudio, SwitchedBackOnAfterSilenceGivesSilence)
{
    // Noise with the stage on, the stage switched off (a bypass switched on) as the input
    // goes silent, one second of silence, then switched back: whatever the stage held from
    // the noise must not come out. For the bypasses, every stage with memory is on.
    const juce::String thrown = bypass();
    const bool isBypass = thrown.endsWith ("bypass");
    if (isBypass)
        ASSERT_TRUE (E2e::switchOnEveryLatencyStage (*plugin));
    else
        ASSERT_TRUE (E2e::setParameters (*plugin, { { thrown, 1.0f } }));
    plugin->prepare (switchingRate, switchingBlock);
    const int latency = plugin->getLatencySamples();

    const int noiseEnd = 24000, switchBack = noiseEnd + 48000;
    const int length = switchBack + latency + 12000;
    auto buffer = E2e::noise (channels(), length, 0.5f);
    for (int ch = 0; ch < channels(); ++ch)
        buffer.clear (ch, noiseEnd, length - noiseEnd);

    const float away = isBypass ? 1.0f : 0.0f;
    plugin->process (
        buffer, switchingBlock,
        { E2e::changeAt (*plugin, noiseEnd, thrown, away), E2e::changeAt (*plugin, switchBack, thrown, 1.0f - away) });

    const auto stale = E2e::peakIn (buffer, switchBack, length);
    EXPECT_LT (stale.magnitude, E2e::silenceLevel)
        << "at " << stale.index - switchBack << " samples after switching back";
}

INSTANTIATE_TEST_SUITE_P (Layouts, BypassSwitching,
                          ::testing::Combine (::testing::Values ("stereo", "mono"),
                                              ::testing::Values ("bypass", "host bypass")),
                          caseName);

INSTANTIATE_TEST_SUITE_P (Layouts, StaleAudio,
                          ::testing::Combine (::testing::Values ("stereo", "mono"),
                                              ::testing::Values ("tgEnabled", "maxEnabled", "airEnabled", "bypass",
                                                                 "host bypass")),
                          caseName);
