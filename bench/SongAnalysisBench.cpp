/*
 * Benchmarks analyseSongFile on one synthetic song per format, written once into a scratch folder
 * and looked up through a static per-format cache, so encoding happens outside the timed loop.
 */
#include "modules/match/SongAnalysis.h"
#include "tests/modules/SongFixtures.h"

#include <benchmark/benchmark.h>
#include <map>

// analyseSongFile on a 3-minute 44.1 kHz stereo song (music-like pink noise) as WAV, FLAC and
// MP3: decoding and the frame analysis together. "audio_s_per_s" is seconds of song analysed
// per second of wall-clock time.
namespace
{
constexpr double songRate = 44100.0;
constexpr double songAnalysisSeconds = 180.0;

// An empty File in the map means "not written yet" or "write failed"; a failed write resets it to
// empty, so the next call for that format tries again.
const juce::File& benchSongFile (songfixtures::Format format)
{
    static const songfixtures::ScratchFolder scratch;
    static std::map<songfixtures::Format, juce::File> files;
    auto& file = files[format];
    if (file == juce::File())
    {
        // The noise song is built only on the first write and then shared by every format.
        static const auto audio = songfixtures::noiseSong (2, (int) (songAnalysisSeconds * songRate));
        file = scratch / (juce::String ("song") + songfixtures::extensionOf (format));
        if (!songfixtures::writeSong (file, audio, songRate, format))
            file = juce::File();
    }
    return file;
}

void analyseSong (benchmark::State& state)
{
    const auto format = (songfixtures::Format) state.range (0);
    const auto& file = benchSongFile (format);
    if (file == juce::File())
    {
        state.SkipWithError ("the song could not be written (lame missing?)");
        return;
    }

    for (auto _ : state)
    {
        LogFreqCurve mid, side, fine;
        float top = 0.0f;
        juce::String error;
        // The curves and error are fresh each iteration, so every pass is a full decode and
        // analysis from scratch.
        const bool ok = analyseSongFile (file.getFullPathName(), mid, side, top, error, fine);
        benchmark::DoNotOptimize (ok);
        if (!ok)
            state.SkipWithError (error.toRawUTF8());
    }
    // kIsRate divides by the elapsed time, which UseRealTime makes wall-clock: for example 10
    // iterations in 2 s give 10 × 180 / 2 = 900 audio_s_per_s.
    state.counters["audio_s_per_s"] =
        benchmark::Counter ((double) state.iterations() * songAnalysisSeconds, benchmark::Counter::kIsRate);
    state.SetLabel (songfixtures::extensionOf (format));
}
} // namespace

// Each Arg is a Format cast to int; analyseSong casts range(0) back to the enum.
BENCHMARK (analyseSong)
    ->Arg ((int) songfixtures::Format::wav)
    ->Arg ((int) songfixtures::Format::flac)
    ->Arg ((int) songfixtures::Format::mp3)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
