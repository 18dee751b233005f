#include "tools/host/HostCommands.h"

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
constexpr int exitOk = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;
constexpr int maxRenderSamples = 1 << 28; // about 23 minutes at 192 kHz

// "--key value" options after the command and the bundle; --param, --param-text,
// --param-at, --bypass-at and --grab may repeat, flags take no value.
struct Options
{
    juce::String command;
    juce::File bundle;
    std::map<juce::String, juce::String> values;
    juce::StringArray params, paramTexts, paramsAt, bypassesAt, grabs;
    juce::StringArray flags;
    juce::String error;

    bool has (const juce::String& key) const { return values.count (key) > 0; }
    juce::String get (const juce::String& key) const
    {
        const auto it = values.find (key);
        return it == values.end() ? juce::String() : it->second;
    }
    bool flag (const juce::String& key) const { return flags.contains (key); }
};

const juce::StringArray flagNames{ "--compensate", "--verbose", "--realtime", "--stdin" };
const juce::StringArray valueNames{
    "--values",    "--rate",  "--block", "--in",        "--signal",     "--seconds",        "--out",       "--state-in",
    "--state-out", "--save",  "--load",  "--param",     "--param-text", "--param-at",       "--bypass-at", "--layout",
    "--max-block", "--level", "--seed",  "--play-from", "--speed",      "--air-frames-file"
};
const juce::StringArray perfValueNames{ "--warmup", "--repeat" };
const juce::StringArray editorValueNames{ "--host-scale", "--record", "--log", "--loop", "--grab" };

Options parse (const juce::StringArray& args)
{
    Options o;
    if (args.size() < 2)
    {
        o.error = "missing command or bundle";
        return o;
    }

    o.command = args[0];
    o.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    for (int i = 2; i < args.size(); ++i)
    {
        const auto& key = args[i];
        if (flagNames.contains (key))
            o.flags.add (key);
        else if (valueNames.contains (key) || perfValueNames.contains (key) || editorValueNames.contains (key))
        {
            if (i + 1 >= args.size())
            {
                o.error = key + " needs a value";
                return o;
            }
            const auto value = args[++i];
            if (key == "--param")
                o.params.add (value);
            else if (key == "--param-text")
                o.paramTexts.add (value);
            else if (key == "--param-at")
                o.paramsAt.add (value);
            else if (key == "--bypass-at")
                o.bypassesAt.add (value);
            else if (key == "--grab")
                o.grabs.add (value);
            else
                o.values[key] = value;
        }
        else
        {
            o.error = "unknown option " + key;
            return o;
        }
    }
    return o;
}

bool parseNumberInRange (const juce::String& text, double minimum, double maximum, double& value)
{
    const auto parsed = parseDecimal (text);
    if (!parsed.has_value() || *parsed < minimum || *parsed > maximum)
        return false;
    value = *parsed;
    return true;
}

void writeJson (juce::OutputStream& out, const juce::var& value) { out << juce::JSON::toString (value, false) << "\n"; }

juce::var makeObject (const std::initializer_list<std::pair<const char*, juce::var>>& entries)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : entries)
        object->setProperty (key, value);
    return juce::var (object);
}

// Settings shared by the commands that prepare the plug-in.
struct RunSettings
{
    double rate = 48000.0;
    int block = 512;
    int maxBlock = 0; // the block size announced in prepare; 0: the block size
    juce::String layoutName = "stereo";
    juce::AudioChannelSet layout = juce::AudioChannelSet::stereo();

    int announcedBlock() const { return maxBlock > 0 ? maxBlock : block; }
};

constexpr double minimumRate = 8000.0, maximumRate = 768000.0;
const juce::String rateRangeText = "between 8000 and 768000";

bool readRunSettings (const Options& o, RunSettings& s, juce::String& error)
{
    double v = 0.0;
    if (o.has ("--rate"))
    {
        if (!parseNumberInRange (o.get ("--rate"), minimumRate, maximumRate, v))
        {
            error = "--rate must be " + rateRangeText;
            return false;
        }
        s.rate = v;
    }
    for (const auto& [key, target] : { std::pair{ "--block", &s.block }, std::pair{ "--max-block", &s.maxBlock } })
    {
        if (!o.has (key))
            continue;
        if (!parseNumberInRange (o.get (key), 1.0, 65536.0, v) || v != std::floor (v))
        {
            error = juce::String (key) + " must be a whole number between 1 and 65536";
            return false;
        }
        *target = (int) v;
    }
    if (o.has ("--layout"))
    {
        s.layoutName = o.get ("--layout").trim();
        if (s.layoutName == "mono")
            s.layout = juce::AudioChannelSet::mono();
        else if (s.layoutName != "stereo")
        {
            error = "--layout must be mono or stereo";
            return false;
        }
    }
    return true;
}

// The layout goes to the plug-in before prepare, as a host negotiates it.
bool setLayout (HostedPlugin& plugin, const RunSettings& s, juce::String& error)
{
    if (!plugin.setMainLayout (s.layout))
    {
        error = "the plug-in refuses the " + s.layoutName + " layout";
        return false;
    }
    return true;
}

// "id=normalised": the parameter and its value, or an error naming the option.
bool readAssignment (HostedPlugin& plugin, const juce::String& option, const juce::String& assignment,
                     HostedPlugin::HostedParameter*& parameter, float& value, juce::String& error)
{
    if (!assignment.contains ("="))
    {
        error = option + " \"" + assignment + "\" needs the form id=value";
        return false;
    }
    const auto key = assignment.upToLastOccurrenceOf ("=", false, false);
    parameter = plugin.findParameter (key);
    if (parameter == nullptr)
    {
        error = "no parameter \"" + key + "\" (use a VST3 id, a parameter ID or a name)";
        return false;
    }
    double v = 0.0;
    if (!parseNumberInRange (assignment.fromLastOccurrenceOf ("=", false, false), 0.0, 1.0, v))
    {
        error = option + " " + key + ": the value must be normalised, 0..1";
        return false;
    }
    value = (float) v;
    return true;
}

// --param id=normalised and --param-text id=text, applied in that order.
bool applyParameters (HostedPlugin& plugin, const Options& o, juce::String& error)
{
    for (const auto& assignment : o.params)
    {
        HostedPlugin::HostedParameter* p = nullptr;
        float value = 0.0f;
        if (!readAssignment (plugin, "--param", assignment, p, value, error))
            return false;
        HostedPlugin::setNormalisedValue (*p, value);
    }

    for (const auto& assignment : o.paramTexts)
    {
        if (!assignment.contains ("="))
        {
            error = "--param-text \"" + assignment + "\" needs the form id=text";
            return false;
        }
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false);
        auto* p = plugin.findParameter (key);
        if (p == nullptr)
        {
            error = "no parameter \"" + key + "\"";
            return false;
        }
        const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
        HostedPlugin::setNormalisedValue (*p, p->getValueForText (text));
    }
    return true;
}

// A sample position of the input: a whole number inside it.
bool readChangeSample (const juce::String& option, const juce::String& text, int inputLength, int& sample,
                       juce::String& error)
{
    const auto parsed = parseWholeNumber (text);
    if (!parsed.has_value() || *parsed < 0 || *parsed >= inputLength)
    {
        error = option + ": the sample \"" + text + "\" must be a whole number inside the input (0.."
                + juce::String (inputLength - 1) + ")";
        return false;
    }
    sample = (int) *parsed;
    return true;
}

// --param-at sample:id=normalised and --bypass-at sample=0|1.
bool readTimedChanges (HostedPlugin& plugin, const Options& o, int inputLength,
                       std::vector<HostedPlugin::ParameterChange>& changes, juce::String& error)
{
    for (const auto& entry : o.paramsAt)
    {
        if (!entry.contains (":"))
        {
            error = "--param-at \"" + entry + "\" needs the form sample:id=value";
            return false;
        }
        HostedPlugin::ParameterChange change;
        if (!readChangeSample ("--param-at", entry.upToFirstOccurrenceOf (":", false, false), inputLength,
                               change.sample, error)
            || !readAssignment (plugin, "--param-at", entry.fromFirstOccurrenceOf (":", false, false), change.parameter,
                                change.value, error))
            return false;
        changes.push_back (change);
    }

    for (const auto& entry : o.bypassesAt)
    {
        const auto state = entry.fromLastOccurrenceOf ("=", false, false).trim();
        if (!entry.contains ("=") || (state != "0" && state != "1"))
        {
            error = "--bypass-at \"" + entry + "\" needs the form sample=0 or sample=1";
            return false;
        }
        HostedPlugin::ParameterChange change;
        change.parameter = plugin.getHostBypass();
        change.value = state == "1" ? 1.0f : 0.0f;
        if (change.parameter == nullptr)
        {
            error = "the plug-in has no host bypass switch";
            return false;
        }
        if (!readChangeSample ("--bypass-at", entry.upToLastOccurrenceOf ("=", false, false), inputLength,
                               change.sample, error))
            return false;
        changes.push_back (change);
    }
    return true;
}

bool loadStateFile (HostedPlugin& plugin, const juce::String& path, juce::String& error)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::MemoryBlock data;
    if (!file.existsAsFile() || !file.loadFileAsData (data))
    {
        error = "cannot read state file " + file.getFullPathName();
        return false;
    }
    plugin.setComponentState (data);
    return true;
}

// --air-frames-file: the song path goes into the state as the attribute the plug-in saves it
// under, and the state is restored, as when a project that names the song is opened.
bool applyAirFramesFile (HostedPlugin& plugin, const Options& o, juce::String& error)
{
    if (!o.has ("--air-frames-file"))
        return true;
    const auto text = o.get ("--air-frames-file");
    const auto song = juce::File::getCurrentWorkingDirectory().getChildFile (text);
    if (text.trim().isEmpty() || !song.existsAsFile())
    {
        error = "--air-frames-file: no song file at \"" + text + "\"";
        return false;
    }
    return plugin.setStateAttribute ("airFramesFile", song.getFullPathName(), error);
}

// How the host's transport runs while it renders.
struct Playback
{
    std::optional<juce::int64> playFrom; // none: the transport stays stopped
    double speed = 0.0;                  // wall-clock pace, times real time; 0: unpaced
};

constexpr juce::int64 latestPlayFrom = 1000000000000000; // far past any song, far from overflow
constexpr double slowestSpeed = 0.1, fastestSpeed = 16.0;

bool readPlayback (const Options& o, Playback& p, juce::String& error)
{
    if (o.has ("--play-from"))
    {
        const auto start = parseWholeNumber (o.get ("--play-from"));
        if (!start.has_value() || *start < 0 || *start > latestPlayFrom)
        {
            error = "--play-from must be a whole number of samples from 0 to " + juce::String (latestPlayFrom);
            return false;
        }
        p.playFrom = *start;
    }

    if (o.flag ("--realtime"))
        p.speed = 1.0;
    if (o.has ("--speed"))
    {
        double v = 0.0;
        if (!o.flag ("--realtime"))
        {
            error = "--speed needs --realtime";
            return false;
        }
        if (!parseNumberInRange (o.get ("--speed"), slowestSpeed, fastestSpeed, v))
        {
            error = "--speed must be between " + juce::String (slowestSpeed) + " and " + juce::String (fastestSpeed);
            return false;
        }
        p.speed = v;
    }
    return true;
}

// --seconds, --warmup and --repeat of perf.
bool readPerfSettings (const Options& o, PerfSettings& p, juce::String& error)
{
    if (o.has ("--seconds")
        && !parseNumberInRange (o.get ("--seconds"), 0.001, PerfSettings::maximumSeconds, p.seconds))
    {
        error = "--seconds must be between 0.001 and " + juce::String (PerfSettings::maximumSeconds);
        return false;
    }
    if (o.has ("--warmup")
        && !parseNumberInRange (o.get ("--warmup"), 0.0, PerfSettings::maximumSeconds, p.warmupSeconds))
    {
        error = "--warmup must be between 0 and " + juce::String (PerfSettings::maximumSeconds);
        return false;
    }
    if (o.has ("--repeat"))
    {
        const auto repeat = parseWholeNumber (o.get ("--repeat"));
        if (!repeat.has_value() || *repeat < 1 || *repeat > PerfSettings::maximumRepeat)
        {
            error = "--repeat must be a whole number from 1 to " + juce::String (PerfSettings::maximumRepeat);
            return false;
        }
        p.repeat = (int) *repeat;
    }
    return true;
}

bool saveStateFile (HostedPlugin& plugin, const juce::String& path, juce::String& error, juce::int64& size)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    const auto data = plugin.getComponentState();
    size = (juce::int64) data.getSize();
    if (!file.replaceWithData (data.getData(), data.getSize()))
    {
        error = "cannot write state file " + file.getFullPathName();
        return false;
    }
    return true;
}

// The input of render and perf: a file, played at its own rate unless --rate is given, or a
// generated signal of signalSeconds.
int readInput (const Options& o, int channels, double signalSeconds, RunSettings& s, juce::AudioBuffer<float>& input,
               juce::String& error)
{
    if (o.has ("--in"))
    {
        double fileRate = 0.0;
        auto read = readAudioFile (juce::File::getCurrentWorkingDirectory().getChildFile (o.get ("--in")), channels,
                                   fileRate, error);
        if (!read.has_value())
            return exitFailed;
        input = std::move (*read);

        // --rate overrides; the samples are then played at that rate as they are.
        if (!o.has ("--rate"))
        {
            if (!(fileRate >= minimumRate && fileRate <= maximumRate))
            {
                error = "the input file's rate " + juce::String (fileRate) + " Hz is not " + rateRangeText
                        + " (give --rate to play it at another rate)";
                return exitFailed;
            }
            s.rate = fileRate;
        }
    }

    if (o.has ("--signal"))
    {
        const double samples = std::round (signalSeconds * s.rate);
        if (samples > (double) maxRenderSamples)
        {
            error = "--seconds is too long for this rate";
            return exitUsage;
        }
        auto made = makeSignal (o.get ("--signal"), s.rate, (int) samples, channels, error);
        if (!made.has_value())
            return exitUsage;
        input = std::move (*made);
    }
    return exitOk;
}

//==============================================================================
int runInfo (const Options& o, juce::OutputStream& out, juce::String& error)
{
    const auto module = readModuleInfo (o.bundle);
    auto plugin = HostedPlugin::load (o.bundle, error);
    const auto* numeric = std::localeconv();
    writeJson (out,
               makeObject ({ { "module", describeModule (module) },
                             { "plugin", plugin != nullptr ? describePlugin (*plugin) : juce::var() },
                             { "loadError", error },
                             { "host", makeObject ({ { "locale", juce::String (std::setlocale (LC_NUMERIC, nullptr)) },
                                                     { "decimalPoint", juce::String (numeric->decimal_point) } }) } }));
    if (error.isEmpty() && module.error.isNotEmpty())
        error = module.error;
    return error.isEmpty() ? exitOk : exitFailed;
}

// The few facts a person checks after installing: who the plug-in is and what it costs.
int runSummary (HostedPlugin& plugin, const Options& o, juce::OutputStream& out, juce::String& error)
{
    RunSettings s;
    if (!readRunSettings (o, s, error))
        return exitUsage;
    if (!setLayout (plugin, s, error))
        return exitFailed;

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
    if (o.has ("--values"))
    {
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
    if (o.has ("--signal") && o.has ("--seconds") && !parseNumberInRange (o.get ("--seconds"), 0.0, 3600.0, seconds))
    {
        error = "--seconds must be between 0 and 3600";
        return exitUsage;
    }
    if (const auto read = readInput (o, plugin.getNumChannels(), seconds, s, input, error); read != exitOk)
        return read;

    // The state, with the song it names, reaches the plug-in before its first prepare, as
    // when a host opens a project.
    if (o.has ("--state-in") && !loadStateFile (plugin, o.get ("--state-in"), error))
        return exitFailed;
    if (!applyAirFramesFile (plugin, o, error))
        return exitFailed;
    std::vector<HostedPlugin::ParameterChange> changes;
    if (!applyParameters (plugin, o, error) || !readTimedChanges (plugin, o, input.getNumSamples(), changes, error))
        return exitUsage;

    plugin.prepare (s.rate, s.announcedBlock());
    plugin.setTransport (playback.playFrom);
    plugin.setPacing (playback.speed);
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto output = render (plugin, input, s.block, o.flag ("--compensate"), changes);
    const auto wallSeconds = (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0;

    const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (o.get ("--out"));
    if (!writeWavFile (outFile, output, s.rate, error))
        return exitFailed;

    juce::int64 stateSize = 0;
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
    if (o.has ("--in") == o.has ("--signal"))
    {
        error = "perf needs exactly one of --in and --signal";
        return exitUsage;
    }
    if (!readRunSettings (o, s, error) || !readPerfSettings (o, p, error))
        return exitUsage;
    if (!setLayout (plugin, s, error))
        return exitFailed;

    // A generated signal is looped like a file, so a few seconds of it serve any run.
    constexpr double generatedSeconds = 10.0;
    juce::AudioBuffer<float> input;
    if (const auto read = readInput (o, plugin.getNumChannels(), generatedSeconds, s, input, error); read != exitOk)
        return read;
    if (input.getNumSamples() == 0)
    {
        error = "the input has no samples to play";
        return exitFailed;
    }

    if (o.has ("--state-in") && !loadStateFile (plugin, o.get ("--state-in"), error))
        return exitFailed;
    if (!applyAirFramesFile (plugin, o, error))
        return exitFailed;
    if (!applyParameters (plugin, o, error))
        return exitUsage;

    plugin.prepare (s.rate, s.announcedBlock());
    auto report = describePerformance (measurePerformance (plugin, input, s.block, p));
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
    if (o.has ("--load") && !loadStateFile (plugin, o.get ("--load"), error))
        return exitFailed;
    if (!applyAirFramesFile (plugin, o, error))
        return exitFailed;
    if (!applyParameters (plugin, o, error))
        return exitUsage;

    juce::int64 size = 0;
    if (!saveStateFile (plugin, o.get ("--save"), error, size))
        return exitFailed;

    // The parameters that differ from their defaults, so a round trip can be checked.
    juce::Array<juce::var> changed;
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
    const auto here = juce::File::getCurrentWorkingDirectory();
    if (o.has ("--host-scale"))
    {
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
        const auto time = parseDecimal (grab.upToFirstOccurrenceOf (":", false, false));
        const auto path =
            grab.contains (":") && time.has_value() ? grab.fromFirstOccurrenceOf (":", false, false) : grab;
        if (time.has_value() && grab.contains (":"))
        {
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
    if (o.has ("--in") && o.has ("--signal"))
    {
        error = "editor takes at most one of --in and --signal";
        return exitUsage;
    }
    if (o.has ("--record") && !o.has ("--in") && !o.has ("--signal"))
    {
        error = "--record needs --in or --signal";
        return exitUsage;
    }
    if (!readRunSettings (o, s, error) || !readEditorSettings (o, e, error))
        return exitUsage;
    if (!setLayout (plugin, s, error))
        return exitFailed;

    // A generated signal plays in a loop, as a file does.
    constexpr double generatedSeconds = 10.0;
    juce::AudioBuffer<float> input;
    if (o.has ("--in") || o.has ("--signal"))
    {
        if (const auto read = readInput (o, plugin.getNumChannels(), generatedSeconds, s, input, error); read != exitOk)
            return read;
        if (input.getNumSamples() == 0)
        {
            error = "the input has no samples to play";
            return exitFailed;
        }
        e.input = &input;
    }
    e.rate = s.rate;
    e.block = s.block;

    if (o.has ("--state-in") && !loadStateFile (plugin, o.get ("--state-in"), error))
        return exitFailed;
    if (!applyAirFramesFile (plugin, o, error))
        return exitFailed;
    if (!applyParameters (plugin, o, error))
        return exitUsage;

    const auto result = runEditor (plugin, e, std::cout, error);
    juce::int64 stateSize = 0;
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
                                      if (verbose || line.startsWith ("FAIL"))
                                          std::cerr << line << std::endl;
                                  });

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
           "            (samples played so far) and \"quit\"; without --seconds the window stays until then.\n"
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
           "plug-in's threads that work on the wall clock see a live host. The host cannot see when\n"
           "the plug-in has finished loading a song: play long enough.\n"
           "An input file is played as it is at --rate (default: the file's rate); --compensate\n"
           "removes the reported latency from the output. Output goes to stdout as JSON (summary: text).\n";
}

int runCommand (const juce::StringArray& args, juce::OutputStream& out, juce::OutputStream& err)
{
    const auto options = parse (args);
    const juce::StringArray commands{ "summary", "info",  "params",   "latency", "render",
                                      "perf",    "state", "validate", "editor" };

    if (options.error.isNotEmpty() || !commands.contains (options.command))
    {
        err << (options.error.isNotEmpty() ? options.error : "unknown command " + options.command) << "\n"
            << usageText();
        return exitUsage;
    }

    juce::String error;
    int result = exitFailed;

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

    if (error.isNotEmpty())
        err << error << "\n";
    if (result == exitUsage)
        err << usageText();
    return result;
}

} // namespace OrvelHost
