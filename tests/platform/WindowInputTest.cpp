// Needs an X display: CTest runs it a second time under its own Xvfb ("platform.windowInput").
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "platform/WindowInput.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Waits for the server to have carried out our requests; every event it sent us before that is
// then read off the connection into the client library's queue, as a paint's round trip does.
void roundTrip()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xSync (display, False);
}

// What a host sets up around a plug-in's windows. Its toolkit handles their X errors; this program
// has none, and the client library's own handler ends the process on the first one (an atom only
// window managers define, say).
struct HostLikeXSetup
{
    HostLikeXSetup()
    {
        // The framework closes the client library at shutdown, and the leak checker would then
        // count the library's own caches as leaked: it stays loaded to the end.
        dlopen ("libX11.so.6", RTLD_NOW | RTLD_NODELETE);
        juce::XWindowSystem::getInstance(); // it loads the client library's functions
        previous = juce::X11Symbols::getInstance()->xSetErrorHandler (ignore);
    }
    ~HostLikeXSetup() { juce::X11Symbols::getInstance()->xSetErrorHandler (previous); }
    static int ignore (::Display*, XErrorEvent*) { return 0; }
    XErrorHandler previous = nullptr;
};

int queuedEvents()
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready);
}
} // namespace

TEST (WindowInput, AClickAlreadyReadOffTheConnectionIsHandedToTheWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no X display: CTest runs this under Xvfb as platform.windowInput";

    const HostLikeXSetup setup;
    juce::TextButton button ("press");
    int clicks = 0;
    button.onClick = [&clicks] { ++clicks; };
    button.setBounds (0, 0, 200, 100); // the screen's corner: no window manager moves it
    button.addToDesktop (0);
    button.setVisible (true);
    roundTrip(); // mapped
    platform::handOnQueuedWindowInput();

    juce::ChildProcess xdotool;
    ASSERT_TRUE (xdotool.start (juce::StringArray{ "xdotool", "mousemove", "100", "50", "click", "1" }));
    ASSERT_TRUE (xdotool.waitForProcessToFinish (60000));
    ASSERT_EQ (xdotool.getExitCode(), 0u) << "xdotool is one of the test packages";

    // The click waits in the queue, and the connection has nothing more to report.
    roundTrip();
    ASSERT_GT (queuedEvents(), 0);
    EXPECT_EQ (clicks, 0);

    platform::handOnQueuedWindowInput();
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (queuedEvents(), 0);

    // With nothing queued it hands on nothing.
    platform::handOnQueuedWindowInput();
    EXPECT_EQ (clicks, 1);
}
