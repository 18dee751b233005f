#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace E2e
{

/** Our host as a child process with its standard input and output joined to this test, as a
    script drives it: lines are read as they come and waited for with a limit, never guessed
    from the clock. The process is ended when the object goes, if it still runs. */
class HostSession
{
public:
    /** Runs the host program with these arguments and these variables added to (or replacing
        those of) this process's environment. */
    HostSession (const juce::StringArray& arguments, const std::map<std::string, std::string>& environment);
    ~HostSession();

    bool isRunning() const noexcept { return pid > 0 && !exited; }

    /** Writes a line to the host's standard input. */
    void send (const juce::String& line);

    /** Waits for the next line that matches; nothing when the host ends or the limit passes. */
    std::optional<juce::String> waitFor (const std::function<bool (const juce::String&)>& matches,
                                         double limitSeconds = defaultLimitSeconds);

    /** Waits for the next line that starts with the prefix. */
    std::optional<juce::String> waitForPrefix (const juce::String& prefix, double limitSeconds = defaultLimitSeconds);

    /** Closes the host's input, reads the rest of its output and waits for it to end; its exit
        code, or -1 when it did not end within the limit (it is then killed). */
    int finish (double limitSeconds = defaultLimitSeconds);

    /** Every line read so far. */
    const juce::StringArray& getLines() const noexcept { return lines; }

    /** What the host wrote to its standard error (complete after finish). */
    juce::String getErrors() const;

    /** Everything it said, for failure messages. */
    juce::String transcript() const;

    // Limits that only a broken or hung run reaches: a loaded machine is slow, never this slow.
    static constexpr double defaultLimitSeconds = 120.0;

private:
    bool readLine (double limitSeconds);
    void closeInput();

    int pid = -1;
    int inputFd = -1, outputFd = -1;
    bool exited = false;
    int exitCode = -1;
    std::string pending;
    juce::StringArray lines;
    int nextUnread = 0;
    juce::TemporaryFile errorFile;
};

/** The bundle this build made, two folders above the module binary's folder. */
juce::File builtBundle();

/** Clicks the left mouse button at a point of the screen through xdotool; false (after recording
    a test failure) when xdotool is missing or fails. */
bool clickAt (int x, int y);

/** Presses the left button at one point, moves to another and releases it there. */
bool dragFromTo (int x0, int y0, int x1, int y1);

/** xdotool's output, or nothing when it failed. */
std::optional<juce::String> xdotool (const juce::StringArray& arguments);

/** The X id of a shown window with exactly this title; empty while there is none. */
juce::String windowTitled (const juce::String& title);

/** Waits until a condition holds; false when the limit passes first. For states that only show
    outside this process (files, other windows), which send no event to wait on. */
template <typename Condition>
bool eventually (Condition&& condition, double limitSeconds = HostSession::defaultLimitSeconds)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + limitSeconds * 1000.0;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::Thread::sleep (50);
    }
    return true;
}

} // namespace E2e
