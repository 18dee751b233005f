/*
 * Passes requests from the host to the plug-in's editor through one file in a hidden temporary
 * folder, whose path goes into an environment variable, and reads thread or process CPU time from
 * the kernel's proc files. The constructor makes the folder and sets the variable, and the
 * destructor clears both, so editors must open while the object lives.
 */
#include "tools/host/EditorRequests.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/syscall.h>
#include <unistd.h>

namespace OrvelHost
{

EditorRequests::EditorRequests()
    : folder (juce::String(), juce::TemporaryFile::useHiddenFile)
    , file (folder.getFile().getChildFile ("requests"))
{
    // The temporary file only names a free hidden path; the folder must be created here before any
    // request can be written into it.
    folder.getFile().createDirectory();
    ::setenv (variable, file.getFullPathName().toRawUTF8(), 1);
}

EditorRequests::~EditorRequests()
{
    ::unsetenv (variable);
    folder.getFile().deleteRecursively();
}

bool EditorRequests::send (const juce::String& lines)
{
    // Writing beside the target and then renaming means the editor, polling for the file, never
    // reads a half-written request.
    juce::TemporaryFile temporary (file);
    if (!temporary.getFile().replaceWithText (lines.endsWith ("\n") ? lines : lines + "\n"))
        return false;
    return temporary.overwriteTargetFileWithTemporary();
}

int currentThreadId() { return (int) ::syscall (SYS_gettid); }

std::optional<double> cpuSeconds (int threadId)
{
    const auto path =
        threadId == 0 ? std::string ("/proc/self/stat") : "/proc/self/task/" + std::to_string (threadId) + "/stat";
    std::ifstream stat (path);
    std::string text;
    if (!std::getline (stat, text))
        return std::nullopt;

    // The name in parentheses may hold blanks; the fields after it start with the third one,
    // and user and system time are the 14th and 15th, in clock ticks.
    const auto nameEnd = text.rfind (')');
    if (nameEnd == std::string::npos)
        return std::nullopt;
    std::istringstream fields (text.substr (nameEnd + 1));
    std::string field;
    unsigned long long user = 0, system = 0;
    // Counting starts at 3 because the text begins after the name, the second field; if the line
    // runs out before the 15th field, the stream fails and nothing is returned.
    for (int index = 3; index <= 15 && fields >> field; ++index)
    {
        if (index == 14)
            user = std::strtoull (field.c_str(), nullptr, 10);
        else if (index == 15)
            system = std::strtoull (field.c_str(), nullptr, 10);
    }
    if (!fields)
        return std::nullopt;
    const long ticks = ::sysconf (_SC_CLK_TCK);
    // sysconf gives -1 on error, so a non-positive tick rate yields nothing rather than a division
    // by it.
    return ticks > 0 ? std::optional<double> ((double) (user + system) / (double) ticks) : std::nullopt;
}

} // namespace OrvelHost
