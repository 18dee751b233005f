#include "modules/match/MatchProfileBuilds.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace
{
class BuildThread;

// One per process. Its lock orders a build's last step (show the result, or not) against the
// release of the last instance, which asks the builds to stop under the same lock: a build either
// posted its result before it was asked, or posts nothing.
struct Registry
{
    std::mutex lock;
    int instances = 0;
    int started = 0;
    std::vector<std::unique_ptr<BuildThread>> builds; // running, or ended and not yet reaped
};

Registry& registry()
{
    static Registry shared;
    return shared;
}

class BuildThread final : public juce::Thread
{
public:
    BuildThread (MatchProfileBuilds::Work w, MatchProfileBuilds::Show s)
        : juce::Thread ("MATCH profile build")
        , work (std::move (w))
        , show (std::move (s))
    {
    }

    void run() override
    {
        const auto result = work ([this] { return threadShouldExit(); },
                                  [this] (int done, int total)
                                  {
                                      filesTotal = total;
                                      filesDone = done;
                                  });
        {
            const std::lock_guard<std::mutex> hold (registry().lock);
            if (result.has_value() && !threadShouldExit())
                juce::MessageManager::callAsync (
                    [showResult = show, text = *result]
                    {
                        // The plug-in may have gone since the message was posted.
                        if (MatchProfileBuilds::instanceCount() > 0 && showResult)
                            showResult (text);
                    });
        }
        ended = true;
    }

    std::atomic<bool> ended{ false };
    std::atomic<int> filesDone{ 0 }, filesTotal{ 0 };

private:
    const MatchProfileBuilds::Work work;
    const MatchProfileBuilds::Show show;
};

using Builds = std::vector<std::unique_ptr<BuildThread>>;

// Waits for each thread to leave run() and deletes it; never called with the registry's lock held,
// since a thread takes that lock on its way out.
void reap (Builds& builds)
{
    for (auto& build : builds)
        build->waitForThreadToExit (-1);
    builds.clear();
}

Builds takeEnded (Builds& builds)
{
    Builds ended;
    for (auto it = builds.begin(); it != builds.end();)
    {
        if ((*it)->ended)
        {
            ended.push_back (std::move (*it));
            it = builds.erase (it);
        }
        else
        {
            ++it;
        }
    }
    return ended;
}
} // namespace

void MatchProfileBuilds::instanceMade()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.lock);
    ++r.instances;
}

void MatchProfileBuilds::instanceGone()
{
    auto& r = registry();
    Builds stopping;
    {
        const std::lock_guard<std::mutex> hold (r.lock);
        if (--r.instances > 0)
            return;
        stopping = std::move (r.builds);
        r.builds.clear();
        for (auto& build : stopping)
            build->signalThreadShouldExit();
    }
    // The work asks its stop query before every chunk it reads, so this wait is short.
    reap (stopping);
}

bool MatchProfileBuilds::start (Work work, Show show)
{
    auto& r = registry();
    Builds ended;
    bool started = false;
    {
        const std::lock_guard<std::mutex> hold (r.lock);
        if (r.instances <= 0)
            return false;
        ended = takeEnded (r.builds);

        auto build = std::make_unique<BuildThread> (std::move (work), std::move (show));
        if (build->startThread())
        {
            r.builds.push_back (std::move (build));
            ++r.started;
            started = true;
        }
    }
    reap (ended);
    return started;
}

int MatchProfileBuilds::instanceCount()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.lock);
    return r.instances;
}

int MatchProfileBuilds::runningCount()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.lock);
    int running = 0;
    for (const auto& build : r.builds)
        running += build->ended ? 0 : 1;
    return running;
}

int MatchProfileBuilds::startedCount()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.lock);
    return r.started;
}

std::vector<MatchProfileBuilds::FilesDone> MatchProfileBuilds::progressOfRunning()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> hold (r.lock);
    std::vector<FilesDone> progress;
    for (const auto& build : r.builds)
        if (!build->ended)
            progress.push_back ({ build->filesDone.load(), build->filesTotal.load() });
    return progress;
}
