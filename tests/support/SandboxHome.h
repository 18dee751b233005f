#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace testing_support
{
// Points HOME, XDG_CONFIG_HOME and XDG_DOCUMENTS_DIR at a fresh temporary folder, so that
// no test reads or writes the user's real presets, profiles or settings. The folder is
// removed when the object goes.
class SandboxHome
{
public:
    explicit SandboxHome (const char* prefix)
    {
        std::string pattern = std::string ("/tmp/") + prefix + "-XXXXXX";
        const char* dir = mkdtemp (pattern.data());
        if (dir == nullptr)
            std::abort();

        home = dir;
        const std::string config = home + "/.config";
        const std::string docs = home + "/Documents";
        juce::File (config).createDirectory();
        juce::File (docs).createDirectory();
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv ("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    }

    ~SandboxHome() { juce::File (home).deleteRecursively(); }

private:
    std::string home;
};
} // namespace testing_support
