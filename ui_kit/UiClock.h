#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

// The editor's clock: its delayed one-shot calls and its millisecond time stamps. The framework's
// timers and clock by default; a test installs a ManualClock and moves it by hand, so nothing it
// checks waits on the wall clock. Message thread only.
namespace ui
{
class Clock
{
public:
    virtual ~Clock() = default;

    // Runs call once, on the message thread, after at least this many milliseconds.
    virtual void callAfterDelay (int milliseconds, std::function<void()> call) = 0;

    // A millisecond counter that only moves forward (wraps like a 32-bit counter).
    virtual juce::uint32 millisecondCounter() = 0;
};

// The clock in use: the one a ScopedClock installed last, else the framework's.
Clock& clock();

// Installs a clock for its own lifetime, then restores the one before it.
class ScopedClock
{
public:
    explicit ScopedClock (Clock&);
    ~ScopedClock();

private:
    Clock* previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedClock)
};

// A clock that stands still until advanced. Calls fall due in the order of their due times (calls
// due at the same time in the order they were made); a call made while advancing runs in the same
// advance when it falls due within it. Pending calls die with the clock.
class ManualClock : public Clock
{
public:
    void callAfterDelay (int milliseconds, std::function<void()> call) override;
    juce::uint32 millisecondCounter() override { return now; }

    void advance (int milliseconds);
    int pendingCalls() const noexcept { return (int) pending.size(); }

private:
    struct Pending
    {
        juce::uint32 due;
        juce::uint64 order;
        std::function<void()> call;
    };

    juce::uint32 now = 0;
    juce::uint64 made = 0;
    std::vector<Pending> pending;
};
} // namespace ui
