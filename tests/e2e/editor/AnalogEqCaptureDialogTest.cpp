// The Analog EQ panel's NEW tool in our host's window: the naming dialog opens as a window of its
// own, a typed name and Return write the user preset, and the notice that says so shows. The host
// runs as a child process on the X display this program was started on (CTest runs it on an Xvfb
// of its own); keys and clicks go through xdotool.

#include "HostSession.h"

#include "E2ePaths.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
using E2e::builtBundle;
using E2e::eventually;
using E2e::HostSession;
using E2e::windowTitled;
using E2e::xdotool;

// The NEW tool's centre in the editor's unscaled pixels: the Analog EQ panel starts at x 420 and
// the capture row of a 340-px panel starts 20 px into it.
constexpr int newButtonX = 420 + 20 + 18, newButtonY = 27 + 9;
} // namespace

class AnalogEqCaptureDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
            GTEST_SKIP() << "no X display: CTest runs these on an Xvfb of its own";
        if (!xdotool ({ "version" }).has_value())
            FAIL() << "xdotool is missing; it is one of the test packages: tools/scripts/deps.sh build test";
        (folder / "home/.config").createDirectory();
    }

    testing_support::TemporaryFolder folder{ "orvel-aeq-e2e" };
};

TEST_F (AnalogEqCaptureDialog, NewOpensTheNamingWindowAndReturnWritesThePreset)
{
    const auto home = (folder / "home").getFullPathName().toStdString();
    HostSession host ({ "editor", builtBundle().getFullPathName(), "--stdin" },
                      { { "HOME", home },
                        { "XDG_CONFIG_HOME", home + "/.config" },
                        { "ORVEL_UI_SNAPSHOT", (folder / "shot.png").getFullPathName().toStdString() },
                        { "ORVEL_UI_SNAPSHOT_AEQCAPTURE", "1" } });
    ASSERT_TRUE (host.waitFor ([] (const juce::String& line) { return line == "ready"; })) << host.transcript();

    ASSERT_TRUE (E2e::clickAt (newButtonX, newButtonY));
    juce::String dialog;
    ASSERT_TRUE (eventually ([&] { return (dialog = windowTitled ("New Analog EQ Preset")).isNotEmpty(); }))
        << "no naming window after the click on NEW\n"
        << host.transcript();

    // The dialog takes the keyboard focus itself; focusing it again only guards against a stray
    // pointer position.
    xdotool ({ "windowfocus", "--sync", dialog });
    ASSERT_TRUE (xdotool ({ "type", "--delay", "30", "My Sweep" }).has_value());
    ASSERT_TRUE (xdotool ({ "key", "Return" }).has_value());

    const auto preset = folder / "home/.config/OrvelBrask/AeqPresets/My Sweep.json";
    ASSERT_TRUE (eventually ([&] { return preset.existsAsFile(); })) << host.transcript();
    const auto document = juce::JSON::parse (preset.loadFileAsString());
    EXPECT_TRUE (document["bands"].isObject()) << preset.loadFileAsString();
    juce::String notice;
    ASSERT_TRUE (eventually ([&] { return (notice = windowTitled ("Preset created")).isNotEmpty(); }))
        << "no notice after the preset was written";
    EXPECT_TRUE (windowTitled ("New Analog EQ Preset").isEmpty());

    // Its OK closes it.
    xdotool ({ "windowfocus", "--sync", notice });
    ASSERT_TRUE (xdotool ({ "key", "Return" }).has_value());
    EXPECT_TRUE (eventually ([] { return windowTitled ("Preset created").isEmpty(); }));

    host.send ("quit");
    EXPECT_EQ (host.finish(), 0) << host.transcript();
}
