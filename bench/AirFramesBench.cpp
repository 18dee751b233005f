#include "air/AirFrames.h"
#include "air/frames/SyncFeatures.h"
#include "tests/air/grid/GridTestSongs.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <random>

// AIR frames off the audio thread: one sync search round over a 3- and an 80-minute song, and a
// whole load (read, measure, analyse, build) of a 3-minute generated song. "song_s_per_s" is
// seconds of song loaded per second of wall-clock time.
namespace
{
constexpr double framesRate = 48000.0;

std::vector<float> noise (std::int64_t length, unsigned seed)
{
    std::vector<float> x ((size_t) length);
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-0.3f, 0.3f);
    for (auto& v : x)
        v = u (rng);
    return x;
}

// A search that never finds the live audio in the song does the whole coarse correlation every
// round: the cost of a round while the song is not locked.
void syncSearchRound (benchmark::State& state)
{
    const auto minutes = state.range (0);
    auto frames = std::make_unique<AirFrames>();
    frames->prepare (framesRate);
    frames->stopThread (4000); // the benchmark runs the rounds itself
    {
        auto song = std::make_unique<AirFramesSong>();
        song->sampleRate = framesRate;
        song->channels = 1;
        song->mono = noise ((std::int64_t) minutes * 60 * (std::int64_t) framesRate, 1);
        song->length = (std::int64_t) song->mono.size();
        song->comb[0].assign (song->mono.size(), 0);
        song->buzz[0].assign (song->mono.size(), 0);
        song->combScale[0] = song->buzzScale[0] = 1e-9f / 32767.0f;
        buildSyncFeatures (*song);
        frames->replaceSong (song.release());
    }
    const auto live = noise (syncfeatures::windowSize * 2, 2);
    juce::AudioBuffer<float> block (2, 512);
    for (int done = 0; done < (int) live.size(); done += 512)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, live.data() + done, 512);
        frames->processBlock (block, 480000 + done, true, true, 0.0f, 0.0f, false, 0.0f, false);
    }

    std::int64_t nowMs = 1000;
    for (auto _ : state)
    {
        frames->syncRound (nowMs);
        nowMs += 250;
    }
    if (frames->getSyncState() != AirFrames::syncSearching)
        state.SkipWithError ("the noise locked");
    state.SetLabel (std::to_string (minutes) + " min song");
}

void wholeLoad (benchmark::State& state)
{
    constexpr double seconds = 180.0;
    juce::TemporaryFile temp (".wav");
    {
        const auto song = gridtest::makeCombSong (framesRate, 46.875, seconds, 1, 0.5).song;
        juce::AudioBuffer<float> buffer (2, (int) song.length());
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, song.channels[(size_t) c].data(), buffer.getNumSamples());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (new juce::FileOutputStream (temp.getFile()), framesRate, 2, 24, {}, 0));
        if (writer == nullptr || !writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        {
            state.SkipWithError ("the song could not be written");
            return;
        }
    }

    for (auto _ : state)
    {
        auto frames = std::make_unique<AirFrames>();
        frames->prepare (framesRate);
        frames->startLoad (temp.getFile().getFullPathName());
        while (frames->getLoadState() < AirFrames::loadReady)
            juce::Thread::sleep (2);
        if (frames->getLoadState() != AirFrames::loadReady)
            state.SkipWithError (frames->getStatus().toRawUTF8());
    }
    state.counters["song_s_per_s"] =
        benchmark::Counter ((double) state.iterations() * seconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (syncSearchRound)->Arg (3)->Arg (80)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (wholeLoad)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
