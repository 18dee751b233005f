#include "core/PlenwickAudioProcessor.h"

#include <benchmark/benchmark.h>

// One stereo block through the whole processor at 48 kHz with default settings.
static void processorBlock (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    PlenwickAudioProcessor processor;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (c, i, random.nextFloat() * 0.5f - 0.25f);

    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (processorBlock)->Arg (64)->Arg (512)->Arg (4096);
