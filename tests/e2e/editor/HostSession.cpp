/*
 * Runs the host program as a child process whose standard input and output are pipes to this test
 * and whose standard error goes to a temporary file, and drives the X display through xdotool. The
 * constructor spawns the host with a merged environment. send writes lines to it. readLine gathers
 * output bytes in pending and moves each finished line into lines. waitFor scans lines from
 * nextUnread and calls readLine until a line matches or one shared deadline passes. finish closes
 * the input, drains the output and then reaps or kills the child; the destructor calls it with a
 * short limit if the host still runs.
 */
#include "HostSession.h"

#include "E2ePaths.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace E2e
{

namespace
{
double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

// Runs a program to its end with this process's environment; its exit code, or -1.
int runProgram (const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    pid_t child = -1;
    // posix_spawnp searches PATH for argv[0]; when the spawn itself fails there is no child to
    // wait for.
    if (posix_spawnp (&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    // waitpid is retried only while a signal interrupts it.
    while (waitpid (child, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A program ended by a signal reports -1, the same as one that never started.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

bool runXdotool (const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{ "xdotool" };
    command.insert (command.end(), arguments.begin(), arguments.end());
    const int result = runProgram (command);
    // Any nonzero result, including -1 when xdotool cannot be found, records a non-fatal gtest
    // failure and the test goes on.
    if (result != 0)
        ADD_FAILURE() << "xdotool failed (" << result
                      << "); it is one of the test packages: tools/scripts/deps.sh build test";
    return result == 0;
}
} // namespace

HostSession::HostSession (const juce::StringArray& arguments, const std::map<std::string, std::string>& environment)
{
    // A host killed by a failing test must not take this program with it through a broken pipe.
    std::signal (SIGPIPE, SIG_IGN);

    std::vector<std::string> argumentStrings{ ORVEL_E2E_HOST_PROGRAM };
    for (const auto& a : arguments)
        argumentStrings.push_back (a.toStdString());
    std::vector<char*> argv;
    for (auto& a : argumentStrings)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    // The parent's variables go in first and the given ones overwrite any with the same key.
    // Entries without '=' are dropped, and the child's environment comes out sorted by key.
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        const auto equals = entry.find ('=');
        if (equals != std::string::npos)
            variables[entry.substr (0, equals)] = entry.substr (equals + 1);
    }
    for (const auto& [key, value] : environment)
        variables[key] = value;
    std::vector<std::string> entries;
    for (const auto& [key, value] : variables)
        entries.push_back (key + "=" + value);
    std::vector<char*> envp;
    for (auto& e : entries)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    int toHost[2] = { -1, -1 }, fromHost[2] = { -1, -1 };
    // If a pipe cannot be made, pid and both descriptors stay -1, so isRunning is false and send
    // does nothing.
    if (pipe2 (toHost, O_CLOEXEC) != 0 || pipe2 (fromHost, O_CLOEXEC) != 0)
        return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toHost[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fromHost[1], STDOUT_FILENO);
    const auto errorPath = errorFile.getFile().getFullPathName().toStdString();
    // Standard error is truncated into the temporary file, so getErrors reads the host's errors
    // from disk.
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = -1;
    const bool spawned = posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy (&actions);

    ::close (toHost[0]);
    ::close (fromHost[1]);
    inputFd = toHost[1];
    outputFd = fromHost[0];
    if (spawned)
        pid = child;
    else
        closeInput();
}

HostSession::~HostSession()
{
    // The destructor allows only 10 seconds rather than the default limit.
    if (isRunning())
        finish (10.0);
    closeInput();
    if (outputFd >= 0)
        ::close (outputFd);
}

void HostSession::send (const juce::String& line)
{
    if (inputFd < 0)
        return;
    const auto text = (line + "\n").toStdString();
    // Because SIGPIPE is ignored, a write to a host that has gone fails with an error instead of
    // killing the test; that error is discarded.
    [[maybe_unused]] const auto written = ::write (inputFd, text.data(), text.size());
}

void HostSession::closeInput()
{
    if (inputFd >= 0)
        ::close (inputFd);
    inputFd = -1;
}

bool HostSession::readLine (double limitSeconds)
{
    const double deadline = nowSeconds() + limitSeconds;
    for (;;)
    {
        // Lines already buffered are handed out before polling for more.
        if (const auto end = pending.find ('\n'); end != std::string::npos)
        {
            lines.add (juce::String::fromUTF8 (pending.data(), (int) end));
            pending.erase (0, end + 1);
            return true;
        }
        const double left = deadline - nowSeconds();
        if (outputFd < 0 || left <= 0.0)
            return false;

        pollfd output{ outputFd, POLLIN, 0 };
        // Rounding up keeps a remainder below one millisecond from becoming a zero timeout: 0.0004
        // s left gives 1 ms.
        const int ready = ::poll (&output, 1, (int) std::ceil (left * 1000.0));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char bytes[4096];
        const auto count = ::read (outputFd, bytes, sizeof (bytes));
        // End of file (0) and errors (negative) both close the output. A last fragment without a
        // newline still becomes a line.
        if (count <= 0)
        {
            ::close (outputFd);
            outputFd = -1;
            if (!pending.empty())
            {
                lines.add (juce::String::fromUTF8 (pending.data(), (int) pending.size()));
                pending.clear();
                return true;
            }
            return false;
        }
        pending.append (bytes, (size_t) count);
    }
}

std::optional<juce::String> HostSession::waitFor (const std::function<bool (const juce::String&)>& matches,
                                                  double limitSeconds)
{
    const double deadline = nowSeconds() + limitSeconds;
    for (;;)
    {
        // nextUnread persists across calls, so each line is tested only once over all waits. Lines
        // that did not match stay in lines but are not offered to later waits.
        while (nextUnread < lines.size())
        {
            const auto& line = lines[nextUnread++];
            if (matches (line))
                return line;
        }
        // Each round passes on what is left of one deadline.
        if (!readLine (deadline - nowSeconds()))
            return std::nullopt;
    }
}

std::optional<juce::String> HostSession::waitForPrefix (const juce::String& prefix, double limitSeconds)
{
    return waitFor ([&prefix] (const juce::String& line) { return line.startsWith (prefix); }, limitSeconds);
}

int HostSession::finish (double limitSeconds)
{
    closeInput();
    const double deadline = nowSeconds() + limitSeconds;
    // Output is drained until end of file or the deadline, so a host blocked on a full pipe can
    // still exit.
    while (readLine (deadline - nowSeconds()))
    {
    }

    if (pid > 0 && !exited)
    {
        int status = 0;
        // The child is polled every 10 ms. Past the deadline it is killed and reaped with a
        // blocking wait. exited keeps later calls from waiting again; they return the stored
        // exitCode.
        while (waitpid (pid, &status, WNOHANG) == 0)
        {
            if (nowSeconds() > deadline)
            {
                ::kill (pid, SIGKILL);
                waitpid (pid, &status, 0);
                exited = true;
                return exitCode = -1;
            }
            juce::Thread::sleep (10);
        }
        exited = true;
        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }
    return exitCode;
}

juce::String HostSession::getErrors() const { return errorFile.getFile().loadFileAsString(); }

juce::String HostSession::transcript() const
{
    // The standard error file is reread on each call.
    return "stdout:\n" + lines.joinIntoString ("\n") + "\nstderr:\n" + getErrors();
}

juce::File builtBundle() { return juce::File (ORVEL_E2E_MODULE_DIR).getParentDirectory().getParentDirectory(); }

bool clickAt (int x, int y)
{
    return runXdotool ({ "mousemove", std::to_string (x), std::to_string (y), "click", "1" });
}

bool dragFromTo (int x0, int y0, int x1, int y1)
{
    // xdotool pauses 0.1 s after the press and again after the move, before releasing.
    return runXdotool ({ "mousemove", std::to_string (x0), std::to_string (y0), "mousedown", "1", "sleep", "0.1",
                         "mousemove", std::to_string (x1), std::to_string (y1), "sleep", "0.1", "mouseup", "1" });
}

std::optional<juce::String> xdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command{ "xdotool" };
    command.addArray (arguments);
    if (!process.start (command))
        return std::nullopt;
    const auto output = process.readAllProcessOutput();
    // A nonzero exit, such as a search that finds nothing, also yields nothing.
    if (!process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
        return std::nullopt;
    return output;
}

juce::String windowTitled (const juce::String& title)
{
    // xdotool takes a regular expression: the title's own characters are matched as they are.
    juce::String pattern;
    // Example: the title "A.b (1)" becomes the pattern "A\.b \(1\)", which is then anchored as
    // ^...$.
    for (const auto c : title)
    {
        if (juce::String ("\\^$.|?*+()[]{}").containsChar (c))
            pattern << "\\";
        pattern << juce::String::charToString (c);
    }
    const auto found = xdotool ({ "search", "--onlyvisible", "--name", "^" + pattern + "$" });
    // When several windows match, only the first id listed is returned.
    return found.has_value() ? found->trim().upToFirstOccurrenceOf ("\n", false, false) : juce::String();
}

} // namespace E2e
