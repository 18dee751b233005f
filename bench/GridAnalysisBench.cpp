#include "air/grid/CombLimiter.h"
#include "air/grid/GridFold.h"
#include "air/grid/GridRateEstimate.h"
#include "air/grid/GridToneDetection.h"
#include "air/grid/GridToneResynthesis.h"
#include "air/grid/StitchSegments.h"
#include "tests/air/grid/GridTestSongs.h"

#include <benchmark/benchmark.h>

// The frame-grid analysis passes on a 3-minute stereo 48 kHz song: a 46.875 Hz comb (1-16 kHz,
// -40 dBFS) with five grid tones over pink noise. Reported as seconds of work per second of song.
namespace
{
constexpr double fs = 48000.0;
constexpr double gridHz = 46.875;
constexpr double songSeconds = 180.0;

const gridtest::Song& benchSong()
{
    static const gridtest::Song song = []
    {
        gridtest::Song s;
        s.fs = fs;
        const auto length = (std::int64_t) (songSeconds * fs);
        for (std::uint32_t c = 0; c < 2; ++c)
        {
            auto x = gridtest::makeComb (fs, gridHz, 22, 341, gridtest::dbToGain (-40.0), length, 60 + c);
            gridtest::addInto (x, gridtest::makePinkNoise (length, gridtest::dbToGain (-30.0), 70 + c));
            for (const int h : { 100, 150, 200, 250, 300 })
                gridtest::addSine (x, fs, h * gridHz, gridtest::dbToGain (-50.0), 0.3 * h);
            s.channels.push_back (std::move (x));
        }
        return s;
    }();
    return song;
}

const GridToneLists& benchTones()
{
    static const GridToneLists tones = []
    {
        const auto views = benchSong().views();
        return detectGridTones (views.data(), 2, fs, gridHz);
    }();
    return tones;
}

void reportPerSongSecond (benchmark::State& state)
{
    state.counters["s_per_song_s"] =
        benchmark::Counter (songSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void gridRateEstimate (benchmark::State& state)
{
    const auto views = benchSong().views();
    for (auto _ : state)
        benchmark::DoNotOptimize (estimateGridRate (views.data(), 2, fs));
    reportPerSongSecond (state);
}

void gridStitchSegments (benchmark::State& state)
{
    const auto views = benchSong().views();
    for (auto _ : state)
        benchmark::DoNotOptimize (findStitchSegments (views.data(), 2, fs, gridHz));
    reportPerSongSecond (state);
}

void gridBandBlockEnergies (benchmark::State& state)
{
    const auto& x = benchSong().channels[0];
    const int blockLength = 1024 * 23;
    const int blocks = (int) ((x.size() + blockLength - 1) / blockLength);
    for (auto _ : state)
        for (const auto& channel : benchSong().channels)
            benchmark::DoNotOptimize (
                bandBlockEnergies (channel.data(), (std::int64_t) x.size(), fs, blockLength, blocks));
    reportPerSongSecond (state);
}

void gridToneDetection (benchmark::State& state)
{
    const auto views = benchSong().views();
    for (auto _ : state)
        benchmark::DoNotOptimize (detectGridTones (views.data(), 2, fs, gridHz));
    reportPerSongSecond (state);
}

void gridToneResynthesis (benchmark::State& state)
{
    const auto views = benchSong().views();
    const auto& tones = benchTones();
    state.counters["tones"] = (double) (tones[0].size() + tones[1].size());
    for (auto _ : state)
        benchmark::DoNotOptimize (resynthesiseGridTones (views.data(), 2, fs, gridHz, tones));
    reportPerSongSecond (state);
}

void gridCombLimiter (benchmark::State& state)
{
    const auto views = benchSong().views();
    const auto comb = resynthesiseGridTones (views.data(), 2, fs, gridHz, benchTones());
    for (auto _ : state)
    {
        state.PauseTiming();
        auto limited = comb;
        state.ResumeTiming();
        limitCombToSong (views.data(), 2, limited, fs);
        benchmark::DoNotOptimize (limited.data());
    }
    reportPerSongSecond (state);
}
} // namespace

BENCHMARK (gridRateEstimate)->Unit (benchmark::kMillisecond);
BENCHMARK (gridStitchSegments)->Unit (benchmark::kMillisecond);
BENCHMARK (gridBandBlockEnergies)->Unit (benchmark::kMillisecond);
BENCHMARK (gridToneDetection)->Unit (benchmark::kMillisecond);
BENCHMARK (gridToneResynthesis)->Unit (benchmark::kMillisecond);
BENCHMARK (gridCombLimiter)->Unit (benchmark::kMillisecond);
