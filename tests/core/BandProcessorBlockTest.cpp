#include "support/ProcessorProbe.h"
#include "support/Signals.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

#include <functional>

using namespace testing_support;

namespace
{
std::unique_ptr<PlenwickAudioProcessor> makeBandBlockProcessor (int channels = 2)
{
    auto p = std::make_unique<PlenwickAudioProcessor>();
    setChannelCount (*p, channels);
    p->prepareToPlay (48000.0, 512);
    setParam (p->apvts, "autoGainEnabled", 0.0f);
    return p;
}

UiBandSnapshot snapshotAfterABlock (PlenwickAudioProcessor& p)
{
    auto block = makeNoise (p.getTotalNumInputChannels(), 512, 0.1f);
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    return p.getUiBandSnapshot();
}

juce::AudioBuffer<float> bandBlockSine (int channels, int samples, double hz, float amplitude)
{
    return signals::sine (channels, samples, 48000.0, hz, amplitude);
}

double meanRmsDb (const juce::AudioBuffer<float>& b, int start, int end)
{
    double sum = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = start; i < end; ++i)
            sum += (double) b.getSample (c, i) * b.getSample (c, i);
    return 10.0 * std::log10 (sum / (double) (b.getNumChannels() * (end - start)));
}
} // namespace

TEST (BandProcessorBlock, MacrosAndPendingEditsReachTheSnapshotAndTheBandQs)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, float>> params;
        size_t band;
        float eqDb, q;
    };
    // "Fennic Polish" (VIBE 1) holds +2.4 dB at 41 Hz and -1.2 dB with q 1.6 at 3247 Hz; the
    // "Default" Analog EQ preset's knob 5 +5.99 dB at 1091 Hz.
    const Case cases[] = {
        { "single mode: amount 1 plays 0.5", { { "presetIndex", 1.0f }, { "vibeAmount", 1.0f } }, 2, 1.2f, 1.2f },
        { "single mode: amount 0.3", { { "presetIndex", 1.0f }, { "vibeAmount", 0.3f } }, 2, 0.72f, 1.2f },
        { "VIBE q change", { { "presetIndex", 1.0f }, { "vibeAmount", 0.5f } }, 14, -0.6f, 2.0f },
        { "Analog EQ knob", { { "aeqKnob5", 1.0f } }, 11, 5.9904f, 1.2f },
        { "Analog EQ knob with Q", { { "aeqKnob5", 0.5f }, { "aeqQ5", 1.0f } }, 11, 2.9952f, 3.0f },
        { "direct", { { "directEq7", -3.0f }, { "directQ7", 4.0f } }, 7, -3.0f, 4.0f },
    };

    for (const auto& c : cases)
    {
        auto p = makeBandBlockProcessor();
        for (const auto& [id, value] : c.params)
            setParam (p->apvts, id, value);
        const auto s = snapshotAfterABlock (*p);
        EXPECT_NEAR (s.eqDb[c.band], c.eqDb, 1.0e-3f) << c.label;
        EXPECT_NEAR (p->getBandQ ((int) c.band), c.q, 1.0e-4f) << c.label;
    }

    auto p = makeBandBlockProcessor();
    p->getPendingEdits().setPending ((int) BprocKind::Eq, 3, 6.0f);
    EXPECT_FLOAT_EQ (snapshotAfterABlock (*p).eqDb[3], 6.0f) << "a previewed value is heard";
    p->getPendingEdits().clearBand (3);
    EXPECT_FLOAT_EQ (snapshotAfterABlock (*p).eqDb[3], 0.0f);
}

// Blocks in which nothing the targets are made from moved play the last targets again; every
// kind of move shows in the very next block.
TEST (BandProcessorBlock, EveryInputOfTheTargetsIsFollowedInTheNextBlock)
{
    auto p = makeBandBlockProcessor();
    PlenwickAudioProcessorProbe probe{ *p };
    auto& pending = p->getPendingEdits();

    struct Step
    {
        const char* label;
        std::function<void()> change;
        size_t band;
        float eqDb;
    };
    const Step steps[] = {
        { "a band parameter", [&] { setParam (p->apvts, "directEq4", 2.0f); }, 4, 2.0f },
        { "a previewed edit", [&] { pending.setPending ((int) BprocKind::Eq, 4, 5.0f); }, 4, 5.0f },
        { "the previewed value moves", [&] { pending.setPending ((int) BprocKind::Eq, 4, -1.0f); }, 4, -1.0f },
        { "the preview ends", [&] { pending.clearBand (4); }, 4, 2.0f },
        { "an Analog EQ knob", [&] { setParam (p->apvts, "aeqKnob5", 1.0f); }, 11, 5.9904f },
        { "a VIBE preset and amount",
          [&]
          {
              setParam (p->apvts, "presetIndex", 1.0f);
              setParam (p->apvts, "vibeAmount", 1.0f);
          },
          2, 1.2f },
    };
    for (const auto& step : steps)
    {
        for (int i = 0; i < 3; ++i)
            snapshotAfterABlock (*p);
        step.change();
        EXPECT_NEAR (snapshotAfterABlock (*p).eqDb[step.band], step.eqDb, 1.0e-3f) << step.label;
    }

    // Stacked, every remembered amount is heard: a memory written without any parameter moving.
    setParam (p->apvts, "autoMode", 0.0f);
    setParam (p->apvts, "stackedMode", 1.0f);
    for (int i = 0; i < 3; ++i)
        snapshotAfterABlock (*p);
    const auto before = snapshotAfterABlock (*p).eqDb;
    probe.setVibeAmountMemory (2, 0.5f);
    EXPECT_NE (snapshotAfterABlock (*p).eqDb, before) << "a remembered amount that moved alone";
}

// The resolved EQ is heard at the band centre; under bypass the targets are still resolved and
// reported but nothing of the band processor is heard.
TEST (BandProcessorBlock, EqIsHeardAndBypassKeepsTheSignalUntouched)
{
    for (const bool bypassed : { false, true })
    {
        auto p = makeBandBlockProcessor();
        setParam (p->apvts, "volMatch", 0.0f);
        setParam (p->apvts, "directEq11", 12.0f);
        setParam (p->apvts, "bypass", bypassed ? 1.0f : 0.0f);

        const int latency = p->getLatencySamples();
        const auto input = bandBlockSine (2, latency + 24000, 1091.0, 0.05f);
        const auto output = renderStream (*p, input, {});
        const int from = latency + 12000, to = latency + 24000;
        const double gainDb = meanRmsDb (output, from, to) - meanRmsDb (input, from - latency, to - latency);

        EXPECT_NEAR (gainDb, bypassed ? 0.0 : 12.0, 0.05) << (bypassed ? "bypassed" : "processed");
        EXPECT_FLOAT_EQ (p->getUiBandSnapshot().eqDb[11], 12.0f);
    }
}

// Blocks with unchanged targets skip handing them to the banks again; a new target, a new prepare
// (which clears the banks' settings) and a return from bypass still reach them.
TEST (BandProcessorBlock, TargetsReachTheBanksAfterEveryChangeAndPrepare)
{
    auto p = makeBandBlockProcessor();
    const PlenwickAudioProcessorProbe probe{ *p };
    // The EQ glides to a new gain over a few milliseconds; 20 blocks are far past that.
    const auto bandFiveAfterBlocks = [&]
    {
        for (int i = 0; i < 20; ++i)
            snapshotAfterABlock (*p);
        return probe.bandEq().getGains()[5];
    };

    setParam (p->apvts, "directEq5", 6.0f);
    EXPECT_NEAR (bandFiveAfterBlocks(), 6.0f, 0.01f);
    setParam (p->apvts, "directEq5", -3.0f);
    EXPECT_NEAR (bandFiveAfterBlocks(), -3.0f, 0.01f);

    for (const double rate : { 44100.0, 48000.0 })
    {
        p->prepareToPlay (rate, 512);
        EXPECT_NEAR (bandFiveAfterBlocks(), -3.0f, 0.01f) << rate;
    }

    setParam (p->apvts, "bypass", 1.0f);
    bandFiveAfterBlocks();
    setParam (p->apvts, "bypass", 0.0f);
    EXPECT_NEAR (bandFiveAfterBlocks(), -3.0f, 0.01f);
}

// A mono block plays the stereo EQ but never the Mid/Side EQs or the width.
TEST (BandProcessorBlock, MonoPlaysNoMidSideOrWidth)
{
    auto plain = makeBandBlockProcessor (1);
    auto shaped = makeBandBlockProcessor (1);
    for (int b = 0; b < 21; ++b)
    {
        setParam (shaped->apvts, "directEqSide" + juce::String (b), 12.0f);
        setParam (shaped->apvts, "directEqMid" + juce::String (b), -12.0f);
        setParam (shaped->apvts, "directWide" + juce::String (b), 2.0f);
    }

    const auto input = makeNoise (1, 24000, 0.3f, 4);
    const auto a = renderStream (*plain, input, {});
    const auto b = renderStream (*shaped, input, {});
    EXPECT_EQ (maxDelayedError (a, b, 0, 0, a.getNumSamples()), 0.0f);
}
