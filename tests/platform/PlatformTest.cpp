/*
 * Checks the platform layer against the live process environment: the two user folders,
 * environment lookup, the file test and the millisecond counter. Tests that change variables or
 * create folders put them back or delete them before they end.
 */
#include "platform/Platform.h"

#include <cstdlib>
#include <gtest/gtest.h>

// Both folders follow HOME; XDG variables that point elsewhere change nothing (the test runner's
// sandbox sets them to the same folders, so they are moved away here).
TEST (Platform, FoldersFollowHomeAndNotTheXdgVariables)
{
    const juce::File home (juce::String::fromUTF8 (std::getenv ("HOME")));
    const std::string savedConfig = std::getenv ("XDG_CONFIG_HOME") != nullptr ? std::getenv ("XDG_CONFIG_HOME") : "";
    const std::string savedDocs = std::getenv ("XDG_DOCUMENTS_DIR") != nullptr ? std::getenv ("XDG_DOCUMENTS_DIR") : "";
    const auto elsewhere = home.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    setenv ("XDG_CONFIG_HOME", elsewhere.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_DOCUMENTS_DIR", elsewhere.getFullPathName().toRawUTF8(), 1);

    // With both XDG variables pointing at another folder, the results still come from HOME alone.
    EXPECT_EQ (platform::userDataFolder(), home.getChildFile (".config"));
    EXPECT_EQ (platform::documentsFolder(), home.getChildFile ("Documents"));

    setenv ("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", savedDocs.c_str(), 1);
    elsewhere.deleteRecursively();
}

TEST (Platform, EnvironmentVariables)
{
    setenv ("ORVEL_PLATFORM_TEST", "on", 1);
    EXPECT_EQ (platform::environmentVariable ("ORVEL_PLATFORM_TEST"), "on");
    unsetenv ("ORVEL_PLATFORM_TEST");
    EXPECT_TRUE (platform::environmentVariable ("ORVEL_PLATFORM_TEST").isEmpty());
    // An empty name gives empty text, the same as an unset variable.
    EXPECT_TRUE (platform::environmentVariable ({}).isEmpty());
}

TEST (Platform, FileExistsOnlyForAbsolutePathsOfFiles)
{
    // The test folder lives in the user data folder, which the first test shows is under HOME, and
    // it is removed at the end.
    const auto folder = platform::userDataFolder().getChildFile ("platform-test");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("song.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

    // Only an existing file given by its absolute path counts. A folder, a missing file, a bare
    // relative name and empty text all return false.
    EXPECT_TRUE (platform::fileExists (file.getFullPathName()));
    EXPECT_FALSE (platform::fileExists (folder.getFullPathName()));
    EXPECT_FALSE (platform::fileExists (folder.getChildFile ("missing.wav").getFullPathName()));
    EXPECT_FALSE (platform::fileExists ("song.wav"));
    EXPECT_FALSE (platform::fileExists ({}));
    folder.deleteRecursively();
}

TEST (Platform, MillisecondClockMovesForward)
{
    const auto a = platform::millisecondCounter();
    juce::Thread::sleep (5);
    // The subtraction is unsigned, and allowing 4 ms for a 5 ms sleep leaves a millisecond of
    // slack for the counter's granularity.
    EXPECT_GE (platform::millisecondCounter() - a, 4u);
}

// ctest-labels: threaded
