// The module pages as our host shows them while audio plays: COMP's history fills, MAX's read-outs
// colour only while the maximizer is on, and REVERSE's playhead moves with the kicks and stands
// while the module is off. The host runs as a child process on the X display this program was
// started on (CTest runs it on an Xvfb of its own); the pages are opened through the editor's snapshot
// switch and read back through the host's "region" command.

#include "HostSession.h"

#include "E2ePaths.h"
#include "support/Signals.h"
#include "support/TemporaryFolder.h"
#include "tools/host/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
using E2e::builtBundle;
using E2e::HostSession;

// Where the module panels sit in the editor's unscaled pixels: the processors page starts at
// x 760 and gives its panels (8, 100).
constexpr int panelX = 768, panelY = 100;
// The newest end of COMP's history, under its read-out and clear of its scale texts.
const juce::Rectangle<int> compNewest (panelX + 2 + 540 - 20, panelY + 34 + 2, 16, 24);
// The left end of MAX's DRIVE cell, below its name.
const juce::Rectangle<int> maxDriveStart (panelX + 4, panelY + 32 + 18, 30, 3);
// A row across REVERSE's plot, above the swell's peak: only the playhead is bright there.
const juce::Rectangle<int> reversePlotRow (panelX + 226 + 8, panelY + 174 + 14 + 4 + 3, 288, 1);

class ModulePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display: CTest runs these on an Xvfb of its own";
        (folder / "home/.config").createDirectory();
    }

    // The editor on a page, with these host options (audio, parameters).
    std::unique_ptr<HostSession> start (int page, const juce::StringArray& options) const
    {
        juce::StringArray arguments{ "editor", builtBundle().getFullPathName(), "--stdin" };
        arguments.addArray (options);
        const auto home = (folder / "home").getFullPathName().toStdString();
        auto host = std::make_unique<HostSession> (
            arguments, std::map<std::string, std::string>{
                           { "HOME", home },
                           { "XDG_CONFIG_HOME", home + "/.config" },
                           { "ORVEL_UI_SNAPSHOT", (folder / "snapshot.png").getFullPathName().toStdString() },
                           { "ORVEL_UI_SNAPSHOT_PAGE", std::to_string (page) } });
        EXPECT_TRUE (host->waitFor ([] (const juce::String& line) { return line == "ready"; }).has_value())
            << host->transcript();
        return host;
    }

    // The screen's pixels of an area of the window, row by row.
    static std::vector<juce::Colour> region (HostSession& host, juce::Rectangle<int> area)
    {
        host.send ("region " + juce::String (area.getX()) + " " + juce::String (area.getY()) + " "
                   + juce::String (area.getWidth()) + " " + juce::String (area.getHeight()));
        std::vector<juce::Colour> pixels;
        const auto line = host.waitForPrefix ("region ");
        if (!line.has_value())
            return pixels;
        auto words = juce::StringArray::fromTokens (*line, " ", "");
        words.removeRange (0, 5);
        for (const auto& word : words)
            pixels.push_back (juce::Colour ((juce::uint32) (0xff000000u | (juce::uint32) word.getHexValue32())));
        return pixels;
    }

    // Asks again, while the host runs and within the limit, until the test holds.
    template <typename Test>
    static bool eventually (HostSession& host, Test&& test)
    {
        const double limit = juce::Time::getMillisecondCounterHiRes() + HostSession::defaultLimitSeconds * 1000.0;
        while (host.isRunning() && juce::Time::getMillisecondCounterHiRes() < limit)
            if (test())
                return true;
        return false;
    }

    // Lets a second of audio play, so the page's timers have run against it.
    static bool playASecond (HostSession& host)
    {
        return eventually (host,
                           [&]
                           {
                               host.send ("mark");
                               const auto line = host.waitForPrefix ("mark ");
                               return line.has_value()
                                      && line->fromFirstOccurrenceOf (" ", false, false).getLargeIntValue() >= 48000;
                           });
    }

    static bool anyWarm (const std::vector<juce::Colour>& pixels)
    {
        for (auto c : pixels)
            if (c.getRed() >= c.getBlue() + 40)
                return true;
        return false;
    }

    // The x of the brightest pixel of a row when it is bright enough to be the playhead.
    static std::optional<int> playheadX (const std::vector<juce::Colour>& row)
    {
        for (size_t i = 0; i < row.size(); ++i)
            if (row[i].getRed() > 110 && row[i].getGreen() > 110 && row[i].getBlue() > 110)
                return (int) i;
        return std::nullopt;
    }

    static void quit (HostSession& host)
    {
        host.send ("quit");
        EXPECT_EQ (host.finish(), 0) << host.transcript();
    }

    testing_support::TemporaryFolder folder{ "orvel-module-pages-e2e" };
};

juce::File kicks (const juce::File& file)
{
    // A 0.1 s burst of 60 Hz at -6 dBFS every 0.5 s.
    constexpr int rate = 48000;
    const auto input = signals::sineBursts (2, 10, rate / 2, rate / 10, rate, 60.0, 0.5);
    juce::String error;
    EXPECT_TRUE (OrvelHost::writeWavFile (file, input, rate, error)) << error;
    return file;
}
} // namespace

TEST_F (ModulePages, CompHistoryFillsWhileTheCompressorWorks)
{
    auto host = start (9, { "--signal", "noise:-3", "--param", "punchCompEnabled=1", "--param", "alphaThresh=0" });
    EXPECT_TRUE (eventually (*host, [&] { return anyWarm (region (*host, compNewest)); }))
        << "the newest gain reduction hangs from the top of the graph";
    quit (*host);
}

TEST_F (ModulePages, MaxReadOutsColourOnlyWhileOn)
{
    // Quiet noise: the drive rises toward the target loudness.
    {
        auto host = start (13, { "--signal", "noise:-24", "--param", "maxEnabled=1" });
        EXPECT_TRUE (eventually (*host, [&] { return anyWarm (region (*host, maxDriveStart)); })) << "the DRIVE bar";
        quit (*host);
    }
    {
        auto host = start (13, { "--signal", "noise:-24", "--param", "maxEnabled=0" });
        const auto cells = juce::Rectangle<int> (panelX, panelY + 32, 544, 22);
        ASSERT_TRUE (playASecond (*host)) << host->transcript();
        for (int probe = 0; probe < 10; ++probe)
            EXPECT_FALSE (anyWarm (region (*host, cells))) << "no coloured bar while off, probe " << probe;
        quit (*host);
    }
}

TEST_F (ModulePages, ReversePlayheadMovesWithTheKicksAndStandsWhileOff)
{
    const auto in = kicks (folder / "kicks.wav");
    {
        auto host = start (10, { "--in", in.getFullPathName(), "--param", "revVerbEnabled=1" });
        std::set<int> seen;
        EXPECT_TRUE (eventually (*host,
                                 [&]
                                 {
                                     if (const auto x = playheadX (region (*host, reversePlotRow)))
                                         seen.insert (*x);
                                     return seen.size() >= 3;
                                 }))
            << "the playhead at " << seen.size() << " places";
        quit (*host);
    }
    {
        auto host = start (10, { "--in", in.getFullPathName(), "--param", "revVerbEnabled=0" });
        ASSERT_TRUE (playASecond (*host)) << host->transcript();
        for (int probe = 0; probe < 10; ++probe)
            EXPECT_FALSE (playheadX (region (*host, reversePlotRow)).has_value()) << "probe " << probe;
        quit (*host);
    }
}
