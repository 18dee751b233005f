#include "core/PlenwickAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The whole processor at 48 kHz, stereo, on one core: (a) the default state, (b) a VIBE preset at
// full amount with every band-processor family active on all 21 bands. "xRealTime" is the
// real-time factor (seconds of audio per second of processing); the stage benchmarks give each
// stage's share of a block in percent, and the band processor's split by bank.
// Run: build/bench/orvel_bench --benchmark_filter='processorBlock|stageShares|chainShares|bandProcessorShares'
// (pin it to one core with taskset -c N for steady figures).

// The block loop's stages one by one, timed. The processor lets a struct of this name call them.
struct PlenwickAudioProcessorProbe
{
    PlenwickAudioProcessor& p;

    static constexpr int numStages = 17;
    static constexpr const char* stageNames[numStages] = {
        "airFrames",  "resolve", "bprocSettings", "inputLoudness", "inputKicks", "autoGainInput",
        "bprocAudio", "scope",   "spectral",      "chain",         "autoGain",   "tiltVolumeSub",
        "maximizer",  "latency", "volumeMatch",   "monitor",       "snapshot"
    };

    // One unbypassed block, stage by stage, adding each stage's time (ns) to spent.
    void timedBlock (juce::AudioBuffer<float>& chunk, std::array<double, numStages>& spent)
    {
        using Clock = std::chrono::steady_clock;
        const juce::ScopedNoDenormals noDenormals;
        int stage = 0;
        auto last = Clock::now();
        const auto lap = [&]
        {
            const auto now = Clock::now();
            spent[(size_t) stage++] +=
                (double) std::chrono::duration_cast<std::chrono::nanoseconds> (now - last).count();
            last = now;
        };

        p.runAirFramesStage (chunk, p.readHostPosition(), false);
        lap();
        const auto targets = p.resolveBandTargets();
        lap();
        p.applyBandProcessorSettings (targets);
        lap();
        p.measureInputLoudness (chunk);
        lap();
        const auto kick = readKickSettings (p.blockParameters);
        p.detectInputKicks (chunk, kick);
        lap();
        p.captureAutoGainInput (chunk);
        lap();
        p.processBandProcessorAudio (chunk);
        lap();
        p.pushScopeSamples (chunk);
        lap();
        p.runSpectralStage (chunk);
        lap();
        p.runModuleChain (chunk, kick);
        lap();
        p.applyAutoGain (chunk);
        lap();
        p.applyTiltVolumeAndSub (chunk);
        lap();
        p.runMaximizer (chunk);
        lap();
        p.compensateLatency (chunk, p.computeActiveLatency (false, chunk.getNumChannels()));
        lap();
        p.applyVolumeMatch (chunk, false);
        lap();
        p.applyOutputMonitor (chunk);
        lap();
        p.writeBandSnapshot (targets);
        lap();
    }

    // In module number order.
    static constexpr const char* moduleNames[numChainModules] = { "match",   "reso", "multi", "trans", "verb",
                                                                  "ny",      "glue", "crush", "ms",    "comp",
                                                                  "reverse", "air",  "sweep" };

    // The module chain one module at a time, in module number order, adding each module's time (ns).
    void timedChain (juce::AudioBuffer<float>& chunk, std::array<double, numChainModules>& spent)
    {
        using Clock = std::chrono::steady_clock;
        const juce::ScopedNoDenormals noDenormals;
        const auto kick = readKickSettings (p.blockParameters);
        for (int module = 0; module < numChainModules; ++module)
        {
            ChainOrderList alone;
            alone.fill (-1); // not a module number: the slot does nothing
            alone[0] = module;
            const auto start = Clock::now();
            p.chainOrderSlots.store (alone);
            p.runModuleChain (chunk, kick);
            spent[(size_t) module] +=
                (double) std::chrono::duration_cast<std::chrono::nanoseconds> (Clock::now() - start).count();
        }
    }

    static constexpr int numBanks = 9;
    static constexpr const char* bankNames[numBanks] = { "eq",         "midSideEq", "comp",       "wide", "transient",
                                                         "saturation", "haasPump",  "reverbSend", "fill" };

    // The band processor's audio step bank by bank, in its order, adding each bank's time (ns).
    void timedBandProcessor (juce::AudioBuffer<float>& chunk, std::array<double, numBanks>& spent)
    {
        using Clock = std::chrono::steady_clock;
        const juce::ScopedNoDenormals noDenormals;
        p.applyBandProcessorSettings (p.resolveBandTargets());

        juce::dsp::AudioBlock<float> all (chunk);
        auto& ms = p.midSideScratch;
        const int n = chunk.getNumSamples();
        float* mid[] = { ms.getWritePointer (0) };
        float* side[] = { ms.getWritePointer (1) };

        int bank = 0;
        auto last = Clock::now();
        const auto lap = [&]
        {
            const auto now = Clock::now();
            spent[(size_t) bank++] +=
                (double) std::chrono::duration_cast<std::chrono::nanoseconds> (now - last).count();
            last = now;
        };

        p.bandEq.processBandEq (all);
        lap();
        for (int i = 0; i < n; ++i)
        {
            mid[0][i] = 0.5f * (chunk.getSample (0, i) + chunk.getSample (1, i));
            side[0][i] = 0.5f * (chunk.getSample (0, i) - chunk.getSample (1, i));
        }
        p.bandEqMid.processBandEq ({ mid, 1, (size_t) n });
        p.bandEqSide.processBandEq ({ side, 1, (size_t) n });
        for (int i = 0; i < n; ++i)
        {
            chunk.setSample (0, i, mid[0][i] + side[0][i]);
            chunk.setSample (1, i, mid[0][i] - side[0][i]);
        }
        lap();
        p.bandComp.process (all);
        lap();
        p.bandWide.process (all);
        lap();
        p.bandTransient.process (all);
        lap();
        p.bandSaturation.process (all);
        lap();
        p.bandHaasPump.process (all);
        lap();
        p.bandReverbSend.process (all);
        lap();
        p.bandFill.process (all);
        lap();
    }
};

namespace
{
constexpr double processorRate = 48000.0;

enum class Scenario
{
    defaults,
    busyBandProcessor,
    airDefaults,
    everythingOn
};

void setParameter (PlenwickAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* parameter = p.apvts.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// "Fennic Wide Cinematic" (the VIBE preset with the most entries) at full amount, and every
// family of the band processor on every band: EQ in stereo, Mid and Side, compression, width,
// Haas with pump, reverb send, transient, saturation, fill.
void makeBusy (PlenwickAudioProcessor& p)
{
    setParameter (p, "presetIndex", 4.0f);
    setParameter (p, "vibeAmount", 1.0f);
    setParameter (p, "aeqKnob5", 0.5f);
    for (int b = 0; b < 21; ++b)
    {
        const auto n = juce::String (b);
        setParameter (p, "directEq" + n, 1.0f);
        setParameter (p, "directEqMid" + n, 1.5f);
        setParameter (p, "directEqSide" + n, -1.5f);
        setParameter (p, "directComp" + n, 6.0f);
        setParameter (p, "directWide" + n, 0.5f);
        setParameter (p, "directHaas" + n, 0.3f);
        setParameter (p, "directHaasPump" + n, 1.0f);
        setParameter (p, "directRev" + n, 0.3f);
        setParameter (p, "directTran" + n, 0.3f);
        setParameter (p, "directSat" + n, 0.3f);
        setParameter (p, "directFill" + n, 0.2f);
    }
}

// The busy band processor with every chain module on, AIR with each of its stages, and the
// maximizer CLEAN with band PUNCH and DIRT.
void makeEverythingOn (PlenwickAudioProcessor& p)
{
    makeBusy (p);
    for (const char* id :
         { "matchEnabled",   "resEnabled", "resOn0",    "resOn3",       "resDynamic",   "mbEnabled", "tgEnabled",
           "scLimit",        "gvEnabled",  "nyEnabled", "glueEnabled",  "crushEnabled", "msEnabled", "punchCompEnabled",
           "revVerbEnabled", "airEnabled", "airHr",     "sweepEnabled", "maxEnabled",   "maxMode",   "maxMbMode" })
        setParameter (p, id, 1.0f);
    setParameter (p, "airFill", 40.0f);
    setParameter (p, "airCutDepth", -12.0f);
    setParameter (p, "airDxAmount", 60.0f);
    setParameter (p, "airHumanize", 30.0f);
    setParameter (p, "maxMultiband", 50.0f);
    setParameter (p, "maxDirt", 3.0f);
}

juce::AudioBuffer<float> processorNoiseBlock (int blockSize)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);
    return buffer;
}

std::unique_ptr<PlenwickAudioProcessor> makeProcessor (Scenario scenario, int blockSize)
{
    auto processor = std::make_unique<PlenwickAudioProcessor>();
    if (scenario == Scenario::busyBandProcessor)
        makeBusy (*processor);
    else if (scenario == Scenario::airDefaults)
        setParameter (*processor, "airEnabled", 1.0f);
    else if (scenario == Scenario::everythingOn)
        makeEverythingOn (*processor);
    processor->prepareToPlay (processorRate, blockSize);
    return processor;
}

// Seconds of audio per second of processing.
void reportRealTimeFactor (benchmark::State& state, int blockSize)
{
    state.counters["xRealTime"] =
        benchmark::Counter ((double) state.iterations() * blockSize / processorRate, benchmark::Counter::kIsRate);
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void processorBlock (benchmark::State& state, Scenario scenario)
{
    const int blockSize = (int) state.range (0);
    auto processor = makeProcessor (scenario, blockSize);
    const auto source = processorNoiseBlock (blockSize);
    auto buffer = source;
    juce::MidiBuffer midi;

    // Past the start-up: impulses built, envelopes settled.
    for (int i = 0; i < 200; ++i)
        processor->processBlock (buffer, midi);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor->processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    reportRealTimeFactor (state, blockSize);
}

// Runs timed (probe, buffer, spent) over blocks and reports each part's share of the time spent
// in percent, under its name.
template <size_t numParts, typename Timed>
void reportShares (benchmark::State& state, Scenario scenario, const char* const (&names)[numParts], Timed&& timed)
{
    const int blockSize = (int) state.range (0);
    auto processor = makeProcessor (scenario, blockSize);
    PlenwickAudioProcessorProbe probe{ *processor };
    const auto source = processorNoiseBlock (blockSize);
    auto buffer = source;
    std::array<double, numParts> spent{};

    for (int i = 0; i < 200; ++i)
        timed (probe, buffer, spent);
    spent.fill (0.0);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        timed (probe, buffer, spent);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    double total = 0.0;
    for (auto t : spent)
        total += t;
    for (size_t part = 0; part < numParts; ++part)
        state.counters[names[part]] = 100.0 * spent[part] / std::max (total, 1.0);
    reportRealTimeFactor (state, blockSize);
}

void stageShares (benchmark::State& state, Scenario scenario)
{
    reportShares (state, scenario, PlenwickAudioProcessorProbe::stageNames,
                  [] (auto& probe, auto& buffer, auto& spent) { probe.timedBlock (buffer, spent); });
}

// The module chain, each module's share of it.
void chainShares (benchmark::State& state, Scenario scenario)
{
    reportShares (state, scenario, PlenwickAudioProcessorProbe::moduleNames,
                  [] (auto& probe, auto& buffer, auto& spent) { probe.timedChain (buffer, spent); });
}

// The busy band processor's audio step, each bank's share.
void bandProcessorShares (benchmark::State& state)
{
    reportShares (state, Scenario::busyBandProcessor, PlenwickAudioProcessorProbe::bankNames,
                  [] (auto& probe, auto& buffer, auto& spent) { probe.timedBandProcessor (buffer, spent); });
}
} // namespace

BENCHMARK_CAPTURE (processorBlock, defaults, Scenario::defaults)->Arg (1)->Arg (16)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (processorBlock, busyBandProcessor, Scenario::busyBandProcessor)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (processorBlock, airDefaults, Scenario::airDefaults)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (processorBlock, everythingOn, Scenario::everythingOn)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (stageShares, defaults, Scenario::defaults)->Arg (1)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (chainShares, defaults, Scenario::defaults)->Arg (1)->Arg (512);
BENCHMARK_CAPTURE (chainShares, everythingOn, Scenario::everythingOn)->Arg (512);
BENCHMARK_CAPTURE (stageShares, busyBandProcessor, Scenario::busyBandProcessor)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (stageShares, everythingOn, Scenario::everythingOn)->Arg (512);
BENCHMARK (bandProcessorShares)->Arg (64)->Arg (512);
