/*
 * clock() returns either the framework-backed clock or the one a ScopedClock last placed in the
 * installed() slot. ScopedClocks nest by each remembering the clock it replaced, so they must be
 * destroyed in reverse order of creation. ManualClock keeps its pending calls in an unsorted
 * vector, and advance() repeatedly finds and runs the earliest one that falls due.
 */
#include "ui_kit/UiClock.h"

#include <juce_events/juce_events.h>

#include <algorithm>

namespace ui
{
namespace
{
class FrameworkClock : public Clock
{
public:
    void callAfterDelay (int milliseconds, std::function<void()> call) override
    {
        juce::Timer::callAfterDelay (milliseconds, std::move (call));
    }

    juce::uint32 millisecondCounter() override { return juce::Time::getMillisecondCounter(); }
};

Clock*& installed()
{
    static Clock* current = nullptr;
    return current;
}
} // namespace

Clock& clock()
{
    static FrameworkClock framework;
    auto* current = installed();
    return current != nullptr ? *current : framework;
}

ScopedClock::ScopedClock (Clock& c)
    : previous (installed())
{
    installed() = &c;
}

ScopedClock::~ScopedClock() { installed() = previous; }

void ManualClock::callAfterDelay (int milliseconds, std::function<void()> call)
{
    // Negative delays count as zero. made numbers the calls so that ties run in the order they
    // were made.
    pending.push_back ({ now + (juce::uint32) juce::jmax (milliseconds, 0), made++, std::move (call) });
}

void ManualClock::advance (int milliseconds)
{
    const juce::uint32 end = now + (juce::uint32) juce::jmax (milliseconds, 0);
    for (;;)
    {
        // Due times are compared as distances from now, so the counter may wrap.
        auto next = std::min_element (pending.begin(), pending.end(),
                                      [this] (const Pending& a, const Pending& b)
                                      {
                                          const auto da = a.due - now, db = b.due - now;
                                          return da != db ? da < db : a.order < b.order;
                                      });
        // For example, with now at 0xFFFFFFF0 and end at 0x10, a call due at 0x5 lies 0x15 away.
        // That is within the span of 0x20, so it runs.
        if (next == pending.end() || next->due - now > end - now)
            break;

        // Time moves to the call's due time before the call runs, so any call it schedules is
        // measured from then. The call is moved out and erased first, because running it may
        // push_back into pending and invalidate next.
        now = next->due;
        auto call = std::move (next->call);
        pending.erase (next);
        if (call)
            call();
    }
    now = end;
}
} // namespace ui
