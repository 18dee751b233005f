#include "bproc/VibeSpectralStage.h"
#include "modules/post/AutoGain.h"
#include "modules/post/SubEnhancer.h"
#include "modules/post/TiltVolumeStage.h"
#include "modules/post/VolMatchMeter.h"

#include <benchmark/benchmark.h>

// The post stages one block at a time at 48 kHz, stereo noise, as the block loop calls them
// (denormals flushed). Each block starts from the same noise, so gains cannot drift the level
// into denormals or overflow over the iterations.
namespace
{
constexpr double postRate = 48000.0;

// Calls processBlock (block, input) once per iteration on a fresh copy of the input block.
template <typename ProcessBlock>
void runPostBlocks (benchmark::State& state, ProcessBlock&& processBlock)
{
    const int blockSize = (int) state.range (0);
    juce::AudioBuffer<float> input (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

    auto buffer = input;
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        processBlock (buffer, input);
    }

    benchmark::DoNotOptimize (buffer.getReadPointer (0));
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

static void tiltVolume (benchmark::State& state)
{
    TiltVolumeStage stage;
    stage.prepare (postRate, 2);
    float tilt = 3.0f;
    runPostBlocks (state,
                   [&] (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>&)
                   {
                       tilt = -tilt; // a moving knob: the redesign is part of the cost
                       stage.setTiltDb (tilt);
                       stage.setVolumeDb (-1.0f);
                       stage.process (block);
                   });
}
BENCHMARK (tiltVolume)->Arg (64)->Arg (512);

static void subEnhancer (benchmark::State& state)
{
    SubEnhancer sub;
    sub.prepare (postRate);
    runPostBlocks (state, [&] (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>&)
                   { sub.process (block, 50.0f); });
}
BENCHMARK (subEnhancer)->Arg (64)->Arg (512);

static void autoGain (benchmark::State& state)
{
    AutoGain gain;
    gain.prepare ({ postRate, (juce::uint32) state.range (0), 2 });
    gain.setUseKWeighting (true);
    runPostBlocks (state,
                   [&] (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& input)
                   {
                       gain.captureInput (input);
                       gain.process (block);
                   });
}
BENCHMARK (autoGain)->Arg (64)->Arg (512);

static void volumeMatch (benchmark::State& state)
{
    VolMatchMeter meter;
    meter.prepare (postRate, (int) state.range (0));
    runPostBlocks (state,
                   [&] (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& input)
                   {
                       meter.holdInput (input);
                       meter.processOutput (block, true, false);
                   });
}
BENCHMARK (volumeMatch)->Arg (64)->Arg (512);

// Arguments: block size, amount in tenths (0.4 balances, 0 and 1 do not).
static void vibeSpectral (benchmark::State& state)
{
    VibeSpectralStage stage;
    stage.prepare (postRate);
    const float amount = (float) state.range (1) / 10.0f;
    runPostBlocks (state,
                   [&] (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>&)
                   {
                       stage.setAmount (amount);
                       stage.process (block);
                   });
}
BENCHMARK (vibeSpectral)->Args ({ 64, 4 })->Args ({ 512, 4 })->Args ({ 512, 0 })->Args ({ 512, 10 });
