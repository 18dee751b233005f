#include "bproc/VibeSpectralStage.h"
#include "core/AutoGain.h"
#include "core/SubEnhancer.h"
#include "core/TiltVolumeStage.h"
#include "core/VolMatchMeter.h"

#include <benchmark/benchmark.h>

// The post stages one block at a time at 48 kHz, stereo noise, as the block loop calls them
// (denormals flushed). Each block starts from the same noise, so gains cannot drift the level
// into denormals or overflow over the iterations.
namespace
{
constexpr double sampleRate = 48000.0;

juce::AudioBuffer<float> noiseBlock (int blockSize)
{
    juce::AudioBuffer<float> b (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            b.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    return b;
}

void finish (benchmark::State& state, const juce::AudioBuffer<float>& buffer, int blockSize)
{
    benchmark::DoNotOptimize (buffer.getReadPointer (0));
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

static void tiltVolume (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    TiltVolumeStage stage;
    stage.prepare (sampleRate, 2);
    auto buffer = noiseBlock (blockSize);
    const auto input = buffer;
    juce::ScopedNoDenormals noDenormals;
    float tilt = 3.0f;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        tilt = -tilt; // a moving knob: the redesign is part of the cost
        stage.setTiltDb (tilt);
        stage.setVolumeDb (-1.0f);
        stage.process (buffer);
    }
    finish (state, buffer, blockSize);
}
BENCHMARK (tiltVolume)->Arg (64)->Arg (512);

static void subEnhancer (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    SubEnhancer sub;
    sub.prepare (sampleRate);
    auto buffer = noiseBlock (blockSize);
    const auto input = buffer;
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        sub.process (buffer, 50.0f);
    }
    finish (state, buffer, blockSize);
}
BENCHMARK (subEnhancer)->Arg (64)->Arg (512);

static void autoGain (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    AutoGain gain;
    gain.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    gain.setUseKWeighting (true);
    auto buffer = noiseBlock (blockSize);
    const auto input = buffer;
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        gain.captureInput (input);
        gain.process (buffer);
    }
    finish (state, buffer, blockSize);
}
BENCHMARK (autoGain)->Arg (64)->Arg (512);

static void volumeMatch (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    VolMatchMeter meter;
    meter.prepare (sampleRate, blockSize);
    auto buffer = noiseBlock (blockSize);
    const auto input = buffer;
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        meter.measureInput (input);
        meter.processOutput (buffer, true, false);
    }
    finish (state, buffer, blockSize);
}
BENCHMARK (volumeMatch)->Arg (64)->Arg (512);

// Arguments: block size, amount in tenths (0.4 balances, 0 and 1 do not).
static void vibeSpectral (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const float amount = (float) state.range (1) / 10.0f;
    VibeSpectralStage stage;
    stage.prepare (sampleRate);
    auto buffer = noiseBlock (blockSize);
    const auto input = buffer;
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        stage.setAmount (amount);
        stage.process (buffer);
    }
    finish (state, buffer, blockSize);
}
BENCHMARK (vibeSpectral)->Args ({ 64, 4 })->Args ({ 512, 4 })->Args ({ 512, 0 })->Args ({ 512, 10 });
