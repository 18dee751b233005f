#include "modules/maximizer/Maximizer.h"

#include <benchmark/benchmark.h>

// The maximizer one block at a time at 48 kHz, stereo music-like noise, as the block loop calls
// it (denormals flushed). "realtime" is seconds of audio processed per second of CPU: the
// real-time factor.
namespace
{
constexpr double maximizerRate = 48000.0;

void runMaximizer (benchmark::State& state, MaximizerSettings settings)
{
    const int blockSize = (int) state.range (0);
    Maximizer maximizer;
    maximizer.prepare (maximizerRate, blockSize);
    settings.enabled = true;
    maximizer.setSettings (settings);

    // Two seconds of noise with a slow level swing, cycled block by block, so the loudness
    // measurement, the drive and the limiters all work.
    const int length = 2 * (int) maximizerRate;
    juce::AudioBuffer<float> source (2, length);
    juce::Random random (1);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            source.setSample (c, i,
                              (0.05f + 0.2f * (float) (i % 24000) / 24000.0f) * (random.nextFloat() * 2.0f - 1.0f));

    juce::AudioBuffer<float> block (2, blockSize);
    juce::ScopedNoDenormals noDenormals;
    int position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > length)
            position = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, position, blockSize);
        position += blockSize;
        maximizer.process (block);
    }

    benchmark::DoNotOptimize (block.getReadPointer (0));
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * blockSize / maximizerRate, benchmark::Counter::kIsRate);
}
} // namespace

// Its defaults: PUNCH limiter, SMOOTH band trim at 50 %, no DIRT.
static void maximizerDefault (benchmark::State& state) { runMaximizer (state, MaximizerSettings{}); }
BENCHMARK (maximizerDefault)->Arg (64)->Arg (512);

// The heaviest mode: CLEAN, band PUNCH at 100 % and DIRT.
static void maximizerCleanBandPunchDirt (benchmark::State& state)
{
    MaximizerSettings s;
    s.punch = false;
    s.multiband = 1.0f;
    s.multibandPunch = true;
    s.dirtOn = true;
    s.dirt = -6.0f;
    runMaximizer (state, s);
}
BENCHMARK (maximizerCleanBandPunchDirt)->Arg (64)->Arg (512);

// CLEAN alone and DIRT alone, to see where the time goes.
static void maximizerClean (benchmark::State& state)
{
    MaximizerSettings s;
    s.punch = false;
    s.multiband = 0.0f;
    runMaximizer (state, s);
}
BENCHMARK (maximizerClean)->Arg (512);

static void maximizerPunchDirt (benchmark::State& state)
{
    MaximizerSettings s;
    s.multiband = 0.0f;
    s.dirtOn = true;
    s.dirt = -6.0f;
    runMaximizer (state, s);
}
BENCHMARK (maximizerPunchDirt)->Arg (512);

static void maximizerPunchOnly (benchmark::State& state)
{
    MaximizerSettings s;
    s.multiband = 0.0f;
    runMaximizer (state, s);
}
BENCHMARK (maximizerPunchOnly)->Arg (512);
