#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace OrvelHost
{

/** The file through which our host asks the plug-in's open editor to switch pages and write
    snapshots while it runs: the plug-in's editor reads ORVEL_UI_LIVE_REQUESTS as it opens and
    then looks for that file now and again, carries out its lines and deletes it. This makes a
    folder of its own for the file and sets the variable for this process, so the plug-in's
    editors opened from now on see it; the folder goes with the object. */
class EditorRequests
{
public:
    EditorRequests();
    ~EditorRequests();

    /** Writes the lines whole (a temporary file renamed); false when it cannot. */
    bool send (const juce::String& lines);

    /** Whether the editor has taken the last request (the file is gone). */
    bool taken() const { return !file.existsAsFile(); }

    static constexpr const char* variable = "ORVEL_UI_LIVE_REQUESTS";

private:
    juce::TemporaryFile folder;
    juce::File file;
};

/** The kernel's id of the calling thread. */
int currentThreadId();

/** User plus system CPU time in seconds of one thread of this process, or of the whole process
    for id 0; nothing when the kernel does not say. */
std::optional<double> cpuSeconds (int threadId);

} // namespace OrvelHost
