#include "support/SandboxHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    // The hosted plug-in reads and writes its user files under HOME.
    const testing_support::SandboxHome sandbox ("orvel-e2e");
    int result = 0;
    {
        // The framework's VST3 host creates and prepares instances on the message thread.
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
