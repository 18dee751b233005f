/*
 * Runs the host tool's commands. runCommand parses the arguments and rejects unknown commands;
 * info and validate load the bundle themselves, while every other command shares one loaded
 * plug-in, and editor first prepares the X display. Each runner reads its options into settings,
 * sets the bus layout, applies a starting state where it takes one, prepares the plug-in and
 * writes a JSON report (summary writes text). Failures come back as an exit code plus a shared
 * error string, which runCommand prints, adding the usage text for usage errors.
 */
#include "tools/host/HostCommands.h"

#include "tools/host/CommandOptions.h"
#include "tools/host/EditorCommand.h"
#include "tools/host/HostReports.h"
#include "tools/host/HostedPlugin.h"
#include "tools/host/HostedSubject.h"
#include "tools/host/Perf.h"
#include "tools/host/TextNumbers.h"
#include "tools/host/Validator.h"
#include "tools/host/XDisplay.h"

#include <clocale>
#include <iostream>
#include <map>
#include <optional>

namespace OrvelHost
{

namespace
{
using namespace CommandLine;

//==============================================================================
int runInfo (const Options& o, juce::OutputStream& out, juce::String& error)
{
    // The module is read apart from loading, so info still describes it when the load fails; a
    // failed load leaves plugin null, its message in error, and the report carries it as
    // "loadError".
    const auto module = readModuleInfo (o.bundle);
    auto plugin = HostedPlugin::load (o.bundle, error);
    // The LC_NUMERIC locale name and its decimal point are reported so the output shows how this
    // process formats numbers.
    const auto* numeric = std::localeconv();
    writeJson (out,
               makeObject ({ { "module", describeModule (module) },
                             { "plugin", plugin != nullptr ? describePlugin (*plugin) : juce::var() },
                             { "loadError", error },
                             { "host", makeObject ({ { "locale", juce::String (std::setlocale (LC_NUMERIC, nullptr)) },
                                                     { "decimalPoint", juce::String (numeric->decimal_point) } }) } }));
    // A load error wins; the module's own error only fails the command when loading succeeded.
    if (error.isEmpty() && module.error.isNotEmpty())
        error = module.error;
    return error.isEmpty() ? exitOk : exitFailed;
}

// The few facts a person checks after installing: who the plug-in is and what it costs.
int runSummary (HostedPlugin& plugin, const Options& o, juce::OutputStream& out, juce::String& error)
{
    RunSettings s;
    // Bad options are usage errors (the usage text follows), while a layout the plug-in refuses is
    // a plain failure.
    if (!readRunSettings (o, s, error))
        return exitUsage;
    if (!setLayout (plugin, s, error))
        return exitFailed;

    // Latency is read only after prepare, at this rate and the announced block, and the text names
    // the rate it was read at.
    plugin.prepare (s.rate, s.announcedBlock());
    const auto& d = plugin.getDescription();
    out << "name:       " << d.name << "\n"
        << "vendor:     " << d.manufacturerName << "\n"
        << "version:    " << d.version << "\n"
        << "category:   " << d.category << "\n"
        << "parameters: " << plugin.getNumParameters() << "\n"
        << "latency:    " << plugin.getLatencySamples() << " samples at " << s.rate << " Hz\n";
    return exitOk;
}

int runParams (HostedPlugin& plugin, const Options& o, juce::OutputStream& out, juce::String& error)
{
    std::vector<float> values;
    // Without --values the list stays empty and is passed as it is.
    if (o.has ("--values"))
    {
        // For example "0,0.5,1" gives three values; a single token outside 0..1 or not a number
        // rejects the whole list.
        for (const auto& token : juce::StringArray::fromTokens (o.get ("--values"), ",", ""))
        {
            double v = 0.0;
            if (!parseNumberInRange (token, 0.0, 1.0, v))
            {
                error = "--values takes normalised values 0..1 separated by commas";
                return exitUsage;
            }
            values.push_back ((float) v);
        }
    }
    writeJson (out, describeParameters (plugin, values));
    return exitOk;
}

int runLatency (HostedPlugin& plugin, const Options& o, juce::OutputStream& out, juce::String& error)
{
    RunSettings s;
    if (!readRunSettings (o, s, error))
        return exitUsage;
    if (!setLayout (plugin, s, error))
        return exitFailed;

    plugin.prepare (s.rate, s.announcedBlock());
    // Both latency getters are reported side by side, with the rate, announced block and layout
    // they were read under.
    writeJson (out, makeObject ({ { "rate", s.rate },
                                  { "block", s.announcedBlock() },
                                  { "layout", s.layoutName },
                                  { "latency", plugin.getLatencySamples() },
                                  { "vst3Latency", plugin.getVst3LatencySamples() } }));
    return exitOk;
}

int runRender (HostedPlugin& plugin, const Options& o, juce::OutputStream& out, juce::String& error)
{
    RunSettings s;
    // has("--in") == has("--signal") is true when both or neither are given, so exactly one source
    // passes.
    if (!o.has ("--out") || o.has ("--in") == o.has ("--signal"))
    {
        error = "render needs --out and exactly one of --in and --signal";
        return exitUsage;
    }

    Playback playback;
    if (!readRunSettings (o, s, error) || !readPlayback (o, playback, error))
        return exitUsage;
    if (!setLayout (plugin, s, error))
        return exitFailed;

    juce::AudioBuffer<float> input;
    double seconds = 1.0;
    // --seconds is parsed only with --signal; otherwise seconds stays 1.0 when handed to
    // readInput.
    if (o.has ("--signal") && o.has ("--seconds") && !parseNumberInRange (o.get ("--seconds"), 0.0, 3600.0, seconds))
    {
        error = "--seconds must be between 0 and 3600";
        return exitUsage;
    }
    // readInput's own exit code is returned unchanged, so a bad file and a bad signal keep their
    // distinct codes.
    if (const auto read = readInput (o, plugin.getNumChannels(), seconds, s, input, error); read != exitOk)
        return read;

    // The state, with the song it names, reaches the plug-in before its first prepare, as
    // when a host opens a project.
    if (const auto applied = applyStartingState (plugin, o, "--state-in", error); applied != exitOk)
        return applied;
    // The timed changes are read after the input so they get its length in samples.
    std::vector<HostedPlugin::ParameterChange> changes;
    if (!readTimedChanges (plugin, o, input.getNumSamples(), changes, error))
        return exitUsage;

    // A render is offline unless it is paced like playback, as a host's export is.
    plugin.getInstance().setNonRealtime (!o.flag ("--realtime"));
    // prepare comes after the state, the changes and the processing mode are set, and before the
    // transport and pacing, matching a host that configures first and then plays.
    plugin.prepare (s.rate, s.announcedBlock());
    plugin.setTransport (playback.playFrom);
    plugin.setPacing (playback.speed);
    // Only the render call is timed; writing the WAV and the state is not counted in wallSeconds.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto output = render (plugin, input, s.block, o.flag ("--compensate"), changes);
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    // A relative --out resolves against the working directory; an absolute one is kept as given.
    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.get ("--out"));
    if (!writeWavFile (outFile, output, s.rate, error))
        return exitFailed;

    juce::int64 stateSize = 0;
    // The state is saved after rendering, so it holds whatever the plug-in's state became during
    // the run.
    if (o.has ("--state-out") && !saveStateFile (plugin, o.get ("--state-out"), error, stateSize))
        return exitFailed;

    writeJson (
        out, makeObject ({ { "rate", s.rate },
                           { "block", s.block },
                           { "maxBlock", s.announcedBlock() },
                           { "layout", s.layoutName },
                           { "latency", plugin.getLatencySamples() },
                           { "compensated", o.flag ("--compensate") },
                           { "changes", (int) changes.size() },
                           { "playFrom", playback.playFrom.has_value() ? juce::var (*playback.playFrom) : juce::var() },
                           { "speed", playback.speed },
                           { "wallSeconds", wallSeconds },
                           { "out", outFile.getFullPathName() },
                           { "input", describeStats (analyse (input)) },
                           { "output", describeStats (analyse (output)) } }));
    return exitOk;
}

// The real-time factor of a state: see Perf.h for how it is measured.
int runPerf (HostedPlugin& plugin, const Options& o, juce::OutputStream& out, juce::String& error)
{
    RunSettings s;
    PerfSettings p;
    // Perf needs no --out, only exactly one input source, checked the same way as render.
    if (o.has ("--in") == o.has ("--signal"))
    {
        error = "perf needs exactly one of --in and --signal";
        return exitUsage;
    }
    if (!readRunSettings (o, s, error) || !readPerfSettings (o, p, error))
        return exitUsage;
    if (!setLayout (plugin, s, error))
        return exitFailed;

    juce::AudioBuffer<float> input;
    // The looped reader is used here, since measurement may need more audio than the file holds.
    if (const auto read = readLoopedInput (o, plugin.getNumChannels(), s, input, error); read != exitOk)
        return read;

    if (const auto applied = applyStartingState (plugin, o, "--state-in", error); applied != exitOk)
        return applied;

    // As in render, the starting state reaches the plug-in before prepare.
    plugin.prepare (s.rate, s.announcedBlock());
    auto report = describePerformance (measurePerformance (plugin, input, s.block, p));
    // When the performance report is not an object, the settings are not added and the report is
    // written as it is.
    if (auto* object = report.getDynamicObject())
    {
        object->setProperty ("rate", s.rate);
        object->setProperty ("block", s.block);
        object->setProperty ("layout", s.layoutName);
        object->setProperty ("seconds", p.seconds);
        object->setProperty ("warmup", p.warmupSeconds);
        object->setProperty ("repeat", p.repeat);
    }
    writeJson (out, report);
    return exitOk;
}

int runState (HostedPlugin& plugin, const Options& o, juce::OutputStream& out, juce::String& error)
{
    if (!o.has ("--save"))
    {
        error = "state needs --save <file>";
        return exitUsage;
    }
    // The state command names its starting-state option "--load" rather than "--state-in".
    if (const auto applied = applyStartingState (plugin, o, "--load", error); applied != exitOk)
        return applied;

    juce::int64 size = 0;
    if (!saveStateFile (plugin, o.get ("--save"), error, size))
        return exitFailed;

    // The parameters that differ from their defaults, so a round trip can be checked.
    juce::Array<juce::var> changed;
    // Each parameter is compared with its default within 1e-6, so float rounding does not list it:
    // a default of 0.5 and a value of 0.5000005 count as unchanged.
    for (int i = 0; i < plugin.getNumParameters(); ++i)
        if (auto* p = plugin.getParameter (i))
            if (std::abs (p->getValue() - p->getDefaultValue()) > 1.0e-6f)
                changed.add (makeObject ({ { "index", i },
                                           { "id", (juce::int64) HostedPlugin::getVst3Id (*p) },
                                           { "name", p->getName (1024) },
                                           { "value", p->getValue() },
                                           { "text", p->getCurrentValueAsText() } }));

    writeJson (out, makeObject ({ { "bytes", size }, { "changed", changed } }));
    return exitOk;
}
// --host-scale, --seconds, --loop, --grab, --log and --record of the editor command.
bool readEditorSettings (const Options& o, EditorSettings& e, juce::String& error)
{
    // Every file option below is resolved against the working directory.
    const auto here = juce::File::getCurrentWorkingDirectory();
    if (o.has ("--host-scale"))
    {
        // The value is parsed straight into e.hostScale; hostScaleGiven records that the flag was
        // present, which the default of 1.0 alone cannot show.
        if (!parseNumberInRange (o.get ("--host-scale"), EditorSettings::minimumHostScale,
                                 EditorSettings::maximumHostScale, e.hostScale))
        {
            error = "--host-scale must be between " + juce::String (EditorSettings::minimumHostScale) + " and "
                    + juce::String (EditorSettings::maximumHostScale);
            return false;
        }
        e.hostScaleGiven = true;
    }
    if (o.has ("--seconds"))
    {
        double seconds = 0.0;
        // Zero to one day; with no --seconds, e.seconds stays empty and the editor's own default
        // applies.
        if (!parseNumberInRange (o.get ("--seconds"), 0.0, 86400.0, seconds))
        {
            error = "--seconds must be between 0 and 86400";
            return false;
        }
        e.seconds = seconds;
    }
    if (o.has ("--loop"))
    {
        const auto openings = parseWholeNumber (o.get ("--loop"));
        // The opening count must lie in 1..maximumOpenings; zero, negatives and non-numbers are
        // refused.
        if (!openings.has_value() || *openings < 1 || *openings > EditorSettings::maximumOpenings)
        {
            error = "--loop must be a whole number from 1 to " + juce::String (EditorSettings::maximumOpenings);
            return false;
        }
        e.openings = (int) *openings;
    }
    // "[seconds:]path": a path may hold colons of its own, so only a number before the first one is a time.
    for (const auto& grab : o.grabs)
    {
        EditorSettings::Grab g;
        // Traces: "2.5:shot.png" gives 2.5 s and "shot.png"; "a:b.png" has no number before the
        // colon, so the whole text is the path; "3" has no colon, so it is a path named "3" with
        // no time; "2:" gives an empty path and is refused.
        const auto time = parseDecimal (grab.upToFirstOccurrenceOf (":", false, false));
        const auto path =
            grab.contains (":") && time.has_value() ? grab.fromFirstOccurrenceOf (":", false, false) : grab;
        if (time.has_value() && grab.contains (":"))
        {
            // A time is only range-checked when it was taken as a time, that is a number followed
            // by a colon.
            if (*time < 0.0 || *time > 86400.0)
            {
                error = "--grab \"" + grab + "\": the time must be between 0 and 86400 seconds";
                return false;
            }
            g.afterSeconds = *time;
        }
        if (path.trim().isEmpty())
        {
            error = "--grab needs a file name";
            return false;
        }
        // Grabs keep their command-line order.
        g.file = here.getChildFile (path);
        e.grabs.push_back (g);
    }
    if (o.has ("--log"))
        e.logFile = here.getChildFile (o.get ("--log"));
    if (o.has ("--record"))
        e.recordFile = here.getChildFile (o.get ("--record"));
    e.commandsFromStdin = o.flag ("--stdin");
    return true;
}

// The plug-in's window on the X display, with audio playing if an input is given.
int runEditorCommand (HostedPlugin& plugin, const Options& o, juce::String& error)
{
    RunSettings s;
    EditorSettings e;
    // Audio is optional for the editor, so only giving both sources is refused, unlike render and
    // perf.
    if (o.has ("--in") && o.has ("--signal"))
    {
        error = "editor takes at most one of --in and --signal";
        return exitUsage;
    }
    // Recording needs something to play, so --record without an input source is a usage error.
    if (o.has ("--record") && !o.has ("--in") && !o.has ("--signal"))
    {
        error = "--record needs --in or --signal";
        return exitUsage;
    }
    if (!readRunSettings (o, s, error) || !readEditorSettings (o, e, error))
        return exitUsage;
    if (!setLayout (plugin, s, error))
        return exitFailed;

    juce::AudioBuffer<float> input;
    if (o.has ("--in") || o.has ("--signal"))
    {
        // The buffer lives in this function and e.input points at it; runEditor is called within
        // the same scope, so the pointer stays valid for the whole editor run.
        if (const auto read = readLoopedInput (o, plugin.getNumChannels(), s, input, error); read != exitOk)
            return read;
        e.input = &input;
    }
    // Rate and block are copied even without an input, since the settings always carry them.
    e.rate = s.rate;
    e.block = s.block;

    // The starting state is applied after the input is read and before the window opens.
    if (const auto applied = applyStartingState (plugin, o, "--state-in", error); applied != exitOk)
        return applied;

    // The editor's event lines go to the standard output directly, not to the stream the other
    // commands write JSON to.
    const auto result = runEditor (plugin, e, std::cout, error);
    juce::int64 stateSize = 0;
    // The state is saved only after a successful editor run, so it holds any changes made while
    // the window was open.
    if (result == exitOk && o.has ("--state-out") && !saveStateFile (plugin, o.get ("--state-out"), error, stateSize))
        return exitFailed;
    return result;
}

// What a strict validator does to a plug-in, at a level of strictness; see Validator.h.
int runValidate (const Options& o, juce::OutputStream& out, juce::String& error)
{
    ValidationSettings settings;
    if (o.has ("--level"))
    {
        // The level must be a whole number inside the validator's own range.
        const auto level = parseWholeNumber (o.get ("--level"));
        if (!level.has_value() || *level < ValidationSettings::minimumLevel
            || *level > ValidationSettings::maximumLevel)
        {
            error = "--level must be a whole number from " + juce::String (ValidationSettings::minimumLevel) + " to "
                    + juce::String (ValidationSettings::maximumLevel);
            return exitUsage;
        }
        settings.level = (int) *level;
    }
    if (o.has ("--seed"))
    {
        // Any whole number is accepted as a seed.
        const auto seed = parseWholeNumber (o.get ("--seed"));
        if (!seed.has_value())
        {
            error = "--seed must be a whole number";
            return exitUsage;
        }
        settings.seed = *seed;
    }

    // The bundle must load at all before the run means anything.
    if (HostedPlugin::load (o.bundle, error) == nullptr)
        return exitFailed;

    const bool verbose = o.flag ("--verbose");
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Progress goes out at once, so that a crash or a hang shows where it happened.
    const auto result = validate (HostedSubject::factoryFor (o.bundle), settings,
                                  [verbose] (const juce::String& line)
                                  {
                                      // Without --verbose only lines starting with "FAIL" reach
                                      // stderr; std::endl flushes each one.
                                      if (verbose || line.startsWith ("FAIL"))
                                          std::cerr << line << std::endl;
                                  });

    // The failures and steps are copied into var arrays so they can sit in the JSON object.
    juce::Array<juce::var> failures, steps;
    for (const auto& f : result.failures)
        failures.add (f);
    for (const auto& s : result.steps)
        steps.add (s);
    writeJson (out, makeObject ({ { "level", settings.level },
                                  { "seed", settings.seed },
                                  { "passed", result.passed() },
                                  { "failures", failures },
                                  { "steps", steps },
                                  { "blocks", result.blocks },
                                  { "audioSeconds", result.audioSeconds },
                                  { "wallSeconds", (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0 } }));
    // For example two failures at level 3 give "2 failure(s) at level 3".
    if (!result.passed())
        error = juce::String (result.failures.size()) + " failure(s) at level " + juce::String (settings.level);
    return result.passed() ? exitOk : exitFailed;
}
} // namespace

juce::String usageText()
{
    return "usage: orvel_host <command> <bundle.vst3> [options]\n"
           "  summary   [--rate 48000] [--layout stereo]  name, vendor, version, parameter count and latency,\n"
           "            as text\n"
           "  info      factory, classes, buses, layouts, programs, tail, MIDI\n"
           "  params    [--values 0,0.5,1]   every parameter with the value texts at those normalised values\n"
           "  latency   [--rate 48000] [--block 512] [--layout mono|stereo]\n"
           "  render    --out out.wav (--in file | --signal sine:1000:-6|noise[:dB]|impulse[:offset]|silence\n"
           "            [--seconds 1]) [--rate R] [--block B] [--layout mono|stereo] [--param id=normalised ...]\n"
           "            [--param-text id=text ...] [--param-at sample:id=normalised ...] [--bypass-at sample=0|1 ...]\n"
           "            [--state-in blob] [--state-out blob] [--compensate] [--max-block M]\n"
           "            [--air-frames-file song] [--play-from sample] [--realtime [--speed 1]]\n"
           "  perf      (--in file | --signal ...) [--seconds 20] [--warmup 2] [--repeat 1] [--rate R]\n"
           "            [--block B] [--max-block M] [--layout mono|stereo] [--param id=normalised ...]\n"
           "            [--param-text id=text ...] [--state-in blob] [--air-frames-file song]\n"
           "            the real-time factor: audio seconds per CPU second spent inside the process call,\n"
           "            on this thread's CPU clock, with flush-to-zero set, after an untimed warm-up, the\n"
           "            input looped; the median of the runs with their minimum and maximum, and the\n"
           "            microseconds per call. Pin it to one core (taskset -c N) for steady figures.\n"
           "  state     --save out.bin [--load in.bin] [--param id=normalised ...] [--param-text id=text ...]\n"
           "            [--air-frames-file song]\n"
           "  validate  [--level 1..5] [--seed N] [--verbose]   what a strict validator does: every rate and block\n"
           "            size, automation, state, bypass and instance churn, checked block by block\n"
           "  editor    [--host-scale 1] [--seconds s] [--loop N] [--grab [seconds:]shot.png ...] [--stdin]\n"
           "            [--log events.txt] [--in file | --signal ... [--record out.wav]] [--rate R] [--block B]\n"
           "            [--layout mono|stereo] [--state-in blob] [--state-out blob] [--param ...] [--param-text ...]\n"
           "            the plug-in's window on the X display (DISPLAY; Xvfb will do) at the screen's top-left\n"
           "            corner, opened N times for s seconds each (default 1) while the input plays in a loop\n"
           "            at the pace of the rate; one line per event on stdout: \"window <id>\", \"size <w> <h>\"\n"
           "            on showing and on each resize, \"ready\" once the plug-in has drawn, \"param <id>\n"
           "            <normalised> \"<name>\" \"<text>\"\" and \"gesture begin|end <id>\" (or to --log),\n"
           "            \"grabbed <png>\", \"closed <n>\", \"rss <n> <kB>\" after the first and the last opening.\n"
           "            PNGs are taken from the X server (what the screen shows), in the first opening.\n"
           "            --stdin: lines \"grab <png>\", \"region <x> <y> <w> <h>\" (pixels as rrggbb), \"mark\"\n"
           "            (samples played so far), \"param <id> <normalised>\" (a host write; answer \"set <id> <v>\"),\n"
           "            \"every-block <id> <normalised>\" | \"every-block off\" (written before each audio block),\n"
           "            \"page <n>\", \"columns vibe|none|all\" and \"snapshot <prefix>\" (the plug-in's editor\n"
           "            shows that page or those columns, or writes <prefix>.png and <prefix>.txt with its controls\n"
           "            and drawn texts; each answered with its own line, or \"failed <line>\"), \"cpu <seconds>\" "
           "(then\n"
           "            \"cpu <s> message <%> audio <%> process <%>\": CPU time as percent of one core) and\n"
           "            \"quit\"; without --seconds the window stays until then. Other lines: a message on stderr.\n"
           "Parameters are named by VST3 id (decimal), by the plug-in's parameter ID or by name;\n"
           "--param takes a normalised 0..1 value, --param-text a display text the plug-in parses.\n"
           "--param-at and --bypass-at (the host's own bypass switch) change a value while the input plays:\n"
           "the host block that holds that input sample is split there, so the change lands on exactly that\n"
           "sample; changes at one sample apply in the order given, --param-at ones first.\n"
           "--max-block is the block size announced in prepare (default --block); a larger --block sends\n"
           "blocks longer than announced, which the VST3 rules forbid but some hosts do.\n"
           "--layout sets the plug-in's main input and output bus (default stereo); a file with more\n"
           "channels keeps its first ones, a mono file feeds every channel.\n"
           "State blobs are the plug-in's component state, the bytes a DAW keeps in its project.\n"
           "--air-frames-file names the song file for AIR frames in the state (after --state-in or --load),\n"
           "so the plug-in loads it as when a project is opened; it analyses the song on its own threads.\n"
           "Without --play-from the host reports a stopped transport; with it the transport plays, the\n"
           "first input sample at that timeline sample. --realtime hands the blocks over at the pace\n"
           "of the rate, as an audio device asks for them, --speed times as fast (0.1 to 16): a\n"
           "plug-in's threads that work on the wall clock see a live host; without it the render is\n"
           "offline (the VST3 offline process mode), as a host's export is. The host cannot see when\n"
           "the plug-in has finished loading a song: play long enough.\n"
           "An input file is played as it is at --rate (default: the file's rate); --compensate\n"
           "removes the reported latency from the output. Output goes to stdout as JSON (summary: text).\n";
}

int runCommand (const juce::StringArray& args, juce::OutputStream& out, juce::OutputStream& err)
{
    // Parse errors and unknown commands are both caught before anything is loaded.
    const auto options = parse (args);
    const juce::StringArray commands{ "summary", "info",  "params",   "latency", "render",
                                      "perf",    "state", "validate", "editor" };

    // Both cases print the usage text here and return at once, before the shared error handling at
    // the end.
    if (options.error.isNotEmpty() || !commands.contains (options.command))
    {
        err << (options.error.isNotEmpty() ? options.error : "unknown command " + options.command) << "\n"
            << usageText();
        return exitUsage;
    }

    juce::String error;
    // The result starts as a failure, so a missing display or a failed load returns exitFailed
    // with only the error set.
    int result = exitFailed;

    // Info and validate load the bundle themselves, info because it still reports when loading
    // fails.
    if (options.command == "info")
    {
        result = runInfo (options, out, error);
    }
    else if (options.command == "validate")
    {
        result = runValidate (options, out, error);
    }
    else if (options.command == "editor" && !prepareBareDisplay())
    {
        // Before the plug-in loads: its framework reads the display's atoms as it starts.
        error = "no X display (set DISPLAY, e.g. under xvfb-run)";
    }
    else if (auto plugin = HostedPlugin::load (options.bundle, error))
    {
        // For editor, prepareBareDisplay has already succeeded in the condition above, so the
        // display is ready before the plug-in loaded; any listed command not matched below is
        // "state".
        if (options.command == "summary")
            result = runSummary (*plugin, options, out, error);
        else if (options.command == "params")
            result = runParams (*plugin, options, out, error);
        else if (options.command == "latency")
            result = runLatency (*plugin, options, out, error);
        else if (options.command == "render")
            result = runRender (*plugin, options, out, error);
        else if (options.command == "perf")
            result = runPerf (*plugin, options, out, error);
        else if (options.command == "editor")
            result = runEditorCommand (*plugin, options, error);
        else
            result = runState (*plugin, options, out, error);
    }

    // Errors from every path are printed once, here, to the error stream.
    if (error.isNotEmpty())
        err << error << "\n";
    // Usage errors from the runners get the usage text after their message.
    if (result == exitUsage)
        err << usageText();
    return result;
}

} // namespace OrvelHost
