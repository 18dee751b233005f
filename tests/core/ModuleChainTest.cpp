#include "core/PlenwickAudioProcessor.h"
#include "support/ProcessorProbe.h"
#include "support/ReportedLatency.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
void runBlocks (PlenwickAudioProcessor& p, int channels, int blocks)
{
    auto input = makeNoise (channels, 512 * blocks, 0.1f);
    renderStream (p, input, { 512, {}, {} });
}
} // namespace

// MATCH's Mid/Side mode needs two channels and a profile other than NOISE; the side
// equaliser runs only then.
TEST (ModuleChain, MatchMidSideNeedsAProfileAndTwoChannels)
{
    PlenwickAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    PlenwickAudioProcessorProbe probe{ p };
    setParam (p.apvts, "matchEnabled", 1.0f);
    setParam (p.apvts, "matchMs", 1.0f);

    setParam (p.apvts, "matchProfile", 0.0f); // NOISE
    runBlocks (p, 2, 1);
    EXPECT_TRUE (probe.matchMain().isEnabled());
    EXPECT_FALSE (probe.matchSide().isEnabled());

    setParam (p.apvts, "matchProfile", 1.0f);
    runBlocks (p, 2, 1);
    EXPECT_TRUE (probe.matchSide().isEnabled());

    setParam (p.apvts, "matchEnabled", 0.0f);
    runBlocks (p, 2, 1);
    EXPECT_FALSE (probe.matchMain().isEnabled());
    EXPECT_FALSE (probe.matchSide().isEnabled());
}

// With MATCH's gains at zero, its Mid/Side path is transparent: encode, two flat
// equalisers and decode give the input back to float precision.
TEST (ModuleChain, MatchMidSideAtZeroGainIsTransparent)
{
    PlenwickAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    setParam (p.apvts, "autoGainEnabled", 0.0f);
    setParam (p.apvts, "matchEnabled", 1.0f);
    setParam (p.apvts, "matchMs", 1.0f);
    setParam (p.apvts, "matchProfile", 1.0f);

    const auto input = makeNoise (2, 16000, 0.5f, 21);
    const auto out = renderStream (p, input, { 512, {}, {} });
    EXPECT_LT (maxDelayedError (input, out, reportedLatency48k, 0, out.getNumSamples()), 1.0e-6f);
}

TEST (ModuleChain, SettingsReachTheirModules)
{
    PlenwickAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    PlenwickAudioProcessorProbe probe{ p };

    setParam (p.apvts, "revVerbCurve", 0.25f);
    setParam (p.apvts, "tgEnabled", 1.0f);
    setParam (p.apvts, "scTransient", 100.0f);
    setParam (p.apvts, "glueMix", 25.0f);
    setParam (p.apvts, "sweepEnabled", 1.0f);
    setParam (p.apvts, "airEnabled", 1.0f);
    setParam (p.apvts, "airCutFreq", 12000.0f);
    setParam (p.apvts, "maxEnabled", 1.0f);
    setParam (p.apvts, "maxTarget", -12.0f);
    runBlocks (p, 2, 1);

    EXPECT_FLOAT_EQ (probe.reverse().getCurve(), 0.25f);
    EXPECT_FLOAT_EQ (probe.trans().getSettings().transient, 100.0f);
    EXPECT_FLOAT_EQ (probe.glue().getSettings().mix, 0.25f);
    EXPECT_TRUE (probe.sweep().getSettings().enabled);
    EXPECT_DOUBLE_EQ (probe.air().getSettings().cutFreq, 12000.0);
    EXPECT_FLOAT_EQ (probe.maximizer().getSettings().targetLufs, -12.0f);
}

// The TRANS limiter runs only while TRANS and LIMIT are both on; a mono block limits its one
// channel (fed as both sides), delayed by the limiter's look-ahead like stereo.
TEST (ModuleChain, TransLimiterRunsOnlyWithTransAndCarriesMonoToo)
{
    for (int channels : { 1, 2 })
    {
        PlenwickAudioProcessor p;
        setChannelCount (p, channels);
        p.prepareToPlay (48000.0, 512);
        PlenwickAudioProcessorProbe probe{ p };

        setParam (p.apvts, "scLimit", 1.0f);
        runBlocks (p, channels, 1);
        EXPECT_FALSE (probe.transLimiterOn()) << channels;

        setParam (p.apvts, "tgEnabled", 1.0f);
        runBlocks (p, channels, 1);
        EXPECT_TRUE (probe.transLimiterOn()) << channels;
        EXPECT_EQ (p.getLatencyCompensator().getCurrentDelay(), reportedLatency48k - 2048 - 3072 - 14) << channels;
    }
}
