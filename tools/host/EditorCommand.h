#pragma once

#include "tools/host/HostedPlugin.h"

#include <optional>
#include <ostream>
#include <vector>

namespace OrvelHost
{

/** What the editor command does besides showing the plug-in's window. */
struct EditorSettings
{
    /** A PNG of the window as the X server shows it, taken that many seconds after the window
        is ready in the first opening, or as that opening ends when no time is given. */
    struct Grab
    {
        std::optional<double> afterSeconds;
        juce::File file;
    };

    double hostScale = 1.0; // the content scale the host gives the plug-in's view
    bool hostScaleGiven = false;
    std::optional<double> seconds; // how long each opening lasts; none: 1 s, or until "quit" with --stdin
    int openings = 1;
    bool commandsFromStdin = false;
    std::vector<Grab> grabs;
    juce::File logFile; // the parameter and gesture log; none: the standard output

    // Audio: the input played in a loop while the window opens and closes; none: no audio.
    const juce::AudioBuffer<float>* input = nullptr;
    double rate = 48000.0;
    int block = 512;
    juce::File recordFile; // none: nothing recorded

    static constexpr double minimumHostScale = 0.5, maximumHostScale = 4.0;
    static constexpr int maximumOpenings = 100000;
};

/** Opens the plug-in's editor in a window of its own on the X display, the way a host does,
    and reports what a host sees, one line per event on `out`:
      "size <w> <h>"            the window's size on showing and on each resize the view asks for
      "window <X id>"           the top-level window, placed at the screen's top-left corner
      "ready"                   the plug-in's own window is mapped at that size and has drawn
      "param <VST3 id> <normalised> "<name>" "<text>""  a value the plug-in sends (to --log if given)
      "gesture begin|end <VST3 id>"                      a change gesture (to --log if given)
      "grabbed <path>"          a PNG written
      "rss <opening> <kB>"      resident memory after the first and the last opening closed
      "closed <opening>"
    With commandsFromStdin it also takes lines on its standard input: "grab <path>",
    "region <x> <y> <w> <h>" (answered with the pixels as "rrggbb" words), "mark" (answered
    with the samples played so far, after the plug-in has handled the input events before it),
    "param <id> <normalised>" (a host's write, answered "set <VST3 id> <normalised>"),
    "every-block <id> <normalised>" | "every-block off" (the audio thread writes it before each
    block; "off" is answered once the last write has reached the plug-in), "page <n>", "columns
    vibe|none|all" and "snapshot <path prefix>" (carried out by the plug-in's editor through its
    request file, EditorRequests.h; answered with the line itself, the snapshot once <prefix>.png
    and <prefix>.txt are written, or "failed <line>"), "cpu
    <seconds>" (answered after that long with "cpu <s> message <%> audio <%> process <%>", the
    CPU time of the message thread, the audio thread and the process as percentages of a core)
    and "quit"; the end of the input quits too. Any other line is reported on stderr. The X display must be prepared
   before the plug-in loads (prepareBareDisplay); the plug-in must be loaded, with its state and parameters set; this
   prepares it. Returns the process exit code. */
int runEditor (HostedPlugin& plugin, const EditorSettings& settings, std::ostream& out, juce::String& error);

} // namespace OrvelHost
