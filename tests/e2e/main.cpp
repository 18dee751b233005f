#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <string>

// The hosted plug-in reads and writes its user files under HOME: every run gets a
// fresh temporary folder, so no test touches the user's real presets or settings.
static std::string makeSandboxHome()
{
    char pattern[] = "/tmp/orvel-e2e-XXXXXX";
    const char* dir = mkdtemp (pattern);
    if (dir == nullptr)
        std::abort();

    const std::string home (dir);
    const std::string config = home + "/.config";
    const std::string docs = home + "/Documents";
    juce::File (config).createDirectory();
    juce::File (docs).createDirectory();
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv ("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    return home;
}

int main (int argc, char** argv)
{
    const auto home = makeSandboxHome();
    int result = 0;
    {
        // The framework's VST3 host creates and prepares instances on the message thread.
        juce::ScopedJuceInitialiser_GUI juce;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    juce::File (home).deleteRecursively();
    return result;
}
