/*
 * Each benchmark prepares one time or space module, switches it on through its settings, then
 * hands a process callback to runTimeSpaceModule. That runner feeds the module consecutive blocks
 * cut from one precomputed source, cycling through it, and reports a real-time factor.
 */
#include "modules/dynamics/MsBalance.h"
#include "modules/reverb/GlueReverb.h"
#include "modules/reverb/ReverseVerb.h"
#include "modules/sweep/SweepEngine.h"
#include "modules/trans/TransStftEngine.h"
#include "tests/modules/trans/TransRadix2Reference.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>

// The time and space modules at 48 kHz stereo, switched on. "realtime" is seconds of audio
// processed per second of CPU: the real-time factor.
namespace
{
constexpr double benchRate = 48000.0;

// A few seconds of music-like input: noise whose level moves, with a kick every half second.
juce::AudioBuffer<float> benchSource (int length)
{
    juce::AudioBuffer<float> source (2, length);
    juce::Random random (17);
    // At 48 kHz the pulse is 960 samples and a beat is 24000, so each kick is a half sine, peaking
    // at 0.8, over the first 960 samples of every beat.
    const int pulse = (int) (0.02 * benchRate);
    for (int i = 0; i < length; ++i)
    {
        const int inBeat = i % (int) (0.5 * benchRate);
        const float kick = inBeat < pulse ? 0.8f * std::sin (juce::MathConstants<float>::pi * inBeat / pulse) : 0.0f;
        // The 48000 and 24000 match benchRate: the noise level is 0.3 for the first half of each
        // second and 0.05 for the second half.
        const float level = i % 48000 < 24000 ? 0.3f : 0.05f;
        for (int c = 0; c < 2; ++c)
            source.setSample (c, i, kick + level * (random.nextFloat() * 2.0f - 1.0f));
    }
    return source;
}

void runTimeSpaceModule (benchmark::State& state, int blockSize,
                         const std::function<void (juce::AudioBuffer<float>&)>& process)
{
    // At least 64 blocks, otherwise about 6 s of audio: for 512 samples that is 288000 / 512 = 562
    // blocks (integer division), for 64 it is 4500. The source is sized to a whole number of
    // blocks, so every block copy stays in range.
    const int numBlocks = std::max (64, (int) (6.0 * benchRate) / blockSize);
    const auto source = benchSource (numBlocks * blockSize);
    juce::AudioBuffer<float> block (2, blockSize);
    const juce::ScopedNoDenormals noDenormals;

    int next = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, source, c, next * blockSize, blockSize);
        // Wrapping to the start keeps the module on varied, moving input rather than one repeated
        // block.
        next = (next + 1) % numBlocks;
        process (block);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime"] =
        benchmark::Counter ((double) state.iterations() * blockSize / benchRate, benchmark::Counter::kIsRate);
}

void transBlock (benchmark::State& state, bool radix2Reference)
{
    auto trans = std::make_unique<TransStftEngine>();
    // With the radix-2 reference installed, the same settings and input time the engine running
    // that transform instead.
    if (radix2Reference)
        trans->setReferenceTransform (std::make_shared<TransRadix2Reference>());
    trans->prepare (benchRate, 2);
    TransSettings s;
    s.enabled = true;
    s.compressionUp = 4.0f;
    s.transient = 100.0f;
    trans->setSettings (s);
    runTimeSpaceModule (state, 512, [&] (auto& b) { trans->process (b); });
}

void reverseBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    auto reverse = std::make_unique<ReverseVerb>();
    reverse->prepare ({ benchRate, (juce::uint32) blockSize, 2 });
    reverse->setEnabled (true);
    reverse->setTempo (140.0f);
    reverse->setLengthBeats (0.85f);
    reverse->setCurve (2.0f);
    reverse->setWet (0.2f);
    reverse->setLowPassHz (150.0f);
    reverse->setHighPassHz (800.0f);
    reverse->setDecaySeconds (2.0f);

    // Wait for the 2 s impulse to arrive from the worker.
    juce::AudioBuffer<float> silent (2, blockSize);
    silent.clear();
    // Silent blocks are processed, 1 ms apart, until the installed decay reads 2 s or 5000 tries
    // have passed; after that the benchmark runs either way.
    for (int i = 0; i < 5000 && reverse->getInstalledDecay() != 2.0f; ++i)
    {
        reverse->process (silent);
        juce::Thread::sleep (1);
    }
    runTimeSpaceModule (state, blockSize, [&] (auto& b) { reverse->process (b); });
}

void verbBlock (benchmark::State& state)
{
    auto verb = std::make_unique<GlueReverb>();
    verb->prepare ({ benchRate, 512, 2 });
    GlueReverbSettings s;
    s.enabled = true;
    // range(0) sets both the flanger and phaser amounts, so the two runs compare 0 and 50.
    s.flangerAmount = s.phaserAmount = (float) state.range (0);
    verb->setSettings (s);
    runTimeSpaceModule (state, 512, [&] (auto& b) { verb->process (b); });
}

void sweepBlock (benchmark::State& state)
{
    auto sweep = std::make_unique<SweepEngine>();
    sweep->prepare (benchRate, 2);
    SweepSettings s;
    s.enabled = true;
    sweep->setSettings (s);
    runTimeSpaceModule (state, 512, [&] (auto& b) { sweep->process (b); });
}

void msBlock (benchmark::State& state)
{
    auto ms = std::make_unique<MsBalance>();
    ms->prepare ({ benchRate, 512, 2 });
    MsBalanceSettings s;
    s.enabled = true;
    s.verbLevel.fill (-6.0f);
    s.pump.fill (3.0f);
    s.correction = { 1.0f, -1.0f, 2.0f, -2.0f, 1.0f };
    s.widthLimit = -3.0f;
    s.verbFlangerAmount = s.verbPhaserAmount = 30.0f;
    ms->setSettings (s);
    runTimeSpaceModule (state, 512, [&] (auto& b) { ms->process (b, false); });
}
} // namespace

BENCHMARK_CAPTURE (transBlock, TRANS, false);
BENCHMARK_CAPTURE (transBlock, TRANS_radix2Reference, true);
BENCHMARK (reverseBlock)->Arg (512)->Arg (64);
BENCHMARK (verbBlock)->Arg (0)->Arg (50); // sweep amounts
BENCHMARK (sweepBlock);
BENCHMARK (msBlock);
