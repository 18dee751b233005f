#include "core/PlenwickAudioProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

using namespace testing_support;

// A module that is off is not handed its settings every block; settings moved while it was
// off must still reach it in the block it is switched on, with each module's switch record.
TEST (ModuleChainSwitch, SettingsMovedWhileOffArriveWithTheSwitch)
{
    PlenwickAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    PlenwickAudioProcessorProbe probe{ p };
    const auto block = makeNoise (2, 512, 0.1f);
    const auto run = [&] { renderStream (p, block, { 512, {}, {} }); };

    run();
    setParam (p.apvts, "scTransient", 40.0f);
    setParam (p.apvts, "scCompUp", 8.0f);
    setParam (p.apvts, "phxFlMix", 80.0f);
    setParam (p.apvts, "phxFlOn", 0.0f);
    run();

    setParam (p.apvts, "tgEnabled", 1.0f);
    setParam (p.apvts, "sweepEnabled", 1.0f);
    run();
    EXPECT_TRUE (probe.trans().getSettings().enabled);
    EXPECT_FLOAT_EQ (probe.trans().getSettings().transient, 70.0f);
    EXPECT_FLOAT_EQ (probe.trans().getSettings().compressionUp, 8.0f);
    EXPECT_TRUE (probe.sweep().getSettings().enabled);
    EXPECT_FALSE (probe.sweep().getSettings().flangerOn);
    EXPECT_FLOAT_EQ (probe.sweep().getSettings().flangerMix, 80.0f);

    // Off again: the modules learn it in that block.
    setParam (p.apvts, "tgEnabled", 0.0f);
    setParam (p.apvts, "sweepEnabled", 0.0f);
    run();
    EXPECT_FALSE (probe.trans().getSettings().enabled);
    EXPECT_FALSE (probe.sweep().getSettings().enabled);
}
