#include "AirFramesSongs.h"
#include "E2eSupport.h"
#include "support/TemporaryFolder.h"

#include "tools/host/HostCommands.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// AIR frames as a user meets them in a host: a project names the song file, the host plays from
// the middle of the song in real time, the plug-in loads and analyses the song on its own threads,
// locks to the playing audio and corrects it. The sync thread's rounds run on the wall clock, so
// the runs that must lock play at a live host's pace until the output shows the lock, and only
// then four times as fast: a loaded machine makes them slower, never shorter of audio. The runs
// that must never lock are host processes of their own, paced at four times real time, and play
// the last 50 s of the 60 s song.

namespace
{
constexpr int playFrom = 480000; // 10 s into the song
constexpr int blockSize = 512;
const juce::String speed = "4";
constexpr int measuredAtLeast = 5 * 48000; // what must be left to measure after the lock

// AIR on with its own repair stages and auto gain off, so that apart from the AIR frames stage the
// plug-in is a fixed linear filter; the comb correction at 100 %, the monitor at +0 dB.
std::vector<std::pair<juce::String, float>> airFramesSettings (bool monitor, float buzz)
{
    return { { "airEnabled", 1.0f },   { "airDrOn", 0.0f },
             { "airDxOn", 0.0f },      { "autoGainEnabled", 0.0f },
             { "airFrComb", 1.0f },    { "airFrBuzz", buzz },
             { "airFrMonGain", 0.0f }, { "airFrMonitor", monitor ? 1.0f : 0.0f } };
}

juce::StringArray parameterArguments (const std::vector<std::pair<juce::String, float>>& settings)
{
    juce::StringArray args;
    for (const auto& [id, value] : settings)
        args.addArray ({ "--param", id + "=" + juce::String (value) });
    return args;
}

// The host program in a process of its own, started at once.
class HostRun
{
public:
    explicit HostRun (const juce::StringArray& args)
    {
        juce::StringArray command{ E2e::hostProgram().getFullPathName() };
        command.addArray (args);
        description = args.joinIntoString (" ");
        started = process.start (command, juce::ChildProcess::wantStdOut);
    }

    ~HostRun()
    {
        if (process.isRunning())
            process.kill();
    }

    // Waits for the run and returns its report, recording a failure when it did not finish well.
    juce::var finish()
    {
        if (!started || !process.waitForProcessToFinish (180000))
        {
            process.kill();
            ADD_FAILURE() << "the host did not run to its end: " << description;
            return {};
        }
        // A process killed by a signal reports exit code 0: the report shows that it finished.
        const auto report = juce::JSON::parse (process.readAllProcessOutput());
        EXPECT_EQ (process.getExitCode(), 0u) << description;
        EXPECT_TRUE (report.isObject()) << "no report from " << description;
        return report;
    }

private:
    juce::ChildProcess process;
    juce::String description;
    bool started = false;
};

class AirFramesRendering : public ::testing::Test
{
protected:
    testing_support::TemporaryFolder scratch{ "orvel-e2e" };
    juce::String bundlePath = E2e::bundle().getFullPathName();

    juce::String path (const char* name) const { return scratch.folder.getChildFile (name).getFullPathName(); }

    juce::String writeInput (const char* name, const juce::AudioBuffer<float>& buffer) const
    {
        juce::String error;
        EXPECT_TRUE (OrvelHost::writeWavFile (juce::File (path (name)), buffer, E2e::songRate, error)) << error;
        return path (name);
    }

    juce::AudioBuffer<float> readOutput (const char* name) const
    {
        double rate = 0.0;
        juce::String error;
        auto read = OrvelHost::readAudioFile (juce::File (path (name)), 2, rate, error);
        EXPECT_TRUE (read.has_value()) << error;
        return read.has_value() ? std::move (*read) : juce::AudioBuffer<float>();
    }

    // A paced render from the middle of the song with the transport playing (or stopped).
    juce::StringArray pacedRender (const juce::String& input, const char* output, bool playing,
                                   const juce::StringArray& more) const
    {
        juce::StringArray args{ "render",     bundlePath,    "--in",    input,
                                "--out",      path (output), "--block", juce::String (blockSize),
                                "--realtime", "--speed",     speed };
        if (playing)
            args.addArray ({ "--play-from", juce::String (playFrom) });
        args.addArray (more);
        return args;
    }
};

// The input through a fresh instance in this process, unpaced and with no song loaded.
juce::AudioBuffer<float> renderWithoutSong (const std::vector<std::pair<juce::String, float>>& settings,
                                            const juce::AudioBuffer<float>& input)
{
    auto plugin = E2e::loadPlugin();
    if (plugin == nullptr || !E2e::setParameters (*plugin, settings))
        return {};
    plugin->prepare (E2e::songRate, blockSize);
    return OrvelHost::render (*plugin, input, blockSize);
}

// The input through a prepared instance with the transport playing from playFrom, in blocks at a
// live host's pace until an output block first differs in any bit from the same block of
// `beforeLock`, then at four times real time. The pace never makes up for a late block (a
// loaded machine plays slower, never in a burst the sync thread cannot follow).
struct PacedRender
{
    juce::AudioBuffer<float> output;
    double wallSeconds = 0.0;
};

PacedRender renderUntilLocked (OrvelHost::HostedPlugin& plugin, const juce::AudioBuffer<float>& input,
                               const juce::AudioBuffer<float>& beforeLock)
{
    PacedRender r{ input, 0.0 };
    bool locked = false;
    plugin.setTransport (playFrom);
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    double dueMs = startMs;
    const int total = r.output.getNumSamples();
    for (int start = 0; start < total; start += blockSize)
    {
        const int length = std::min (blockSize, total - start);
        juce::AudioBuffer<float> block (r.output.getArrayOfWritePointers(), r.output.getNumChannels(), start, length);
        plugin.process (block, length);
        for (int c = 0; c < block.getNumChannels() && !locked; ++c)
            locked = std::memcmp (block.getReadPointer (c), beforeLock.getReadPointer (c, start),
                                  sizeof (float) * (size_t) length)
                     != 0;

        const double pace = locked ? 4.0 : 1.0;
        dueMs = std::max (dueMs, juce::Time::getMillisecondCounterHiRes()) + 1000.0 * length / (E2e::songRate * pace);
        for (double left = dueMs - juce::Time::getMillisecondCounterHiRes(); left >= 1.0;
             left = dueMs - juce::Time::getMillisecondCounterHiRes())
            OrvelHost::HostedPlugin::pumpMessages ((int) left);
    }
    r.wallSeconds = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    return r;
}

// The first sample at which any channel of the two buffers differs in any bit; -1 for none.
int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 0;
    int first = -1;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < (first < 0 ? a.getNumSamples() : first); ++i)
            if (std::memcmp (a.getReadPointer (c) + i, b.getReadPointer (c) + i, sizeof (float)) != 0)
                first = i;
    return first;
}

// 10 log10 of the energy of `signal` over the energy of `signal - estimate`, both channels,
// samples [from, end): how far the estimate's error lies below the signal.
double errorBelowDb (const juce::AudioBuffer<float>& signal, const juce::AudioBuffer<float>& estimate, int from)
{
    double power = 0.0, error = 0.0;
    for (int c = 0; c < signal.getNumChannels(); ++c)
        for (int i = from; i < signal.getNumSamples(); ++i)
        {
            const double s = signal.getSample (c, i), d = (double) estimate.getSample (c, i) - s;
            power += s * s;
            error += d * d;
        }
    return 10.0 * std::log10 (power / error);
}

juce::AudioBuffer<float> difference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> d (a);
    for (int c = 0; c < d.getNumChannels(); ++c)
        d.addFrom (c, 0, b, c, 0, d.getNumSamples(), -1.0f);
    return d;
}
} // namespace

// The monitor plays what the correction removes: silence until the song locks, then the comb. A
// stopped transport never locks, and a song without a grid changes nothing.
TEST_F (AirFramesRendering, OnlyAPlayingGriddedSongIsCorrected)
{
    const auto& gridded = E2e::griddedSong();
    const auto& plain = E2e::plainSong();
    ASSERT_EQ (gridded.song.getNumSamples(), E2e::songLength);
    ASSERT_EQ (plain.getNumSamples(), E2e::songLength);
    const auto griddedInput = writeInput ("gridded.wav", E2e::tailOf (gridded.song, playFrom));
    const auto plainPart = E2e::tailOf (plain, playFrom);
    const auto plainInput = writeInput ("plain.wav", plainPart);

    auto stoppedArgs = parameterArguments (airFramesSettings (true, 0.0f));
    stoppedArgs.addArray ({ "--air-frames-file", gridded.file.getFullPathName() });
    const auto normal = airFramesSettings (false, 1.0f);
    auto gridlessSong = parameterArguments (normal);
    gridlessSong.addArray ({ "--air-frames-file", E2e::plainSongFile().getFullPathName() });
    HostRun stopped (pacedRender (griddedInput, "stopped.wav", false, stoppedArgs));
    HostRun gridless (pacedRender (plainInput, "gridless.wav", true, gridlessSong));
    const auto unloaded = renderWithoutSong (normal, plainPart);

    // The monitor plays in this process while the two hosts run.
    juce::AudioBuffer<float> silent (2, E2e::songLength - playFrom);
    silent.clear();
    auto plugin = E2e::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (E2e::setParameters (*plugin, airFramesSettings (true, 0.0f)));
    juce::String error;
    ASSERT_TRUE (plugin->setStateAttribute ("airFramesFile", gridded.file.getFullPathName(), error)) << error;
    plugin->prepare (E2e::songRate, blockSize);
    const auto playing = renderUntilLocked (*plugin, E2e::tailOf (gridded.song, playFrom), silent);

    const auto stoppedReport = stopped.finish();
    gridless.finish();

    // 50 s of audio at four times real time.
    EXPECT_GE ((double) stoppedReport["wallSeconds"], 12.4) << "the host did not pace the blocks";

    // The monitor is not delayed: it sits on the input's samples.
    const auto& played = playing.output;
    const auto comb = E2e::tailOf (gridded.comb, playFrom);
    const int locked = firstDifference (played, silent);
    ASSERT_GE (locked, 0) << "the monitor stayed silent: the song never locked within " << playing.wallSeconds << " s";
    ASSERT_LT (locked, played.getNumSamples() - measuredAtLeast) << "locked too late to measure";
    const double combErrorBelow = errorBelowDb (comb, played, locked);
    EXPECT_GE (combErrorBelow, 12.0);
    RecordProperty ("monitorCombErrorBelowDb", std::to_string (combErrorBelow));
    RecordProperty ("lockedAfterSeconds", std::to_string (locked / E2e::songRate));

    // The song that lock shows loaded in time was loaded in time here too, but the transport
    // never gave the sync a position.
    EXPECT_EQ (firstDifference (readOutput ("stopped.wav"), silent), -1) << "a stopped host locked";

    // The failed analysis of a song without a grid ends long before the gridded song locks.
    EXPECT_EQ (firstDifference (readOutput ("gridless.wav"), unloaded), -1)
        << "a song without a frame grid changed the audio";
}

// A project saved with the song and opened in a fresh host: the state names the song before the
// first prepare, the song loads and locks again, and normal mode takes the comb and the buzz out.
TEST_F (AirFramesRendering, ARestoredSongLocksAgainAndLowersTheArtefacts)
{
    const auto& gridded = E2e::griddedSong();
    ASSERT_EQ (gridded.song.getNumSamples(), E2e::songLength);
    const auto songPart = E2e::tailOf (gridded.song, playFrom);
    const auto normal = airFramesSettings (false, 1.0f);

    juce::StringArray save{ "state",  bundlePath,          "--air-frames-file", gridded.file.getFullPathName(),
                            "--save", path ("project.bin") };
    save.addArray (parameterArguments (normal));
    HostRun (save).finish();
    juce::MemoryBlock project;
    ASSERT_TRUE (juce::File (path ("project.bin")).loadFileAsData (project));

    // What the plug-in makes of the song and of the song without its artefacts, with nothing loaded.
    const auto unloaded = renderWithoutSong (normal, songPart);
    const auto clean = renderWithoutSong (normal, E2e::tailOf (gridded.clean, playFrom));

    // The project opened in a fresh instance: the state reaches it before its first prepare.
    auto plugin = E2e::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    plugin->setComponentState (project);
    plugin->prepare (E2e::songRate, blockSize);
    const auto opened = renderUntilLocked (*plugin, songPart, unloaded);

    const auto& played = opened.output;
    const int locked = firstDifference (played, unloaded);
    ASSERT_GE (locked, 0) << "the restored song never locked within " << opened.wallSeconds << " s";
    ASSERT_LT (locked, played.getNumSamples() - measuredAtLeast) << "locked too late to measure";

    // The artefacts as they leave the plug-in: the song's output less the clean song's, without
    // and with the correction.
    const int from = locked + blockSize; // past the block in which the lock came
    const double lowered = errorBelowDb (difference (unloaded, clean), difference (unloaded, played), from);
    EXPECT_GE (lowered, 10.0);
    RecordProperty ("normalModeArtefactLoweredDb", std::to_string (lowered));
}

// The options that play a song refuse what they cannot mean, with a message, before any audio.
TEST_F (AirFramesRendering, PlaybackOptionsRefuseBadInput)
{
    struct Case
    {
        juce::StringArray extra;
        int exitCode;
        const char* message; // a part of the error message
    };
    const auto folder = scratch.folder.getFullPathName();
    const Case cases[] = {
        { { "--play-from", "-1" }, 2, "--play-from must be a whole number" },
        { { "--play-from", "1.5" }, 2, "--play-from must be a whole number" },
        { { "--play-from", "10s" }, 2, "--play-from must be a whole number" },
        { { "--play-from", "1000000000000001" }, 2, "--play-from must be a whole number" },
        { { "--play-from", "99999999999999999999" }, 2, "--play-from must be a whole number" },
        { { "--play-from" }, 2, "needs a value" },
        { { "--speed", "2" }, 2, "--speed needs --realtime" },
        { { "--realtime", "--speed", "0" }, 2, "--speed must be between 0.1 and 16" },
        { { "--realtime", "--speed", "-1" }, 2, "--speed must be between" },
        { { "--realtime", "--speed", "17" }, 2, "--speed must be between" },
        { { "--realtime", "--speed", "fast" }, 2, "--speed must be between" },
        { { "--air-frames-file", path ("missing.wav") }, 1, "no song file at" },
        { { "--air-frames-file", folder }, 1, "no song file at" },
        { { "--air-frames-file", "" }, 1, "no song file at" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray args{
            "render", bundlePath, "--signal", "noise", "--seconds", "0.1", "--out", path ("x.wav")
        };
        args.addArray (c.extra);
        juce::MemoryOutputStream out, err;
        const int exitCode = OrvelHost::runCommand (args, out, err);
        const auto line = c.extra.joinIntoString (" ");
        EXPECT_EQ (exitCode, c.exitCode) << line;
        EXPECT_TRUE (err.toString().contains (c.message)) << line << "\n" << err.toString();
        EXPECT_FALSE (juce::File (path ("x.wav")).exists()) << line << ": no audio is written";
    }

    // The state command takes the song too, and writes no state for a missing one.
    juce::MemoryOutputStream out, err;
    EXPECT_EQ (
        OrvelHost::runCommand (
            { "state", bundlePath, "--air-frames-file", path ("missing.wav"), "--save", path ("y.bin") }, out, err),
        1);
    EXPECT_TRUE (err.toString().contains ("no song file at")) << err.toString();
    EXPECT_FALSE (juce::File (path ("y.bin")).exists());
}
