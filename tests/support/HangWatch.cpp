/*
 * The constructor starts a thread that waits up to the limit for the destructor to set done and
 * wake it; if time runs out, it reports the current step and gdb's stacks, then aborts.
 */
#include "support/HangWatch.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace testing_support
{
HangWatch::HangWatch (int limitSeconds)
    : watcher ([this, limitSeconds] { watch (limitSeconds); })
{
}

HangWatch::~HangWatch()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        done = true;
    }
    finished.notify_all();
    watcher.join();
}

void HangWatch::watch (int limitSeconds)
{
    std::unique_lock<std::mutex> lock (mutex);
    // The predicate covers spurious wakeups and a done set before the wait starts; true means the
    // destructor ended the watch.
    if (finished.wait_for (lock, std::chrono::seconds (limitSeconds), [this] { return done; }))
        return;

    std::fprintf (stderr, "\nNo end after %d s, at step \"%s\"; the threads' stacks follow.\n", limitSeconds,
                  currentStep.load());
    std::fflush (stderr);
    const std::string command = "command -v gdb >/dev/null && gdb -p " + std::to_string ((long) getpid())
                                + " -batch -nx -ex 'thread apply all bt 40' 1>&2 </dev/null";
    if (std::system (command.c_str()) != 0)
        std::fprintf (stderr, "(no stacks: gdb is missing or could not attach)\n");
    std::abort();
}
} // namespace testing_support
