/*
 * Benchmarks the band banks and the framework's convolution at 48 kHz stereo, timing one process
 * call per iteration. Each bank benchmark prepares a bank, sets its per-band values and passes it
 * to runBank. runBank restores a fixed noise block before every call, so each iteration sees the
 * same input. Throughput is reported in samples. The convolution benchmark instead processes one
 * buffer in place without refilling it, across a grid of block sizes and head sizes.
 */
#include "bproc/BandFillBank.h"
#include "bproc/BandHaasPumpBank.h"
#include "bproc/BandReverbSendBank.h"
#include "bproc/BandSaturationBank.h"
#include "bproc/BandTransientBank.h"

#include <benchmark/benchmark.h>

// Per-block cost of the band banks at 48 kHz, stereo. Items are samples.
namespace
{
constexpr double banksRate = 48000.0;

// Both channels get uniform noise in [-0.5, 0.5): nextFloat's [0, 1) is doubled, shifted to [-1,
// 1) and halved. The fixed seed of 1 makes every call return the same block.
juce::AudioBuffer<float> bankNoiseBlock (int length)
{
    juce::AudioBuffer<float> buffer (2, length);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Returns a Values array with every band set to v, for the settings that switch all bands on.
bandbank::Values allBands (float v)
{
    bandbank::Values a;
    a.fill (v);
    return a;
}

template <typename Bank>
void runBank (benchmark::State& state, Bank& bank, int blockSize)
{
    // Denormals stay flushed for the whole timed loop, as on the audio thread.
    juce::ScopedNoDenormals noDenormals;
    const auto source = bankNoiseBlock (blockSize);
    auto buffer = source;
    for (auto _ : state)
    {
        // Restoring the source before each call keeps processing from compounding across
        // iterations. The copy itself is counted in the timed loop.
        buffer.makeCopyOf (source, true);
        bank.process (juce::dsp::AudioBlock<float> (buffer));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    // Items are samples, so 1000 iterations of a 512-sample block count as 512000 samples.
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace

// The framework's convolution alone on the default 1 s impulse (72000 samples): head 0 is the
// uniform partitioning, the others the non-uniform form with that head.
static void convolutionPartitioning (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const int head = (int) state.range (1);
    // Head 0 picks the default constructor; any other head builds the non-uniform form with that
    // head size.
    auto convolution = head == 0
                           ? std::make_unique<juce::dsp::Convolution>()
                           : std::make_unique<juce::dsp::Convolution> (juce::dsp::Convolution::NonUniform{ head });
    auto impulse = makeReverbImpulse (1.0f, banksRate, 1);
    convolution->loadImpulseResponse (std::move (impulse.samples), banksRate, juce::dsp::Convolution::Stereo::yes,
                                      juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::yes);
    convolution->prepare ({ banksRate, (juce::uint32) blockSize, 2 });

    juce::ScopedNoDenormals noDenormals;
    // The buffer is never refilled, so each block's output becomes the next block's input.
    auto buffer = bankNoiseBlock (blockSize);
    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        convolution->process (juce::dsp::ProcessContextReplacing<float> (block));
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (convolutionPartitioning)
    ->ArgsProduct ({ { 1, 64, 128, 256, 512 }, { 0, 128, 1024, 2048, 4096, 8192, 16384 } })
    ->Unit (benchmark::kMicrosecond);

// The reverb send with every send at 0 (the default), with one band sending and with all 21.
static void reverbSendBank (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    BandReverbSendBank bank;
    bank.prepare ({ banksRate, (juce::uint32) blockSize, 2 });
    // The braces zero every send, which is the range(1) == 0 case.
    bandbank::Values sends{};
    // With 1, only band 11 sends; with 21, every band sends at 0.3.
    if (state.range (1) == 1)
        sends[11] = 0.5f;
    if (state.range (1) == 21)
        sends = allBands (0.3f);
    bank.setSends (sends);
    runBank (state, bank, blockSize);
}
BENCHMARK (reverbSendBank)->ArgsProduct ({ { 1, 64, 512 }, { 0, 1, 21 } })->Unit (benchmark::kMicrosecond);

// The shaping banks with all 21 bands on.
static void haasBank (benchmark::State& state)
{
    BandHaasPumpBank bank;
    bank.prepare ({ banksRate, 512, 2 });
    bank.setLevels (allBands (0.5f), 0.01f, 0.02f);
    bank.setPerBandDelays (allBands (0.007f), allBands (0.013f));
    BandHaasPumpBank::Switches pumps;
    // An argument of 0 switches every pump off; any other value switches every pump on.
    pumps.fill (state.range (0) != 0);
    bank.setPumps (pumps, allBands (200.0f));
    runBank (state, bank, 512);
}
BENCHMARK (haasBank)->Arg (0)->Arg (1);

// Amounts of 0.5 on every band.
template <typename Bank>
static void amountBank (benchmark::State& state)
{
    Bank bank;
    bank.prepare ({ banksRate, 512, 2 });
    bank.setAmounts (allBands (0.5f));
    runBank (state, bank, 512);
}
// Each instantiation needs a Bank with prepare, setAmounts and process.
BENCHMARK (amountBank<BandTransientBank>);
BENCHMARK (amountBank<BandSaturationBank>);
BENCHMARK (amountBank<BandFillBank>);
