#include "E2eSupport.h"
#include "support/AllocationProbe.h"

// The plug-in's audio thread allocates nothing in steady blocks (tests/core/RealtimeSafetyTest.cpp
// runs the processor itself); this runs the built bundle, so the VST3 wrapper's own work on the
// way in and out of the processor is counted too, with the host's.

TEST (WrapperAllocation, SteadyBlocksThroughTheBundleAllocateNothing)
{
    if (!allocationprobe::available())
        GTEST_SKIP() << "a sanitizer's allocator replaces the counting one";

    for (const char* layout : { "stereo", "mono" })
    {
        auto plugin = E2e::loadPlugin (E2e::layoutNamed (layout));
        ASSERT_NE (plugin, nullptr);
        constexpr int blockSize = 64;
        plugin->prepare (48000.0, blockSize);
        auto& instance = plugin->getInstance();

        auto block = E2e::noise (instance.getTotalNumOutputChannels(), blockSize, 0.5f);
        juce::MidiBuffer midi;
        for (int i = 0; i < 16; ++i)
            instance.processBlock (block, midi);

        long allocations = 0;
        {
            allocationprobe::ScopedCount counter;
            for (int i = 0; i < 64; ++i)
                instance.processBlock (block, midi);
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0) << layout;
    }
}
