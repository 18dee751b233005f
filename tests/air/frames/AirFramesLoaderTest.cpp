/*
 * Exercises the song loader end to end: WAV files are written to a temporary folder, a load is
 * started on an AirFrames object, the test polls its load state until it is final, and the
 * published song is copied out through inspectSong. The analysis is swapped in with setAnalyser,
 * so a test can skip it with silent corrections, return a fixed summary, block, fail or throw, or
 * use the real frame-grid analysis when none is set. The usual order is setAnalyser, then prepare
 * with the host rate, then startLoad. A load started before any prepare reads and analyses the
 * file, then waits in the analysing state until a rate arrives. Each test checks what the object
 * exposes afterwards: load and sync states, the status line, progress, the measurement count and
 * the published song.
 */
#include "air/AirFrames.h"

#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace
{
// A folder of test songs that goes away with the test.
struct SongFolder
{
    // Only supplies a unique path. The folder is created at that path and removed with its
    // contents by the destructor.
    juce::TemporaryFile temp;
    juce::File dir;

    SongFolder()
        : dir (temp.getFile())
    {
        dir.createDirectory();
    }
    // Removes everything the tests wrote, including the subfolder made to look like a WAV file.
    ~SongFolder() { dir.deleteRecursively(); }

    // Channel c, sample i = the given function of both.
    juce::File write (const juce::String& name, double rate, int channels, int samples,
                      const std::function<float (int, int)>& value, int bits = 32) const
    {
        // JUCE's FileOutputStream appends to an existing file. Without this delete, writing
        // "song.wav" again would put the new WAV after the old bytes.
        const auto file = dir.getChildFile (name);
        file.deleteFile();
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, value (c, i));
        juce::WavAudioFormat wav;
        // The writer owns the stream and completes the WAV header when it is destroyed. That
        // happens when this function returns, so the file is whole before any load reads it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (file), rate, (unsigned int) channels, bits, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, samples);
        return file;
    }
};

// Corrections of silence for every channel: what the song's building does, without the analysis.
AirFramesAnalysis silentCorrections (std::vector<std::vector<float>>& channels, int channelCount, double, GridProgress,
                                     const std::atomic<bool>*)
{
    // Marks success with one zero-filled comb and buzz per channel, each as long as that channel's
    // data. Every other field of the summary keeps its default.
    AirFramesAnalysis result;
    result.ok = true;
    result.channels = channelCount;
    for (size_t c = 0; c < (size_t) channelCount; ++c)
    {
        result.comb[c].assign (channels[c].size(), 0.0f);
        result.buzz[c].assign (channels[c].size(), 0.0f);
    }
    return result;
}

// Each channel gets a sine whose frequency grows with the channel number, plus a 0.01 offset per
// channel, so channels differ and the mono mix can be checked. Channel 0 never exceeds 0.3, and
// channel 1 at sample 0 is 0.01.
float testSignal (int c, int i) { return 0.3f * std::sin (0.01f * (float) i * (float) (c + 1)) + 0.01f * (float) c; }

// Waits (bounded) for the load to end in one of its final states.
int finishedState (const AirFrames& frames, int timeoutMs = 60000)
{
    // Polls every 5 ms. It treats every state at or above loadReady as final, which relies on the
    // final states following loadReady in the enum. On timeout it returns whatever state holds, so
    // the failing assertion shows where the load stopped.
    for (int waited = 0; waited < timeoutMs; waited += 5)
    {
        const int state = frames.getLoadState();
        if (state >= AirFrames::loadReady)
            return state;
        juce::Thread::sleep (5);
    }
    return frames.getLoadState();
}

// A copy of the published song. Length and channels stay at -1 when no song is published.
struct SongFigures
{
    std::int64_t length = -1;
    int channels = -1;
    size_t combSizes[2]{}, buzzSizes[2]{}, monoSize = 0;
    float combScale0 = 0.0f;
    std::vector<float> mono;
    std::vector<std::int16_t> comb0;
    double rate = 0.0;
};

// Copies the values inside the callback, so they stay valid after inspectSong returns and after
// the song is cleared or rebuilt.
SongFigures figures (AirFrames& frames)
{
    SongFigures f;
    frames.inspectSong (
        [&f] (const AirFramesSong* song)
        {
            // The callback gets null when no song is published, and the defaults then mark it
            // absent.
            if (song == nullptr)
                return;
            f.length = song->length;
            f.channels = song->channels;
            for (int c = 0; c < 2; ++c)
            {
                f.combSizes[c] = song->comb[c].size();
                f.buzzSizes[c] = song->buzz[c].size();
            }
            f.monoSize = song->mono.size();
            f.mono = song->mono;
            f.comb0 = song->comb[0];
            f.combScale0 = song->combScale[0];
            f.rate = song->sampleRate;
        });
    return f;
}
} // namespace

TEST (AirFramesLoader, SignalsAreBuiltAtTheHostRate)
{
    SongFolder folder;
    struct Row
    {
        const char* label;
        double fileRate, hostRate;
        int fileChannels;
        int samples;
    };
    const Row rows[] = {
        { "44.1 kHz file, 48 kHz host", 44100.0, 48000.0, 2, 44100 },
        { "equal rates", 48000.0, 48000.0, 2, 40000 },
        { "mono file", 48000.0, 48000.0, 1, 30000 },
        { "six channels", 48000.0, 48000.0, 6, 30000 },
    };
    for (const auto& row : rows)
    {
        // The same name is rewritten for every row, so each row loads a fresh file.
        const auto file = folder.write ("song.wav", row.fileRate, row.fileChannels, row.samples, testSignal);
        AirFrames frames;
        // Silent corrections skip the grid analysis, so these short sine files still reach
        // loadReady.
        frames.setAnalyser (silentCorrections);
        frames.prepare (row.hostRate);
        frames.startLoad (file.getFullPathName());
        ASSERT_EQ (finishedState (frames), AirFrames::loadReady) << row.label << ": " << frames.getStatus();
        EXPECT_EQ (frames.getSyncState(), AirFrames::syncSearching) << row.label;
        EXPECT_EQ (frames.getProgress(), 1.0f) << row.label;
        EXPECT_EQ (frames.getMeasurementCount(), 1) << row.label;

        const auto f = figures (frames);
        // Equal rates keep the sample count. Otherwise the length is the count divided by fileRate
        // / hostRate and floored, so 44100 samples at 44.1 kHz become about 48000 at 48 kHz.
        const auto expected = row.fileRate == row.hostRate
                                  ? (std::int64_t) row.samples
                                  : (std::int64_t) std::floor (row.samples / (row.fileRate / row.hostRate));
        // Only the first two channels are kept. A mono file publishes one channel with empty
        // second comb and buzz, and a six-channel file publishes two.
        const int channels = std::min (row.fileChannels, 2);
        EXPECT_EQ (f.rate, row.hostRate) << row.label;
        EXPECT_EQ (f.length, expected) << row.label;
        EXPECT_EQ (f.channels, channels) << row.label;
        EXPECT_EQ ((std::int64_t) f.monoSize, expected) << row.label;
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ ((std::int64_t) f.combSizes[c], c < channels ? expected : 0) << row.label << " channel " << c;
            EXPECT_EQ ((std::int64_t) f.buzzSizes[c], c < channels ? expected : 0) << row.label << " channel " << c;
        }
        // The silent corrections keep the smallest scale.
        EXPECT_EQ (f.combScale0, 1e-9f / 32767.0f) << row.label;

        // Mono is checked only at equal rates, where samples are not resampled. It is channel 0
        // alone, or the mean of channels 0 and 1 whatever the file's count.
        if (row.fileRate == row.hostRate)
            for (int i : { 0, 1, 777, row.samples - 1 })
            {
                const float mix = channels == 1 ? testSignal (0, i) : (testSignal (0, i) + testSignal (1, i)) * 0.5f;
                EXPECT_FLOAT_EQ (f.mono[(size_t) i], mix) << row.label << " sample " << i;
            }
        // A successful status starts with the file name, then two spaces and the grid summary.
        EXPECT_TRUE (frames.getStatus().startsWith ("song.wav:  grid ")) << row.label;
    }
}

TEST (AirFramesLoader, CorrectionsAndSummaryComeFromTheAnalysis)
{
    SongFolder folder;
    const auto file = folder.write ("tune.wav", 48000.0, 2, 48000, testSignal);

    struct Row
    {
        int parts;
        const char* status;
    };
    for (const Row row :
         { Row{ 1, "tune.wav:  grid 46.9 Hz,  12 grid tones,  comb -41.2 dB,  buzz -48.0 dB" },
           Row{ 3,
                "tune.wav:  grid 46.9 Hz,  12 grid tones,  comb -41.2 dB,  buzz -48.0 dB,  stitched from 3 parts" } })
    {
        AirFrames frames;
        // The fixed summary shows how the status is formatted. 46.875 Hz prints as 46.9, the two
        // tone counts 5 and 7 are summed to 12, -47.96 dB prints as -48.0, and parts above 1 add
        // the stitched note.
        frames.setAnalyser (
            [&row] (std::vector<std::vector<float>>& channels, int, double, GridProgress progress,
                    const std::atomic<bool>*)
            {
                AirFramesAnalysis result;
                result.ok = true;
                result.channels = (int) channels.size();
                result.gridHz = 46.875;
                result.gridToneCount[0] = 5;
                result.gridToneCount[1] = 7;
                result.parts = row.parts;
                result.combDb = -41.2;
                result.buzzDb = -47.96;
                for (int c = 0; c < result.channels; ++c)
                {
                    // Uses the file's own audio as the comb, so the 16-bit packing can be checked
                    // against testSignal.
                    result.comb[c] = channels[(size_t) c];
                    result.buzz[c].assign (channels[(size_t) c].size(), 0.0f);
                }
                // Reports half-way progress through the callback the loader hands in.
                progress (0.5);
                return result;
            });
        frames.prepare (48000.0);
        frames.startLoad (file.getFullPathName());
        ASSERT_EQ (finishedState (frames), AirFrames::loadReady);
        EXPECT_EQ (frames.getStatus(), juce::String (row.status));

        // The comb of channel 0 is the file's channel 0, packed to 16 bits against its peak.
        const auto f = figures (frames);
        float peak = 0.0f;
        for (int i = 0; i < 48000; ++i)
            peak = std::max (peak, std::abs (testSignal (0, i)));
        // The scale is the channel's peak over 32767, so each unpacked sample lies within half a
        // step of the original.
        EXPECT_FLOAT_EQ (f.combScale0, peak / 32767.0f);
        for (int i : { 0, 100, 4000, 47999 })
            EXPECT_NEAR ((float) f.comb0[(size_t) i] * f.combScale0, testSignal (0, i), f.combScale0 * 0.5f);
    }
}

TEST (AirFramesLoader, UnreadableFilesAndFailedAnalyses)
{
    SongFolder folder;
    const auto good = folder.write ("good.wav", 48000.0, 2, 48000, testSignal, 16);

    // A WAV cut short: its header announces more audio than it holds.
    juce::MemoryBlock bytes;
    good.loadFileAsData (bytes);
    const auto truncated = folder.dir.getChildFile ("cut.wav");
    // Keeps only half the bytes. The header survives while the audio it announces does not.
    truncated.replaceWithData (bytes.getData(), bytes.getSize() / 2);
    const auto text = folder.dir.getChildFile ("notes.wav");
    text.replaceWithText ("not audio at all");
    const auto sub = folder.dir.getChildFile ("folder.wav");
    sub.createDirectory();

    struct Row
    {
        juce::String path, name;
    };
    // A truncated file, plain text, a folder and a path that does not exist all end unreadable
    // with the same message, and none of them counts as a measurement.
    for (const auto& row : { Row{ truncated.getFullPathName(), "cut.wav" }, Row{ text.getFullPathName(), "notes.wav" },
                             Row{ sub.getFullPathName(), "folder.wav" }, Row{ "C:\\songs\\gone.wav", "gone.wav" } })
    {
        AirFrames frames;
        frames.prepare (48000.0);
        frames.startLoad (row.path);
        EXPECT_EQ (finishedState (frames), AirFrames::loadUnreadable) << row.name;
        EXPECT_EQ (frames.getStatus(), "can't read " + row.name + " (WAV, AIFF, FLAC or MP3)");
        EXPECT_EQ (frames.getMeasurementCount(), 0) << row.name;
    }

    // A failed analysis takes the song out of service.
    AirFrames frames;
    frames.setAnalyser (silentCorrections);
    frames.prepare (48000.0);
    frames.startLoad (good.getFullPathName());
    ASSERT_EQ (finishedState (frames), AirFrames::loadReady);
    // Reloading the same object with a failing analyser shows that a song published earlier is
    // withdrawn and sync is switched off.
    frames.setAnalyser (
        [] (std::vector<std::vector<float>>&, int, double, GridProgress, const std::atomic<bool>*)
        {
            AirFramesAnalysis result;
            result.message = "file shorter than 8 s";
            return result;
        });
    frames.startLoad (good.getFullPathName());
    EXPECT_EQ (finishedState (frames), AirFrames::loadFailed);
    EXPECT_EQ (frames.getStatus(), juce::String ("good.wav: file shorter than 8 s"));
    EXPECT_EQ (frames.getSyncState(), AirFrames::syncOff);
    EXPECT_EQ (figures (frames).length, -1);
    EXPECT_EQ (frames.getMeasurementCount(), 2); // measured before the analysis, both times

    // Running out of memory on a long song is a failed load with its reason, not a crash.
    frames.setAnalyser ([] (std::vector<std::vector<float>>&, int, double, GridProgress,
                            const std::atomic<bool>*) -> AirFramesAnalysis { throw std::bad_alloc(); });
    frames.startLoad (good.getFullPathName());
    EXPECT_EQ (finishedState (frames), AirFrames::loadFailed);
    EXPECT_EQ (frames.getStatus(), juce::String ("good.wav: not enough memory"));
}

TEST (AirFramesLoader, StatesWhileAnalysingCancelAndALoadBeforeTheFirstPrepare)
{
    SongFolder folder;
    const auto file = folder.write ("slow.wav", 44100.0, 1, 44100, testSignal);

    // The analysis waits until cancelled or released, so the analysing state can be seen.
    std::atomic<bool> release{ false };
    std::atomic<int> cancelled{ 0 };
    AirFrames frames;
    // Blocks until released or cancelled, polling both every millisecond. A cancelled run is
    // counted and returns ok false.
    frames.setAnalyser (
        [&release, &cancelled] (std::vector<std::vector<float>>& channels, int, double, GridProgress,
                                const std::atomic<bool>* cancel)
        {
            AirFramesAnalysis result;
            while (!release.load() && !cancel->load())
                juce::Thread::sleep (1);
            if (cancel->load())
                ++cancelled;
            result.ok = !cancel->load();
            result.channels = (int) channels.size();
            result.comb[0].assign (channels[0].size(), 0.0f);
            result.buzz[0].assign (channels[0].size(), 0.0f);
            return result;
        });

    // No prepare yet: the load reads, measures and analyses, then waits for a host rate.
    // The loader may have read the short file and begun its analysis by the time this reads.
    frames.startLoad (file.getFullPathName());
    const auto status = frames.getStatus();
    EXPECT_TRUE (status == "loading slow.wav..." || status == "analysing slow.wav...") << status;
    // Waits up to about a minute for the analysis to start.
    for (int i = 0; i < 60000 && frames.getLoadState() != AirFrames::loadAnalysing; ++i)
        juce::Thread::sleep (1);
    EXPECT_EQ (frames.getLoadState(), AirFrames::loadAnalysing);
    EXPECT_EQ (frames.getStatus(), juce::String ("analysing slow.wav..."));
    EXPECT_EQ (frames.getMeasurementCount(), 1);

    // A new load cancels the running one at once: its analysis has returned when the call does.
    frames.startLoad (file.getFullPathName());
    // Already 1 when startLoad returns, because the new load waits for the old analysis to see the
    // cancel and return.
    EXPECT_EQ (cancelled.load(), 1);
    // Lets the second load's analysis return, while no host rate is set yet.
    release = true;
    for (int i = 0; i < 60000 && frames.getLoadState() == AirFrames::loadLoading; ++i)
        juce::Thread::sleep (1);
    // Gives a wrong transition time to show before the state is checked.
    juce::Thread::sleep (100);
    EXPECT_EQ (frames.getLoadState(), AirFrames::loadAnalysing); // still waiting for a rate
    EXPECT_EQ (frames.getMeasurementCount(), 2);
    EXPECT_EQ (cancelled.load(), 1);
    EXPECT_EQ (figures (frames).length, -1);

    // The first rate lets the waiting result be built at 48 kHz and published.
    frames.prepare (48000.0);
    ASSERT_EQ (finishedState (frames), AirFrames::loadReady);
    const auto f = figures (frames);
    EXPECT_EQ (f.rate, 48000.0);
    EXPECT_EQ (f.length, (std::int64_t) std::floor (44100 / (44100.0 / 48000.0)));

    // A new rate with a song published builds it again at that rate.
    frames.prepare (96000.0);
    // The rebuild happens in the background, so the test polls until the published rate changes.
    for (int i = 0; i < 60000 && figures (frames).rate != 96000.0; i += 5)
        juce::Thread::sleep (5);
    EXPECT_EQ (figures (frames).length, (std::int64_t) std::floor (44100 / (44100.0 / 96000.0)));

    // Clearing drops the song and path and resets both states to their idle values.
    frames.clearSong();
    EXPECT_EQ (frames.getLoadState(), AirFrames::loadNone);
    EXPECT_EQ (frames.getSyncState(), AirFrames::syncOff);
    EXPECT_TRUE (frames.getSongPath().isEmpty());
    EXPECT_EQ (figures (frames).length, -1);
}

TEST (AirFramesLoader, TheFrameGridAnalysisDecidesWhatIsPublished)
{
    SongFolder folder;
    // The two calls differ only in their last argument. The second song, with its comb subtracted,
    // supplies audio that has no grid.
    const auto combSong = gridtest::makeCombSong (48000.0, 46.875, 12.0, 3);
    const auto& left = combSong.song.channels[0];
    const auto noise = gridtest::makeCombSong (48000.0, 46.875, 12.0, 4);

    struct Row
    {
        const char* label;
        juce::File file;
        int state;
        juce::String status;
    };
    // No analyser is set here, so the loader's own frame-grid analysis decides each outcome: too
    // short, no grid found, or a song published.
    const Row rows[] = {
        { "5 s", folder.write ("short.wav", 48000.0, 1, 5 * 48000, [&] (int, int i) { return left[(size_t) i]; }),
          AirFrames::loadFailed, "short.wav: file shorter than 8 s" },
        { "noise without a grid",
          folder.write ("noise.wav", 48000.0, 2, 12 * 48000,
                        [&] (int c, int i)
                        {
                            // The song minus its comb: pink noise alone.
                            return noise.song.channels[(size_t) c][(size_t) i] - noise.comb[(size_t) c][(size_t) i];
                        }),
          AirFrames::loadFailed, "noise.wav: no frame grid found (not a generated song?)" },
        { "generated song",
          folder.write ("song.wav", 48000.0, 2, 12 * 48000,
                        [&] (int c, int i) { return combSong.song.channels[(size_t) c][(size_t) i]; }),
          AirFrames::loadReady, "song.wav:  grid 46.9 Hz,  " },
    };
    for (const auto& row : rows)
    {
        AirFrames frames;
        frames.prepare (48000.0);
        frames.startLoad (row.file.getFullPathName());
        // Allows longer than the default wait because the real analysis runs.
        ASSERT_EQ (finishedState (frames, 120000), row.state) << row.label << ": " << frames.getStatus();
        EXPECT_TRUE (frames.getStatus().startsWith (row.status)) << row.label << ": " << frames.getStatus();
        EXPECT_EQ (frames.getMeasurementCount(), 1) << row.label << ": measured before the analysis";
        if (row.state == AirFrames::loadFailed)
        {
            EXPECT_EQ (frames.getSyncState(), AirFrames::syncOff) << row.label;
            EXPECT_EQ (figures (frames).length, -1) << row.label;
            continue;
        }

        // The published comb of channel 0 is the injected one, within the analysis' accuracy, and
        // the summary names what was found.
        EXPECT_EQ (frames.getProgress(), 1.0f);
        EXPECT_TRUE (frames.getStatus().contains (" grid tones,  comb -")) << frames.getStatus();
        EXPECT_TRUE (frames.getStatus().contains (" dB,  buzz ")) << frames.getStatus();
        EXPECT_FALSE (frames.getStatus().contains ("stitched")) << frames.getStatus();
        const auto f = figures (frames);
        // At equal rates the published length equals the written sample count.
        ASSERT_EQ (f.length, (std::int64_t) left.size());
        double error = 0.0, injected = 0.0;
        // The comb tracking settles over the first seconds; judge the rest.
        for (size_t i = 4 * 48000; i < left.size(); ++i)
        {
            const double published = (double) f.comb0[i] * (double) f.combScale0;
            const double truth = combSong.comb[0][i];
            error += (published - truth) * (published - truth);
            injected += truth * truth;
        }
        // The published comb must match the injected one at least 10 dB better than the injected
        // comb's own power, counting only samples after the first 4 s.
        EXPECT_GE (10.0 * std::log10 (injected / error), 10.0) << "comb error below the injected comb, in dB";
    }
}

// CLEAR runs on the message thread: it takes the song out of service at once, neither waiting for
// a reader of the song nor for a load busy in a step that does not look at the cancel flag. The
// held steps below give up after 15 s, so a clear that waits shows as a failure, not a hang.
TEST (AirFramesLoader, ClearWaitsNeitherForAReaderNorForARunningLoad)
{
    SongFolder folder;
    const auto file = folder.write ("song.wav", 48000.0, 1, 48000, testSignal);
    // Before the object: its threads may still use them as it goes.
    juce::WaitableEvent holding, analysing, letGo;
    std::atomic<bool> readerDone{ false }, analysisDone{ false };
    AirFrames frames;
    frames.prepare (48000.0); // the sync thread runs and frees a song once its reader is done
    frames.setAnalyser (silentCorrections);
    frames.startLoad (file.getFullPathName());
    ASSERT_EQ (finishedState (frames), AirFrames::loadReady);

    // Checks every part the clear must reset: states, path, status and measurement.
    const auto expectCleared = [&frames] (const char* when)
    {
        EXPECT_EQ (frames.getLoadState(), AirFrames::loadNone) << when;
        EXPECT_EQ (frames.getSyncState(), AirFrames::syncOff) << when;
        EXPECT_TRUE (frames.getSongPath().isEmpty()) << when;
        EXPECT_TRUE (frames.getStatus().isEmpty()) << when;
        EXPECT_FALSE (frames.getMeasurement().valid) << when;
    };

    {
        std::int64_t lengthAtEnd = -1;
        // Holds the song inside inspectSong until letGo, waiting at most 15 s, then reads the
        // length it still sees.
        std::thread reader (
            [&]
            {
                frames.inspectSong (
                    [&] (const AirFramesSong* song)
                    {
                        holding.signal();
                        letGo.wait (15000);
                        lengthAtEnd = song != nullptr ? song->length : -1;
                    });
                readerDone = true;
            });
        // Makes sure the reader is inside the callback before the clear, so the clear really
        // overlaps a reader.
        ASSERT_TRUE (holding.wait (120000));
        frames.clearSong();
        EXPECT_FALSE (readerDone.load()) << "the clear waited for the song's reader";
        expectCleared ("while a reader holds the song");
        letGo.signal();
        reader.join();
        // The song stays alive for a reader that holds it, even after the clear withdraws it.
        EXPECT_EQ (lengthAtEnd, 48000) << "the song stayed whole while it was read";
        EXPECT_EQ (figures (frames).length, -1);
    }

    {
        // Starts the event unsignalled, so the analysis below blocks until the test lets it go.
        letGo.reset();
        // Blocks without looking at the cancel flag, so a clear cannot end this step early.
        frames.setAnalyser (
            [&] (std::vector<std::vector<float>>& channels, int channelCount, double rate, GridProgress progress,
                 const std::atomic<bool>* cancel)
            {
                analysing.signal();
                letGo.wait (15000);
                analysisDone = true;
                return silentCorrections (channels, channelCount, rate, progress, cancel);
            });
        frames.startLoad (file.getFullPathName());
        ASSERT_TRUE (analysing.wait (120000));
        // Must return while the analysis is still held, which the next check confirms.
        frames.clearSong();
        EXPECT_FALSE (analysisDone.load()) << "the clear waited for the load";
        expectCleared ("while the load runs");
        // Releases the held analysis so the loader's thread can finish as frames is destroyed.
        letGo.signal();
    }
}

// ctest-labels: threaded
