#pragma once

#include "tools/host/HostedPlugin.h"
#include "tools/host/Perf.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// The command line of our host: its options and what the commands that load, prepare and feed
// the plug-in read from them, shared by every command.
namespace OrvelHost::CommandLine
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

/** The command, the bundle and the options; error is set for an unknown option or a missing value. */
Options parse (const juce::StringArray& args);

/** A decimal number written whole (parseDecimal) inside [minimum, maximum]. */
bool parseNumberInRange (const juce::String& text, double minimum, double maximum, double& value);

void writeJson (juce::OutputStream& out, const juce::var& value);
juce::var makeObject (const std::initializer_list<std::pair<const char*, juce::var>>& entries);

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

/** --rate, --block, --max-block and --layout. */
bool readRunSettings (const Options& o, RunSettings& s, juce::String& error);

/** The layout goes to the plug-in before prepare, as a host negotiates it. */
bool setLayout (HostedPlugin& plugin, const RunSettings& s, juce::String& error);

/** --param id=normalised and --param-text id=text, applied in that order. */
bool applyParameters (HostedPlugin& plugin, const Options& o, juce::String& error);

/** --param-at sample:id=normalised and --bypass-at sample=0|1. */
bool readTimedChanges (HostedPlugin& plugin, const Options& o, int inputLength,
                       std::vector<HostedPlugin::ParameterChange>& changes, juce::String& error);

bool loadStateFile (HostedPlugin& plugin, const juce::String& path, juce::String& error);
bool saveStateFile (HostedPlugin& plugin, const juce::String& path, juce::String& error, juce::int64& size);

/** The state a run starts from, in the order a host opening a project gives it: the state file
    named by stateOption (--state-in, or --load), the AIR frames song, then --param and
    --param-text. Returns an exit code. */
int applyStartingState (HostedPlugin& plugin, const Options& o, const juce::String& stateOption, juce::String& error);

/** --air-frames-file: the song path goes into the state as the attribute the plug-in saves it
    under, and the state is restored, as when a project that names the song is opened. */
bool applyAirFramesFile (HostedPlugin& plugin, const Options& o, juce::String& error);

// How the host's transport runs while it renders.
struct Playback
{
    std::optional<juce::int64> playFrom; // none: the transport stays stopped
    double speed = 0.0;                  // wall-clock pace, times real time; 0: unpaced
};

/** --play-from, --realtime and --speed. */
bool readPlayback (const Options& o, Playback& p, juce::String& error);

/** --seconds, --warmup and --repeat of perf. */
bool readPerfSettings (const Options& o, PerfSettings& p, juce::String& error);

/** The input of the commands that play audio: a file, played at its own rate unless --rate is
    given, or a generated signal of signalSeconds. Returns an exit code. */
int readInput (const Options& o, int channels, double signalSeconds, RunSettings& s, juce::AudioBuffer<float>& input,
               juce::String& error);

/** The input of a run that plays it in a loop: a file, or a generated signal of a few seconds,
    which serve any run looped; an empty input is an error. Returns an exit code. */
int readLoopedInput (const Options& o, int channels, RunSettings& s, juce::AudioBuffer<float>& input,
                     juce::String& error);

} // namespace OrvelHost::CommandLine
