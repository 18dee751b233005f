#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testing_support
{
// Ends a test that stops making progress, instead of letting it sit until the test runner's own
// limit: past its limit it prints the step the test was at and every thread's stack (through gdb,
// when the machine has it), then aborts. The limit is meant to be far beyond a slow machine's time.
class HangWatch
{
public:
    explicit HangWatch (int limitSeconds);
    ~HangWatch();

    // The step the test is at, for the report; the text must outlive the watch.
    void step (const char* name) noexcept { currentStep.store (name); }

private:
    void watch (int limitSeconds);

    std::atomic<const char*> currentStep{ "start" };
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::thread watcher;
};
} // namespace testing_support
