#include "air/AirDeringer.h"
#include "air/AirRepair.h"

#include <benchmark/benchmark.h>

#include <cmath>

// The AIR module with its de-ringer: the whole module at the parameter defaults (HD on) and with
// every stage and switch on, and the de-ringer alone with each treatment added in turn, so that
// each stage's share of the module's time can be read off. 48 kHz, blocks of 512.

namespace
{
constexpr double airRate = 48000.0;
constexpr int airBlockSize = 512;

// Noise with a steady 9 kHz tone over it, so that every detector has something to act on.
juce::AudioBuffer<float> benchInput()
{
    juce::AudioBuffer<float> input (2, airBlockSize * 64);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            input.setSample (c, i,
                             random.nextFloat() * 0.2f - 0.1f
                                 + 0.3f * (float) std::sin (6.283185307179586 * 9000.0 * i / airRate));
    return input;
}

void reportRealTime (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * airBlockSize);
    // Seconds of audio per second of processing on one core.
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * airBlockSize / airRate, benchmark::Counter::kIsRate);
}

// The de-ringer's parameter defaults: on, amount 45 %, cymbal, anti-metal and glue at 100 %, HD.
AirDeringerSettings deringerDefaults()
{
    AirDeringerSettings d;
    d.on = true;
    d.cymbal = d.metal = d.glue = 1.0;
    d.hd = true;
    return d;
}

AirDeringerSettings deringerEverything()
{
    auto d = deringerDefaults();
    d.contour = d.air = d.denoise = d.neutral = d.resynth = 1.0;
    d.makeup = 2.0;
    d.hq = d.ms = true;
    return d;
}

AirSettings moduleDefaults()
{
    AirSettings s;
    s.enabled = true;
    s.deringer = deringerDefaults();
    s.dxOn = true;
    s.dxAmount = 0.0;
    s.dxXover = 5000.0;
    s.dxExpand = 1.0;
    return s;
}

AirSettings moduleEverything()
{
    auto s = moduleDefaults();
    s.deringer = deringerEverything();
    s.cutDepth = -9.0;
    s.cascade = s.adaptDepth = s.adaptQ = true;
    s.fill = 0.4;
    s.exciter = 0.8;
    s.highRepair = true;
    s.dxAmount = 0.6;
    s.dxMs = true;
    s.humanize = 0.5;
    return s;
}

// Runs `process(left, right)` over successive blocks of the input.
template <typename Process>
void runAirBlocks (benchmark::State& state, Process&& process)
{
    const auto input = benchInput();
    juce::AudioBuffer<float> work (2, airBlockSize);

    juce::ScopedNoDenormals noDenormals;
    int offset = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            work.copyFrom (c, 0, input, c, offset, airBlockSize);
        offset = (offset + airBlockSize) % input.getNumSamples();
        process (work.getWritePointer (0), work.getWritePointer (1));
        benchmark::DoNotOptimize (work.getReadPointer (0));
    }
    reportRealTime (state);
}

void runAirModule (benchmark::State& state, const AirSettings& settings)
{
    AirRepair air;
    air.prepare ({ airRate, (juce::uint32) airBlockSize, 2 });
    air.setSettings (settings);
    runAirBlocks (state,
                  [&air] (float* left, float* right)
                  {
                      float* channels[] = { left, right };
                      air.process (juce::dsp::AudioBlock<float> (channels, 2, (size_t) airBlockSize));
                  });
}

void runDeringer (benchmark::State& state, const AirDeringerSettings& settings)
{
    AirDeringer deringer;
    deringer.prepare (airRate);
    runAirBlocks (state,
                  [&] (float* left, float* right)
                  {
                      deringer.setSettings (settings);
                      for (int i = 0; i < airBlockSize; ++i)
                          deringer.processSample (left[i], right[i]);
                  });
}

// The de-ringer with only its ring cut (every treatment at 0), then each treatment on its own.
enum class Treatment
{
    ringCutOnly,
    cymbal,
    denoise,
    antiMetal,
    glue,
    neutralAndResynth,
    contour,
    airRebuild,
    topFill,
};

AirDeringerSettings withTreatment (Treatment t)
{
    AirDeringerSettings d;
    d.on = true;
    d.hd = true;
    switch (t)
    {
        case Treatment::ringCutOnly: break;
        case Treatment::cymbal: d.cymbal = 1.0; break;
        case Treatment::denoise: d.denoise = 1.0; break;
        case Treatment::antiMetal: d.metal = 1.0; break;
        case Treatment::glue: d.glue = 1.0; break;
        case Treatment::neutralAndResynth: d.neutral = d.resynth = 1.0; break;
        case Treatment::contour: d.contour = 1.0; break;
        case Treatment::airRebuild: d.air = 1.0; break;
        case Treatment::topFill: d.makeup = 2.0; break;
    }
    return d;
}
} // namespace

static void airModuleAtDefaults (benchmark::State& state) { runAirModule (state, moduleDefaults()); }
BENCHMARK (airModuleAtDefaults);

static void airModuleEverythingOn (benchmark::State& state) { runAirModule (state, moduleEverything()); }
BENCHMARK (airModuleEverythingOn);

static void deringerAtDefaults (benchmark::State& state) { runDeringer (state, deringerDefaults()); }
BENCHMARK (deringerAtDefaults);

static void deringerEverythingOn (benchmark::State& state) { runDeringer (state, deringerEverything()); }
BENCHMARK (deringerEverythingOn);

static void deringerOff (benchmark::State& state)
{
    AirDeringerSettings off;
    off.hd = true;
    runDeringer (state, off);
}
BENCHMARK (deringerOff);

static void deringerTreatment (benchmark::State& state)
{
    runDeringer (state, withTreatment ((Treatment) state.range (0)));
}
BENCHMARK (deringerTreatment)->DenseRange ((int) Treatment::ringCutOnly, (int) Treatment::topFill);
