#include "E2eSupport.h"
#include "support/ReportedLatency.h"

namespace
{
struct LatencyCase
{
    double rate;
    int block;
    int expected;
};

class Latency : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = E2e::loadPlugin();
        ASSERT_NE (plugin, nullptr);
    }

    std::unique_ptr<OrvelHost::HostedPlugin> plugin;
};

class ImpulseDelay
    : public Latency
    , public ::testing::WithParamInterface<int>
{
};
} // namespace

TEST_F (Latency, ReportedPerSampleRate)
{
    // One instance prepared again and again, as a host does when its settings change.
    const LatencyCase cases[] = {
        { 48000.0, 512, reportedLatency48k }, { 44100.0, 512, reportedLatency44k },
        { 96000.0, 512, reportedLatency96k }, { 48000.0, 1, reportedLatency48k },
        { 48000.0, 333, reportedLatency48k }, { 48000.0, 4096, reportedLatency48k },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate).toStdString() + " Hz, block " + std::to_string (c.block));
        plugin->prepare (c.rate, c.block);
        EXPECT_EQ (plugin->getLatencySamples(), c.expected);
        EXPECT_EQ (plugin->getVst3LatencySamples(), plugin->getLatencySamples()) << "the host saw the last report";
    }
}

TEST_P (ImpulseDelay, ImpulseComesOutDelayedByTheReportedLatency)
{
    const int block = GetParam();
    plugin->prepare (48000.0, block);

    constexpr int offset = 64;
    const auto stats = E2e::renderImpulse (*plugin, block, offset);
    ASSERT_TRUE (stats.allFinite);
    ASSERT_GT (stats.peak, 0.05f) << "the impulse must come through";
    EXPECT_EQ (stats.peakIndex - offset, plugin->getLatencySamples());
}

TEST_P (ImpulseDelay, HostBypassKeepsTheSameDelay)
{
    // A host that bypasses through the VST3 bypass switch expects the output to stay
    // aligned with the other tracks, so bypassed audio keeps the reported delay.
    const int block = GetParam();
    auto* bypass = plugin->getHostBypass();
    ASSERT_NE (bypass, nullptr);
    OrvelHost::HostedPlugin::setNormalisedValue (*bypass, 1.0f);
    plugin->prepare (48000.0, block);

    constexpr int offset = 64;
    const auto stats = E2e::renderImpulse (*plugin, block, offset);
    ASSERT_TRUE (stats.allFinite);
    ASSERT_GT (stats.peak, 0.05f);
    EXPECT_EQ (stats.peakIndex - offset, plugin->getLatencySamples());
}

INSTANTIATE_TEST_SUITE_P (BlockSizes, ImpulseDelay, ::testing::Values (512, 1, 333));

namespace
{
struct RateAndLayout
{
    double rate;
    const char* layout;
    int latency;
};

void PrintTo (const RateAndLayout& c, std::ostream* os) { *os << c.rate << " Hz " << c.layout; }

class ImpulseAtTheReportedLatency : public ::testing::TestWithParam<RateAndLayout>
{
};
} // namespace

TEST_P (ImpulseAtTheReportedLatency, InTheDefaultStateAndWithEitherBypass)
{
    // The plug-in's own "bypass" keeps the spectral stage's delay and compensates the rest;
    // the host's bypass keeps the whole delay, so a bypassed track stays aligned with the others.
    const auto c = GetParam();
    const auto layout = E2e::layoutNamed (c.layout);

    for (const juce::String bypass : { "", "bypass", "host bypass" })
    {
        SCOPED_TRACE (bypass.isEmpty() ? "default state" : bypass.toStdString());
        auto plugin = E2e::loadPlugin (layout);
        ASSERT_NE (plugin, nullptr);
        if (bypass.isNotEmpty())
        {
            ASSERT_TRUE (E2e::setParameters (*plugin, { { bypass, 1.0f } }));
        }
        plugin->prepare (c.rate, 512, 0);
        ASSERT_EQ (plugin->getLatencySamples(), c.latency);

        constexpr int offset = 300;
        const auto stats = E2e::renderImpulse (*plugin, 512, offset);
        ASSERT_TRUE (stats.allFinite);
        ASSERT_GT (stats.peak, 0.05f) << "the impulse must come through";
        EXPECT_EQ (stats.peakIndex - offset, c.latency);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, ImpulseAtTheReportedLatency,
                          ::testing::Values (RateAndLayout{ 44100.0, "stereo", reportedLatency44k },
                                             RateAndLayout{ 44100.0, "mono", reportedLatency44k },
                                             RateAndLayout{ 48000.0, "stereo", reportedLatency48k },
                                             RateAndLayout{ 48000.0, "mono", reportedLatency48k },
                                             RateAndLayout{ 96000.0, "stereo", reportedLatency96k },
                                             RateAndLayout{ 96000.0, "mono", reportedLatency96k }),
                          [] (const auto& testInfo)
                          { return std::to_string ((int) testInfo.param.rate) + "Hz_" + testInfo.param.layout; });

TEST (LongBlocks, ThreeTimesTheAnnouncedSizeKeepTheImpulseAtTheLatency)
{
    // Some hosts send blocks longer than they announced in prepare. With every stage that
    // adds latency on, such blocks must still be processed whole and in time. It runs in a
    // child process, so that a wrapper writing past its buffers harms only that process.
    juce::TemporaryFile out (".wav");
    for (const char* layout : { "stereo", "mono" })
    {
        SCOPED_TRACE (layout);
        juce::StringArray args{ E2e::hostProgram().getFullPathName(),
                                "render",
                                E2e::bundle().getFullPathName(),
                                "--signal",
                                "impulse:300:0.5",
                                "--seconds",
                                "0.5",
                                "--max-block",
                                "512",
                                "--block",
                                "1536",
                                "--layout",
                                layout,
                                "--compensate",
                                "--out",
                                out.getFile().getFullPathName() };
        for (const auto& s : E2e::latencySwitches)
            args.addArray ({ "--param", juce::String (s.id) + "=" + juce::String (s.on) });

        juce::ChildProcess host;
        ASSERT_TRUE (host.start (args, juce::ChildProcess::wantStdOut));
        const auto report = juce::JSON::parse (host.readAllProcessOutput());
        ASSERT_TRUE (host.waitForProcessToFinish (60000));
        // The framework reports a process killed by a signal with exit code 0: the report
        // itself shows that the host finished.
        ASSERT_TRUE (report.hasProperty ("output")) << "the host crashed or refused the command";
        EXPECT_EQ (host.getExitCode(), 0u);

        EXPECT_EQ ((int) report["maxBlock"], 512);
        EXPECT_TRUE ((bool) report["output"]["finite"]);
        EXPECT_GT ((double) report["output"]["peak"], 0.05);
        // AIR, on in stereo, spreads the impulse by its resting allpass; the maximizer's
        // multiband split spreads it further.
        const int air = juce::String (layout) == "stereo" ? E2e::airRestingPeakOffset (48000.0) : 0;
        EXPECT_TRUE (E2e::arrivesOnTime ((int) report["output"]["peakIndex"], 300, air, true))
            << "--compensate takes off the reported latency; peak at " << (int) report["output"]["peakIndex"];
    }
}
