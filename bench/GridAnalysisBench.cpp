/*
 * Benchmarks each frame-grid analysis pass, and the full analysis, on a synthetic stereo song. The
 * song is built once and shared through function-local statics. Resynthesis and the comb limiter
 * reuse tone lists detected once by benchTones, so detection stays out of their timing. Every pass
 * reports seconds of work per second of song. The full analysis also reads /proc/self/status
 * around each run to find its peak memory. The cancel benchmark runs the analysis on a worker
 * thread, sets the cancel flag at a chosen point of progress and measures how long the run takes
 * to return.
 */
#include "air/grid/BuzzCorrection.h"
#include "air/grid/CombLimiter.h"
#include "air/grid/FrameGridAnalysis.h"
#include "air/grid/GridCombTracking.h"
#include "air/grid/GridFold.h"
#include "air/grid/GridRateEstimate.h"
#include "air/grid/GridToneDetection.h"
#include "air/grid/GridToneResynthesis.h"
#include "air/grid/StitchSegments.h"
#include "tests/air/grid/GridTestSongs.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

// The frame-grid analysis passes on a 3-minute stereo 48 kHz song: a 46.875 Hz comb (1-16 kHz,
// -40 dBFS) with five grid tones over pink noise. Reported as seconds of work per second of song.
// The whole analysis also reports its peak memory, and a 10-minute song how long a run takes to
// return once its cancel flag is set.
namespace
{
constexpr double gridRate = 48000.0;
constexpr double benchGridHz = 46.875;
constexpr double gridSongSeconds = 180.0;

gridtest::Song makeBenchSong (double seconds)
{
    gridtest::Song s;
    s.fs = gridRate;
    // 180 s at 48 kHz gives 8640000 samples per channel.
    const auto length = (std::int64_t) (seconds * gridRate);
    for (std::uint32_t c = 0; c < 2; ++c)
    {
        // The seeds 60 + c and 70 + c give each channel its own comb and its own noise.
        auto x = gridtest::makeComb (gridRate, benchGridHz, 22, 341, dbToGainPow (-40.0), length, 60 + c);
        gridtest::addInto (x, gridtest::makePinkNoise (length, dbToGainPow (-30.0), 70 + c));
        // The tones sit at 100 to 300 times 46.875 Hz, that is 4687.5, 7031.25, 9375, 11718.75 and
        // 14062.5 Hz.
        for (const int h : { 100, 150, 200, 250, 300 })
            gridtest::addSine (x, gridRate, h * benchGridHz, dbToGainPow (-50.0), 0.3 * h);
        s.channels.push_back (std::move (x));
    }
    return s;
}

const gridtest::Song& gridSong()
{
    // A function-local static is built on the first call only, so song generation never falls
    // inside a timed loop.
    static const gridtest::Song song = makeBenchSong (gridSongSeconds);
    return song;
}

const GridToneLists& benchTones()
{
    // The lambda runs once, on first use. Later benchmarks share the same tone lists.
    static const GridToneLists tones = []
    {
        const auto views = gridSong().views();
        return detectGridTones (views.data(), 2, gridRate, benchGridHz);
    }();
    return tones;
}

void reportPerSongSecond (benchmark::State& state)
{
    // The iteration-invariant rate multiplies 180 by the iteration count and divides by elapsed
    // time; kInvert flips the result. For example, a pass taking 0.9 s per iteration reports 0.9 /
    // 180 = 0.005.
    state.counters["s_per_song_s"] = benchmark::Counter (gridSongSeconds, benchmark::Counter::kIsIterationInvariantRate
                                                                              | benchmark::Counter::kInvert);
}

void gridRateEstimate (benchmark::State& state)
{
    const auto views = gridSong().views();
    for (auto _ : state)
        benchmark::DoNotOptimize (estimateGridRate (views.data(), 2, gridRate));
    reportPerSongSecond (state);
}

void gridStitchSegments (benchmark::State& state)
{
    const auto views = gridSong().views();
    for (auto _ : state)
        benchmark::DoNotOptimize (findStitchSegments (views.data(), 2, gridRate, benchGridHz));
    reportPerSongSecond (state);
}

void gridBandBlockEnergies (benchmark::State& state)
{
    const auto& x = gridSong().channels[0];
    // Blocks are 23552 samples long. Rounding up, 8640000 samples give 367 blocks, the last one
    // partial.
    const int blockLength = 1024 * 23;
    const int blocks = (int) ((x.size() + blockLength - 1) / blockLength);
    for (auto _ : state)
        for (const auto& channel : gridSong().channels)
            benchmark::DoNotOptimize (
                bandBlockEnergies (channel.data(), (std::int64_t) x.size(), gridRate, blockLength, blocks));
    reportPerSongSecond (state);
}

void gridToneDetection (benchmark::State& state)
{
    const auto views = gridSong().views();
    for (auto _ : state)
        benchmark::DoNotOptimize (detectGridTones (views.data(), 2, gridRate, benchGridHz));
    reportPerSongSecond (state);
}

void gridToneResynthesis (benchmark::State& state)
{
    const auto views = gridSong().views();
    const auto& tones = benchTones();
    state.counters["tones"] = (double) (tones[0].size() + tones[1].size());
    for (auto _ : state)
        benchmark::DoNotOptimize (resynthesiseGridTones (views.data(), 2, gridRate, benchGridHz, tones));
    reportPerSongSecond (state);
}

void gridCombLimiter (benchmark::State& state)
{
    const auto views = gridSong().views();
    const auto comb = resynthesiseGridTones (views.data(), 2, gridRate, benchGridHz, benchTones());
    for (auto _ : state)
    {
        // The comb is copied with timing paused because limitCombToSong changes limited in place.
        // Each iteration therefore limits the same unlimited comb.
        state.PauseTiming();
        auto limited = comb;
        state.ResumeTiming();
        limitCombToSong (views.data(), 2, limited, gridRate);
        benchmark::DoNotOptimize (limited.data());
    }
    reportPerSongSecond (state);
}
void gridCombTracking (benchmark::State& state)
{
    const auto views = gridSong().views();
    // A single segment spans the whole song, so tracking covers every sample.
    const std::vector<SongSegment> whole{ { 0, views[0].count } };
    // tracked is reused across calls and channels, so it is not reallocated on each iteration.
    std::vector<float> tracked;
    for (auto _ : state)
        for (const auto& view : views)
        {
            trackGridComb (view, gridRate, benchGridHz, whole, tracked);
            benchmark::DoNotOptimize (tracked.data());
        }
    reportPerSongSecond (state);
}

void gridBuzzCorrection (benchmark::State& state)
{
    const auto views = gridSong().views();
    std::vector<std::vector<float>> buzz;
    for (auto _ : state)
    {
        buildBuzzCorrection (views.data(), 2, gridRate, benchGridHz, buzz);
        benchmark::DoNotOptimize (buzz.data());
    }
    reportPerSongSecond (state);
}

// Resident memory in MB from /proc/self/status ("VmRSS" now, "VmHWM" the peak since the last
// reset); 0 where the file is missing.
double residentMegabytes (const std::string& field)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field + ":", 0) == 0)
            return std::stod (line.substr (field.size() + 1)) / 1024.0;
    return 0.0;
}

// On Linux, writing 5 to clear_refs resets the process's peak resident size (VmHWM) to its current
// size.
void resetPeakResident() { std::ofstream ("/proc/self/clear_refs") << "5"; }

// The whole analysis, with the peak of resident memory above what the song itself holds.
void frameGridAnalysis (benchmark::State& state)
{
    double peakAbove = 0.0;
    AirFramesAnalysis result;
    for (auto _ : state)
    {
        state.PauseTiming();
        // The analysis gets its own copy of the channels, made with timing paused.
        auto channels = gridSong().channels;
        // The previous result is cleared before the baseline is read, so its memory does not
        // inflate the baseline.
        result = {};
        const double before = residentMegabytes ("VmRSS");
        resetPeakResident();
        state.ResumeTiming();
        result = analyseFrameGrid (channels, 2, gridRate, {}, nullptr);
        state.PauseTiming();
        // Only the rise of the peak above the pre-run baseline is kept, and the largest rise over
        // all iterations wins.
        peakAbove = std::max (peakAbove, residentMegabytes ("VmHWM") - before);
        state.ResumeTiming();
    }
    if (!result.ok)
        state.SkipWithError (result.message.toRawUTF8());
    state.counters["peak_MB_above_input"] = peakAbove;
    // Two channels × 180 s × 48000 samples × 4 bytes = 69120000 bytes, about 65.9 MB.
    state.counters["input_MB"] = 2.0 * gridSongSeconds * gridRate * 4.0 / (1024.0 * 1024.0);
    reportPerSongSecond (state);
}

// How long a run on a 10-minute stereo song takes to return after its cancel flag is set, with
// the flag set at points through the passes: state.range(0) per mille of progress reached, then
// state.range(1) ms later.
void frameGridCancel (benchmark::State& state)
{
    static const auto longSong = makeBenchSong (600.0);
    // The argument is in per mille, so 130 becomes a progress target of 0.13.
    const double atProgress = (double) state.range (0) / 1000.0;
    const auto delay = std::chrono::milliseconds (state.range (1));
    double worstMs = 0.0, reachedProgress = 0.0;
    for (auto _ : state)
    {
        auto channels = longSong.channels;
        std::atomic<bool> cancel{ false };
        std::atomic<double> progress{ 0.0 };
        std::atomic<bool> finished{ false };
        std::chrono::steady_clock::time_point setAt, returnedAt;
        std::thread run (
            [&]
            {
                analyseFrameGrid (
                    channels, 2, gridRate, [&progress] (double p) { progress = p; }, &cancel);
                returnedAt = std::chrono::steady_clock::now();
                finished = true;
            });
        // This polls every 1 ms. The finished check stops the wait if the run ends before reaching
        // the target.
        while (progress.load() < atProgress && !finished)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        std::this_thread::sleep_for (delay);
        reachedProgress = progress.load();
        setAt = std::chrono::steady_clock::now();
        cancel = true;
        run.join();
        // A run that had already returned before the flag was set adds nothing to worstMs.
        if (returnedAt > setAt)
            worstMs = std::max (worstMs, std::chrono::duration<double, std::milli> (returnedAt - setAt).count());
    }
    state.counters["cancel_to_return_ms"] = worstMs;
    state.counters["progress_when_set"] = reachedProgress;
}
} // namespace

BENCHMARK (gridRateEstimate)->Unit (benchmark::kMillisecond);
BENCHMARK (gridStitchSegments)->Unit (benchmark::kMillisecond);
BENCHMARK (gridBandBlockEnergies)->Unit (benchmark::kMillisecond);
BENCHMARK (gridToneDetection)->Unit (benchmark::kMillisecond);
BENCHMARK (gridToneResynthesis)->Unit (benchmark::kMillisecond);
BENCHMARK (gridCombLimiter)->Unit (benchmark::kMillisecond);
BENCHMARK (gridCombTracking)->Unit (benchmark::kMillisecond);
BENCHMARK (gridBuzzCorrection)->Unit (benchmark::kMillisecond);
// A single iteration is enough because each run analyses the full 3-minute song.
BENCHMARK (frameGridAnalysis)->Unit (benchmark::kMillisecond)->Iterations (1);
// Set during: the rate estimate, the stitch search, the comb tracking, the tone detection, the tone
// resynthesis, and twice in the buzz pass.
BENCHMARK (frameGridCancel)
    ->Args ({ 0, 300 })
    ->Args ({ 60, 300 })
    ->Args ({ 60, 1500 })
    ->Args ({ 130, 200 })
    ->Args ({ 300, 200 })
    ->Args ({ 510, 300 })
    ->Args ({ 800, 300 })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (1)
    ->UseRealTime();
