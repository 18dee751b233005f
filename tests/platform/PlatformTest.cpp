#include "platform/Platform.h"

#include <cstdlib>
#include <gtest/gtest.h>

// The test runner points HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR at a sandbox.
TEST (Platform, FoldersFollowTheUsersEnvironment)
{
    const juce::File config (juce::String::fromUTF8 (std::getenv ("XDG_CONFIG_HOME")));
    EXPECT_EQ (platform::userDataFolder(), config);
    EXPECT_EQ (platform::documentsFolder(), juce::File (juce::String::fromUTF8 (std::getenv ("XDG_DOCUMENTS_DIR"))));
}

TEST (Platform, EnvironmentVariables)
{
    setenv ("ORVEL_PLATFORM_TEST", "on", 1);
    EXPECT_EQ (platform::environmentVariable ("ORVEL_PLATFORM_TEST"), "on");
    unsetenv ("ORVEL_PLATFORM_TEST");
    EXPECT_TRUE (platform::environmentVariable ("ORVEL_PLATFORM_TEST").isEmpty());
    EXPECT_TRUE (platform::environmentVariable ({}).isEmpty());
}

TEST (Platform, FileExistsOnlyForAbsolutePathsOfFiles)
{
    const auto folder = platform::userDataFolder().getChildFile ("platform-test");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("song.wav");
    ASSERT_TRUE (file.replaceWithText ("x"));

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
    EXPECT_GE (platform::millisecondCounter() - a, 4u);
}

// ctest-labels: threaded
