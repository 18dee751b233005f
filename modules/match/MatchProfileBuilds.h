#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

// The MATCH profile builds of every plug-in instance in the process, each on a thread of its own.
// A build outlives the editor that started it, but never the plug-in's code: builds start only
// while a plug-in instance lives, and the last instance to go asks every running build to stop
// and waits for it. A build that was asked to stop shows no result.
class MatchProfileBuilds
{
public:
    // Asked by the work, often (before every chunk it reads): true once it should give up.
    using StopQuery = std::function<bool()>;
    // Told after each file: (files done, files in all).
    using Progress = std::function<void (int done, int total)>;
    // The work of one build, on its own thread: the result text, or none when it gave up.
    using Work = std::function<std::optional<juce::String> (const StopQuery&, const Progress&)>;
    // Shows a result; called on the message thread, only while an instance lives.
    using Show = std::function<void (const juce::String& result)>;

    // Told by each plug-in instance, once when it is made and once when it goes. When the last
    // one goes, every running build is asked to stop and waited for.
    static void instanceMade();
    static void instanceGone();

    // Starts the work on a thread of its own; its result goes to show through the message thread.
    // False, and nothing started, when no instance lives or no thread could be made.
    static bool start (Work, Show);

    static int instanceCount();
    // Builds whose work has not ended.
    static int runningCount();
    // Builds started since the process began.
    static int startedCount();

    struct FilesDone
    {
        int done = 0, total = 0;
    };
    // How far each running build has come.
    static std::vector<FilesDone> progressOfRunning();

private:
    MatchProfileBuilds() = delete;
};
