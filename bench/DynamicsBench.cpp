/*
 * Measures the five dynamics modules, each alone and all five together, on 512-sample stereo
 * blocks at 48 kHz. Chain prepares each module and enables it with default settings once.
 * dynamicsBlock feeds Chain successive blocks of a pre-built noise source and picks the modules
 * with bit flags. It reports samples per second and a real-time factor.
 */
#include "modules/dynamics/Crusher.h"
#include "modules/dynamics/GlueComp.h"
#include "modules/dynamics/MultibandComp.h"
#include "modules/dynamics/NyComp.h"
#include "modules/dynamics/PunchComp.h"

#include <benchmark/benchmark.h>
#include <memory>

// The dynamics modules at 48 kHz stereo in blocks of 512, switched on with their default
// settings. "realtime" is seconds of audio processed per second of CPU: the real-time factor.
namespace
{
constexpr double dynamicsRate = 48000.0;
constexpr int dynamicsBlockSize = 512;

// Each module has its own bit so that flags combine; allModules is 1 + 2 + 4 + 8 + 16 = 31.
enum Module : int64_t
{
    glue = 1,
    ny = 2,
    multi = 4,
    crush = 8,
    comp = 16,
    allModules = glue | ny | multi | crush | comp
};

struct Chain
{
    GlueComp glueComp;
    NyComp nyComp;
    MultibandComp multibandComp;
    Crusher crusher;
    PunchComp punchComp;

    Chain()
    {
        const juce::dsp::ProcessSpec spec{ dynamicsRate, (juce::uint32) dynamicsBlockSize, 2 };
        glueComp.prepare (spec);
        nyComp.prepare (spec);
        multibandComp.prepare (spec);
        // Unlike the others, the crusher is prepared with a rate and a channel count rather than a
        // ProcessSpec.
        crusher.prepare (dynamicsRate, 2);
        punchComp.prepare (spec);

        GlueSettings g;
        g.enabled = true;
        glueComp.setSettings (g);
        NyCompSettings n;
        n.enabled = true;
        nyComp.setSettings (n);
        MultiSettings m;
        m.enabled = true;
        multibandComp.setSettings (m);
        CrushSettings c;
        c.enabled = true;
        crusher.setParams (c);
        PunchCompSettings p;
        p.enabled = true;
        punchComp.setSettings (p);
    }

    // In the default chain order: MULTI, CRUSH, COMP, NY, GLUE.
    void process (juce::AudioBuffer<float>& block, int64_t modules)
    {
        if (modules & multi)
            multibandComp.process (block, false);
        if (modules & crush)
            crusher.process (block);
        if (modules & comp)
            punchComp.process (block);
        if (modules & ny)
            nyComp.process (block, false);
        if (modules & glue)
            glueComp.process (block, false);
    }
};

void dynamicsBlock (benchmark::State& state, int64_t modules)
{
    // make_unique places the five modules on the heap instead of the stack.
    auto chain = std::make_unique<Chain>();

    // A few seconds of noise, fed block by block so the detectors keep moving.
    constexpr int numBlocks = 256;
    // The source holds 512 × 256 = 131072 samples, about 2.73 s at 48 kHz.
    juce::AudioBuffer<float> source (2, dynamicsBlockSize * numBlocks);
    juce::Random random (7);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * (i % 48000 < 24000 ? 0.5f : 0.05f));

    juce::AudioBuffer<float> block (2, dynamicsBlockSize);
    int next = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, next * dynamicsBlockSize, dynamicsBlockSize);
        // The read position wraps after block 255, so the source repeats every 256 iterations.
        next = (next + 1) % numBlocks;

        chain->process (block, modules);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * dynamicsBlockSize);
    // kIsRate divides by elapsed time. For example, 1000 iterations are 512000 / 48000 ≈ 10.67 s
    // of audio; if those take 0.1 s, the counter reads about 107.
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * dynamicsBlockSize / dynamicsRate,
                                                     benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK_CAPTURE (dynamicsBlock, GLUE, glue);
BENCHMARK_CAPTURE (dynamicsBlock, NY, ny);
BENCHMARK_CAPTURE (dynamicsBlock, MULTI, multi);
BENCHMARK_CAPTURE (dynamicsBlock, CRUSH, crush);
BENCHMARK_CAPTURE (dynamicsBlock, COMP, comp);
// This run uses all five flags, so it times every module in chain order.
BENCHMARK_CAPTURE (dynamicsBlock, allFive, allModules);
