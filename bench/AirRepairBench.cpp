#include "air/AirRepair.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double repairRate = 48000.0;

// AIR switched on, every other field at its parameter's default.
AirSettings parameterDefaults()
{
    AirSettings s;
    s.enabled = true;
    s.deringer.on = true;
    s.deringer.cymbal = s.deringer.metal = s.deringer.glue = 1.0;
    s.deringer.hd = true;
    s.dxOn = true;
    s.dxAmount = 0.0;
    s.dxXover = 5000.0;
    s.dxExpand = 1.0;
    return s;
}

// Ring notch in cascade following the band tracker, exciter and fill up, high repair, every
// de-exciter detector, humanize.
AirSettings everyStageOn()
{
    auto s = parameterDefaults();
    s.cutDepth = -9.0;
    s.cascade = true;
    s.adaptDepth = true;
    s.adaptQ = true;
    s.dxAmount = 0.6;
    s.dxTransient = 0.5;
    s.dxSideHf = 0.5;
    s.fill = 0.4;
    s.exciter = 0.8;
    s.highRepair = true;
    s.highRepairPreset = 1;
    s.humanize = 0.5;
    return s;
}

void runAir (benchmark::State& state, const AirSettings& settings)
{
    const int blockSize = (int) state.range (0);
    AirRepair air;
    air.prepare ({ repairRate, (juce::uint32) blockSize, 2 });
    air.setSettings (settings);

    juce::AudioBuffer<float> input (2, blockSize), work (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

    // Flush-to-zero as on the audio thread.
    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, input, c, 0, blockSize);
        air.process (juce::dsp::AudioBlock<float> (work));
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
    // Seconds of audio per second of processing on one core.
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * blockSize / repairRate, benchmark::Counter::kIsRate);
}
} // namespace

static void airRepairDefaults (benchmark::State& state) { runAir (state, parameterDefaults()); }
BENCHMARK (airRepairDefaults)->Arg (64)->Arg (512);

static void airRepairEveryStage (benchmark::State& state) { runAir (state, everyStageOn()); }
BENCHMARK (airRepairEveryStage)->Arg (64)->Arg (512);

static void airRepairDisabled (benchmark::State& state)
{
    AirSettings off;
    runAir (state, off);
}
BENCHMARK (airRepairDisabled)->Arg (512);
