/*
 * Times the 21-band EQ per model and block size, its full redesign on a model change, the band
 * compressor and the band width bank, all at 48 kHz stereo. Each audio benchmark prepares one
 * instance, configures it and hands a lambda to runBandBlocks. runBandBlocks copies a fixed noise
 * block into a work buffer every iteration and counts samples. bandEqRedesign times only
 * setEqModel and counts bands instead of samples.
 */
#include "bproc/BandCompBank.h"
#include "bproc/BandEq21.h"
#include "bproc/BandWideBank.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double bandEqRate = 48000.0;

juce::AudioBuffer<float> noiseBlock (int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    return buffer;
}

bandbank::Values boostsAndCuts()
{
    bandbank::Values gains{};
    for (size_t b = 0; b < gains.size(); ++b)
        gains[b] = (b % 3 == 0) ? 4.0f : (b % 3 == 1 ? -3.0f : 0.0f);
    return gains;
}

// Each iteration filters a fresh copy of the same input, with denormals flushed as the audio thread does.
template <typename Process>
void runBandBlocks (benchmark::State& state, const juce::AudioBuffer<float>& input, Process&& process)
{
    juce::ScopedNoDenormals noDenormals;
    // The work buffer is allocated once, outside the loop; only the per-channel copy is repeated.
    juce::AudioBuffer<float> work (input.getNumChannels(), input.getNumSamples());
    for (auto _ : state)
    {
        for (int c = 0; c < input.getNumChannels(); ++c)
            work.copyFrom (c, 0, input, c, 0, input.getNumSamples());
        process (juce::dsp::AudioBlock<float> (work));
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * input.getNumSamples());
}
} // namespace

// The stereo EQ instance per model (0 CLEAN, 1 MASTER, 2 RICH, 3 PASSIVE), gains on 14 of 21 bands.
static void bandEqStereo (benchmark::State& state)
{
    const int blockSize = (int) state.range (1);
    BandEq21 eq;
    eq.prepare ({ bandEqRate, (juce::uint32) blockSize, 2 });
    eq.setNonlinearityEnabled (true);
    eq.setEqModel ((int) state.range (0));
    eq.setGains (boostsAndCuts());

    const auto buffer = noiseBlock (blockSize);
    // The lambda holds eq by reference, so filter state carries over from one block to the next.
    runBandBlocks (state, buffer, [&eq] (juce::dsp::AudioBlock<float> b) { eq.processBandEq (b); });
}
BENCHMARK (bandEqStereo)->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } });

// Redesigning all 21 bands, as a model change does.
static void bandEqRedesign (benchmark::State& state)
{
    BandEq21 eq;
    eq.prepare ({ bandEqRate, 512, 2 });
    eq.setGains (boostsAndCuts());
    int model = 0;
    for (auto _ : state)
    {
        // The model cycles 1, 2, 3, 0, so every iteration switches to a different model than the
        // one before.
        model = (model + 1) % 4;
        eq.setEqModel (model);
    }
    // Items here are bands, so the rate reads as bands redesigned per second.
    state.SetItemsProcessed (state.iterations() * bandbank::numBands);
}
BENCHMARK (bandEqRedesign);

static void bandCompCompressing (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BandCompBank comp;
    comp.prepare ({ bandEqRate, (juce::uint32) blockSize, 2 });
    bandbank::Values targets;
    // Every band gets a target of 6.0.
    targets.fill (6.0f);
    comp.setCompressionTargets (targets);

    const auto buffer = noiseBlock (blockSize);
    runBandBlocks (state, buffer, [&comp] (juce::dsp::AudioBlock<float> b) { comp.process (b); });
}
BENCHMARK (bandCompCompressing)->Arg (64)->Arg (512);

static void bandWide (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BandWideBank wide;
    wide.prepare ({ bandEqRate, (juce::uint32) blockSize, 2 });
    const auto buffer = noiseBlock (blockSize);
    runBandBlocks (state, buffer, [&wide] (juce::dsp::AudioBlock<float> b) { wide.process (b); });
}
BENCHMARK (bandWide)->Arg (64)->Arg (512);
