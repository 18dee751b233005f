/*
 * Turns the host tool's command line into an Options record, then reads groups of those options
 * into run, playback and performance settings, plug-in state and input audio. parse only sorts
 * arguments into the command, the bundle path, flags and option values; the read and apply
 * functions check the values later, each for its own group. Each of those functions reports
 * failure through an error string, with either a bool or an exit code. applyStartingState fixes
 * the order of setup: the state file, then the air-frames file, then --param and --param-text.
 * Parameters given on the command line therefore override whatever the loaded state set.
 */
#include "tools/host/CommandOptions.h"

#include "tools/host/Render.h"
#include "tools/host/TextNumbers.h"

#include <cmath>

namespace OrvelHost::CommandLine
{

namespace
{
// Options that take no value; parse records only that they are present.
const juce::StringArray flagNames{ "--compensate", "--verbose", "--realtime", "--stdin" };
// Each of these names takes the next argument as its value, even when that argument looks like
// another option.
const juce::StringArray valueNames{
    "--values",    "--rate",  "--block", "--in",        "--signal",     "--seconds",        "--out",       "--state-in",
    "--state-out", "--save",  "--load",  "--param",     "--param-text", "--param-at",       "--bypass-at", "--layout",
    "--max-block", "--level", "--seed",  "--play-from", "--speed",      "--air-frames-file"
};
const juce::StringArray perfValueNames{ "--warmup", "--repeat" };
const juce::StringArray editorValueNames{ "--host-scale", "--record", "--log", "--loop", "--grab" };

// Shared by --rate and by an input file's own rate. rateRangeText must match these bounds because
// error messages quote it.
constexpr double minimumRate = 8000.0, maximumRate = 768000.0;
const juce::String rateRangeText = "between 8000 and 768000";

constexpr juce::int64 latestPlayFrom = 1000000000000000; // far past any song, far from overflow
// Inclusive bounds for --speed, as parseNumberInRange checks them.
constexpr double slowestSpeed = 0.1, fastestSpeed = 16.0;

// "id=normalised": the parameter and its value, or an error naming the option.
bool readAssignment (HostedPlugin& plugin, const juce::String& option, const juce::String& assignment,
                     HostedPlugin::HostedParameter*& parameter, float& value, juce::String& error)
{
    if (!assignment.contains ("="))
    {
        error = option + " \"" + assignment + "\" needs the form id=value";
        return false;
    }
    // The key is everything before the last "=", so an id that contains "=" still parses:
    // "a=b=0.5" gives key "a=b" and value "0.5".
    const auto key = assignment.upToLastOccurrenceOf ("=", false, false);
    parameter = plugin.findParameter (key);
    if (parameter == nullptr)
    {
        error = "no parameter \"" + key + "\" (use a VST3 id, a parameter ID or a name)";
        return false;
    }
    double v = 0.0;
    // The value must be normalised and inclusive of its ends, so "gain=1.2" or "gain=-0.1" is
    // rejected.
    if (!parseNumberInRange (assignment.fromLastOccurrenceOf ("=", false, false), 0.0, 1.0, v))
    {
        error = option + " " + key + ": the value must be normalised, 0..1";
        return false;
    }
    value = (float) v;
    return true;
}

// A sample position of the input: a whole number inside it.
bool readChangeSample (const juce::String& option, const juce::String& text, int inputLength, int& sample,
                       juce::String& error)
{
    const auto parsed = parseWholeNumber (text);
    // The valid range is 0 to inputLength - 1, so an empty input rejects every sample and the
    // message shows "0..-1".
    if (!parsed.has_value() || *parsed < 0 || *parsed >= inputLength)
    {
        error = option + ": the sample \"" + text + "\" must be a whole number inside the input (0.."
                + juce::String (inputLength - 1) + ")";
        return false;
    }
    sample = (int) *parsed;
    return true;
}
} // namespace

Options parse (const juce::StringArray& args)
{
    Options o;
    // At least a command and a bundle are needed before any option.
    if (args.size() < 2)
    {
        o.error = "missing command or bundle";
        return o;
    }

    o.command = args[0];
    // A relative bundle path is taken from the working directory.
    o.bundle = juce::File::getCurrentWorkingDirectory().getChildFile (args[1]);

    // Options start after the command and the bundle. Repeatable ones keep the order they were
    // given in.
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
            // The pre-increment skips the consumed value, so the loop never reads it as an option
            // name.
            const auto value = args[++i];
            // These five options may repeat and are collected into lists. Every other valued
            // option goes into the map, where the last occurrence wins.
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
            // Parsing stops at the first unknown name and returns what was read so far, so callers
            // must check o.error before using o.
            o.error = "unknown option " + key;
            return o;
        }
    }
    return o;
}

bool parseNumberInRange (const juce::String& text, double minimum, double maximum, double& value)
{
    const auto parsed = parseDecimal (text);
    // Both bounds are inclusive. On failure value is left untouched.
    if (!parsed.has_value() || *parsed < minimum || *parsed > maximum)
        return false;
    value = *parsed;
    return true;
}

void writeJson (juce::OutputStream& out, const juce::var& value) { out << juce::JSON::toString (value, false) << "\n"; }

juce::var makeObject (const std::initializer_list<std::pair<const char*, juce::var>>& entries)
{
    // The var takes ownership of the DynamicObject through its reference count.
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : entries)
        object->setProperty (key, value);
    return juce::var (object);
}

// Only options that are present change s; the rest keep their defaults. It returns at the first
// bad value, and fields read before it may already be set.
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
        // The floor test rejects fractions: "512.5" is in range but fails, while "512" passes.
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
        // "stereo" leaves s.layout as it already is; only "mono" replaces it. Surrounding spaces
        // are trimmed.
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

bool setLayout (HostedPlugin& plugin, const RunSettings& s, juce::String& error)
{
    if (!plugin.setMainLayout (s.layout))
    {
        // layoutName comes from readRunSettings, so without --layout the message shows its default
        // name.
        error = "the plug-in refuses the " + s.layoutName + " layout";
        return false;
    }
    return true;
}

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
        // Unlike readAssignment, this splits at the first "=", so the text may contain "=":
        // "mode=a=b" sets mode from the text "a=b".
        const auto key = assignment.upToFirstOccurrenceOf ("=", false, false);
        auto* p = plugin.findParameter (key);
        if (p == nullptr)
        {
            error = "no parameter \"" + key + "\"";
            return false;
        }
        const auto text = assignment.fromFirstOccurrenceOf ("=", false, false);
        // The plug-in converts the text to a normalised value.
        HostedPlugin::setNormalisedValue (*p, p->getValueForText (text));
    }
    return true;
}

// Changes are appended in option order, --param-at entries before --bypass-at entries, and are not
// sorted by sample.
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
        // The entry is split at its first ":": "4800:gain=0.5" gives sample 4800, parameter gain
        // and value 0.5.
        if (!readChangeSample ("--param-at", entry.upToFirstOccurrenceOf (":", false, false), inputLength,
                               change.sample, error)
            || !readAssignment (plugin, "--param-at", entry.fromFirstOccurrenceOf (":", false, false), change.parameter,
                                change.value, error))
            return false;
        changes.push_back (change);
    }

    for (const auto& entry : o.bypassesAt)
    {
        // The state is the trimmed text after the last "=", and the sample is the text before it;
        // "100=1" switches bypass on at sample 100.
        const auto state = entry.fromLastOccurrenceOf ("=", false, false).trim();
        if (!entry.contains ("=") || (state != "0" && state != "1"))
        {
            error = "--bypass-at \"" + entry + "\" needs the form sample=0 or sample=1";
            return false;
        }
        HostedPlugin::ParameterChange change;
        change.parameter = plugin.getHostBypass();
        change.value = state == "1" ? 1.0f : 0.0f;
        // This is checked after the form, so a malformed entry is reported first even when the
        // plug-in has no bypass switch.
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
    // A missing file and a failed read give the same message.
    if (!file.existsAsFile() || !file.loadFileAsData (data))
    {
        error = "cannot read state file " + file.getFullPathName();
        return false;
    }
    plugin.setComponentState (data);
    return true;
}

bool applyAirFramesFile (HostedPlugin& plugin, const Options& o, juce::String& error)
{
    // The option is optional; without it this does nothing and succeeds.
    if (!o.has ("--air-frames-file"))
        return true;
    const auto text = o.get ("--air-frames-file");
    const auto song = juce::File::getCurrentWorkingDirectory().getChildFile (text);
    // Blank text is rejected before the existence check.
    if (text.trim().isEmpty() || !song.existsAsFile())
    {
        error = "--air-frames-file: no song file at \"" + text + "\"";
        return false;
    }
    // The song is stored as an absolute path in the plug-in's state.
    return plugin.setStateAttribute ("airFramesFile", song.getFullPathName(), error);
}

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

    // --realtime alone plays at speed 1. --speed is accepted only together with --realtime and
    // then replaces that 1.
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
    // size is set from the state before the write, even if the write then fails.
    size = (juce::int64) data.getSize();
    if (!file.replaceWithData (data.getData(), data.getSize()))
    {
        error = "cannot write state file " + file.getFullPathName();
        return false;
    }
    return true;
}

int readInput (const Options& o, int channels, double signalSeconds, RunSettings& s, juce::AudioBuffer<float>& input,
               juce::String& error)
{
    // --in is read first. If --signal is also given, its generated signal replaces the file's
    // samples below.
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
            // The negated test also rejects a NaN or zero rate from the file.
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
        // For example, 10 seconds at 48000 Hz gives 480000 samples. A count above maxRenderSamples
        // is rejected before any allocation.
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

int applyStartingState (HostedPlugin& plugin, const Options& o, const juce::String& stateOption, juce::String& error)
{
    // File problems return exitFailed, while bad parameter assignments return exitUsage.
    if (o.has (stateOption) && !loadStateFile (plugin, o.get (stateOption), error))
        return exitFailed;
    if (!applyAirFramesFile (plugin, o, error))
        return exitFailed;
    if (!applyParameters (plugin, o, error))
        return exitUsage;
    return exitOk;
}

int readLoopedInput (const Options& o, int channels, RunSettings& s, juce::AudioBuffer<float>& input,
                     juce::String& error)
{
    // Only used when --signal asks for a generated input.
    constexpr double generatedSeconds = 10.0;
    if (const auto read = readInput (o, channels, generatedSeconds, s, input, error); read != exitOk)
        return read;
    // Without --in or --signal the buffer stays as the caller passed it, and an empty buffer is
    // refused here.
    if (input.getNumSamples() == 0)
    {
        error = "the input has no samples to play";
        return exitFailed;
    }
    return exitOk;
}

} // namespace OrvelHost::CommandLine
