#include "ui_kit/UiClock.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <string>

TEST (UiClock, ManualClockRunsCallsInDueOrderOnlyWhenAdvanced)
{
    ui::ManualClock clock;
    std::string order;
    clock.callAfterDelay (300, [&] { order += "c"; });
    clock.callAfterDelay (100, [&] { order += "a"; });
    clock.callAfterDelay (100,
                          [&]
                          {
                              order += "b";
                              // Made while advancing: due within this advance, so it runs in it.
                              clock.callAfterDelay (50, [&] { order += "n"; });
                          });

    clock.advance (99);
    EXPECT_EQ (order, "");
    EXPECT_EQ (clock.millisecondCounter(), 99u);

    clock.advance (101);
    EXPECT_EQ (order, "abn");
    EXPECT_EQ (clock.pendingCalls(), 1);
    EXPECT_EQ (clock.millisecondCounter(), 200u);

    clock.advance (100);
    EXPECT_EQ (order, "abnc");
    EXPECT_EQ (clock.pendingCalls(), 0);
}

TEST (UiClock, ScopedClockInstallsAndRestores)
{
    auto& framework = ui::clock();
    ui::ManualClock outer, inner;
    {
        ui::ScopedClock a (outer);
        EXPECT_EQ (&ui::clock(), &outer);
        {
            ui::ScopedClock b (inner);
            EXPECT_EQ (&ui::clock(), &inner);
        }
        EXPECT_EQ (&ui::clock(), &outer);
    }
    EXPECT_EQ (&ui::clock(), &framework);
}

// The framework's clock runs the call later, from the message loop.
TEST (UiClock, FrameworkClockCallsBackFromTheMessageLoop)
{
    auto& clock = ui::clock();
    bool called = false;
    bool onMessageThread = false;
    clock.callAfterDelay (20,
                          [&]
                          {
                              called = true;
                              onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                          });
    EXPECT_FALSE (called);

    // The framework's timers count from their thread's last wake-up, so a call may come a few
    // milliseconds early: only that it comes later, from the loop, is the clock's to keep.
    for (int i = 0; i < 600 && !called; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    ASSERT_TRUE (called);
    EXPECT_TRUE (onMessageThread);
}
