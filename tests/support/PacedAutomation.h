#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testing_support
{
// A host's automation thread paced by the test's message loop: each round of the loop lets it
// write one bounded burst. Unpaced, a writer that outruns the message thread keeps JUCE's queue
// from ever emptying (each write posts a binding's update, and the loop drains the whole queue
// before it looks at the clock), so on a slow machine runDispatchLoopUntil never returns.
class PacedAutomation
{
public:
    using Write = std::function<void (juce::Random&)>;

    PacedAutomation (int writesPerRound, juce::int64 seed, Write writeOne)
        : burst (writesPerRound)
        , write (std::move (writeOne))
        , worker ([this, seed] { run (seed); })
    {
    }

    ~PacedAutomation() { stop(); }

    // Lets the next burst run (one per call at most: calls it missed are merged).
    void nextRound()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++round;
        }
        wake.notify_one();
    }

    // Runs the message loop for about `ms` in short slices, a burst released before each.
    void dispatchFor (int ms)
    {
        auto* mm = juce::MessageManager::getInstance();
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) std::max (ms, 1);
        do
        {
            nextRound();
            mm->runDispatchLoopUntil (std::min (ms, 5));
        } while (juce::Time::getMillisecondCounter() < end);
    }

    // Runs the burst released last, if it has not yet run, then ends the thread.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopping = true;
        }
        wake.notify_one();
        if (worker.joinable())
            worker.join();
    }

    int writes() const noexcept { return written.load(); }

private:
    void run (juce::int64 seed)
    {
        juce::Random random (seed);
        std::unique_lock<std::mutex> lock (mutex);
        int seen = 0;
        for (;;)
        {
            wake.wait (lock, [&] { return stopping || round != seen; });
            // A burst released before the stop still runs, so a test can count on it.
            if (round == seen)
                return;
            seen = round;
            lock.unlock();
            for (int i = 0; i < burst; ++i)
            {
                write (random);
                ++written;
            }
            lock.lock();
        }
    }

    const int burst;
    const Write write;
    std::mutex mutex;
    std::condition_variable wake;
    int round = 0;
    bool stopping = false;
    std::atomic<int> written{ 0 };
    std::thread worker; // last: it starts once everything it reads is built
};
} // namespace testing_support
