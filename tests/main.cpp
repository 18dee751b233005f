/*
 * Runs every test inside a sandboxed home, with JUCE's GUI support started before Google Test.
 */
#include "support/SandboxHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    const testing_support::SandboxHome sandbox ("orvel-tests");
    juce::ScopedJuceInitialiser_GUI juce;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
