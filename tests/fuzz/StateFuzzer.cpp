// Feeds arbitrary bytes to the processor's state restore, the way a host hands over a project's
// stored blob, then plays a block: the restore must not crash or hang, and whatever it accepted
// must leave the output finite.
//
// ORVEL_FUZZ_SEEDS=<folder> makes the fuzzer first write a valid state there (default settings
// and every parameter moved), as a seed corpus.
#include "core/PlenwickAudioProcessor.h"

#include <cstdint>
#include <cstdlib>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    PlenwickAudioProcessor processor;
    juce::AudioBuffer<float> block{ 2, 256 };
    juce::MidiBuffer midi;

    Fixture() { processor.prepareToPlay (48000.0, 256); }

    void writeSeeds (const juce::File& folder)
    {
        folder.createDirectory();
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        folder.getChildFile ("default.state").replaceWithData (state.getData(), state.getSize());

        juce::Random random (7);
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (random.nextFloat());
        state.reset();
        processor.getStateInformation (state);
        folder.getChildFile ("moved.state").replaceWithData (state.getData(), state.getSize());
    }
};

Fixture& fixture()
{
    static auto* f = new Fixture(); // never destroyed: libFuzzer exits from inside its loop
    return *f;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    auto& f = fixture();
    if (const char* seeds = std::getenv ("ORVEL_FUZZ_SEEDS"))
        f.writeSeeds (juce::File (juce::String::fromUTF8 (seeds)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& f = fixture();
    f.processor.setStateInformation (data, (int) juce::jmin (size, (std::size_t) std::numeric_limits<int>::max()));

    juce::Random random ((juce::int64) size);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < f.block.getNumSamples(); ++i)
            f.block.setSample (ch, i, 0.25f * (2.0f * random.nextFloat() - 1.0f));
    f.midi.clear();
    f.processor.processBlock (f.block, f.midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < f.block.getNumSamples(); ++i)
            if (!std::isfinite (f.block.getSample (ch, i)))
                std::abort(); // a restored state made the output non-finite
    return 0;
}
