#include "core/ChainOrder.h"
#include "support/AllocationProbe.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
// Runs warm-up blocks, then counts the allocations of the following blocks.
std::size_t allocationsInSteadyBlocks (PlenwickAudioProcessor& p, int channels, int blockSize, bool hostBypass)
{
    auto block = makeNoise (channels, blockSize, 0.5f);
    juce::MidiBuffer midi;
    const auto run = [&]
    {
        if (hostBypass)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);
    };

    for (int i = 0; i < 8; ++i)
        run();

    allocationprobe::ScopedCount counter;
    for (int i = 0; i < 32; ++i)
        run();
    return (std::size_t) counter.count();
}
} // namespace

// With constant parameters the audio thread allocates nothing, whatever stages are on, in
// blocks of any length (longer ones run in pieces) and under either bypass.
TEST (RealtimeSafety, SteadyBlocksAllocateNothing)
{
    if (!allocationprobe::available())
        GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";

    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, float>> params;
        bool everyChainModuleOn = false; // each enable the chain lists, before the params
    };
    const Case cases[] = {
        { "defaults", {} },
        { "bypass", { { "bypass", 1.0f } } },
        { "every module on",
          { { "matchMs", 1.0f },
            { "matchProfile", 1.0f },
            { "scLimit", 1.0f },
            { "maxEnabled", 1.0f },
            { "maxDirt", 3.0f },
            { "maxMultiband", 50.0f },
            { "maxMbMode", 1.0f },
            { "subAmount", 50.0f },
            { "postTiltDb", 3.0f },
            { "volMatch", 1.0f } },
          true },
        // Presets resolved every block: a VIBE preset, Analog EQ knobs on both paths, every band
        // family with the Mid/Side EQs and the Haas pump, and the stacked amounts.
        { "presets and band processor",
          { { "presetIndex", 4.0f },
            { "vibeAmount", 1.0f },
            { "aeqPresetIndex", 1.0f },
            { "aeqKnob2", 0.8f },
            { "aeqKnob9", -0.6f },
            { "aeqShift9", 0.5f },
            { "aeqQ2", -0.3f },
            { "directEqMid4", 3.0f },
            { "directEqSide12", -4.0f },
            { "directComp6", 6.0f },
            { "directHaas8", -0.5f },
            { "directHaasPump8", 1.0f },
            { "directRev10", 0.4f },
            { "directTran3", 0.5f },
            { "directSat5", 0.5f },
            { "directFill16", 0.3f },
            { "directFreqShift7", 0.5f },
            { "bandShiftLow", 0.3f },
            { "eqModel", 2.0f } } },
        { "stacked presets", { { "stackedMode", 1.0f }, { "presetIndex", 2.0f }, { "vibeAmount", 0.7f } } },
    };

    for (const auto& c : cases)
        for (int channels : { 1, 2 })
            for (int blockSize : { 1, 512, 1536 })
                for (bool hostBypass : { false, true })
                {
                    PlenwickAudioProcessor p;
                    setChannelCount (p, channels);
                    p.prepareToPlay (48000.0, 512);
                    if (c.everyChainModuleOn)
                        for (int module = 0; module < numChainModules; ++module)
                            setParam (p.apvts, chainModuleEnableParamId (module), 1.0f);
                    for (const auto& [id, value] : c.params)
                        setParam (p.apvts, id, value);

                    EXPECT_EQ (allocationsInSteadyBlocks (p, channels, blockSize, hostBypass), 0u)
                        << c.label << ", " << channels << " channel(s), block " << blockSize
                        << (hostBypass ? ", host bypass" : "");
                }
}

// The counter itself sees operator new, the framework's heap blocks and plain malloc. The
// pointers escape through a volatile so the compiler cannot drop the pairs.
void* volatile escape = nullptr;

TEST (RealtimeSafety, CounterSeesEveryKindOfAllocation)
{
    if (!allocationprobe::available())
        GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";
    allocationprobe::ScopedCount counter;
    auto* n = new int (3);
    escape = n;
    delete n;
    juce::HeapBlock<float> block (64);
    escape = block.get();
    void* m = std::malloc (16);
    escape = m;
    std::free (m);
    EXPECT_EQ (counter.count(), 3);
}
