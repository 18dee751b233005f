/*
 * Tests sendToBproc, which folds what the macro controls (preset, vibe amount, aeq knobs and
 * shifts) did to each of the 21 bands into the per-band direct parameters, then zeroes the macros.
 * Each test processes blocks so that getUiBandSnapshot holds resolved band values. It then calls
 * sendToBproc and either reads the parameters back or processes again and compares snapshots. The
 * helpers build a 48 kHz processor with autoGainEnabled off, read a band parameter by prefix and
 * index, feed 512-sample noise blocks, and check every band against a flat state.
 */
#include "StateTestSupport.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

using namespace testing_support;
using state_testing::raw;

namespace
{
std::unique_ptr<PlenwickAudioProcessor> makeSendingProcessor()
{
    auto p = std::make_unique<PlenwickAudioProcessor>();
    // Prepared with 512-sample blocks, the size processBlocks feeds.
    p->prepareToPlay (48000.0, 512);
    setParam (p->apvts, "autoGainEnabled", 0.0f);
    return p;
}

float band (const PlenwickAudioProcessor& p, const char* prefix, int b)
{
    // The ID is the prefix with the band number appended, e.g. "directEq" and 11 give
    // "directEq11".
    return raw (p, juce::String (prefix) + juce::String (b));
}

void processBlocks (PlenwickAudioProcessor& p, int count)
{
    // One stereo noise block at level 0.1 is made once; processBlock works on it in place, so
    // later calls see the earlier output.
    auto block = makeNoise (2, 512, 0.1f);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
        p.processBlock (block, midi);
}

struct FlatBand
{
    const char* prefix;
    float value;
};
// The flat value of each direct parameter: zero for the amounts, 1.2 for the Q, and Haas delays of
// 10 on the left and 20 on the right.
constexpr FlatBand flatBand[] = { { "directEq", 0.0f },   { "directComp", 0.0f },   { "directWide", 0.0f },
                                  { "directHaas", 0.0f }, { "directHaasL", 10.0f }, { "directHaasR", 20.0f },
                                  { "directRev", 0.0f },  { "directQ", 1.2f },      { "directTran", 0.0f },
                                  { "directSat", 0.0f },  { "directFill", 0.0f } };

void expectFlat (const PlenwickAudioProcessor& p, const char* label)
{
    // Every band from 0 to 20 is checked against every flat value, within 1e-5.
    for (int b = 0; b < 21; ++b)
        for (const auto& f : flatBand)
            EXPECT_NEAR (band (p, f.prefix, b), f.value, 1.0e-5f) << label << ": " << f.prefix << b;
}
} // namespace

// The macros' sound moves into the per-band parameters: the next block resolves to the same bands
// with the macros at zero.
TEST (SendToBproc, TheBandsOfTheLastBlockBecomeTheDirectParameters)
{
    auto p = makeSendingProcessor();
    setParam (p->apvts, "presetIndex", 1.0f); // "Fennic Polish": EQ, comp, width, Haas both ways, sends...
    setParam (p->apvts, "vibeAmount", 0.5f);
    setParam (p->apvts, "aeqKnob3", -0.6f);
    setParam (p->apvts, "aeqShift3", 0.4f);
    processBlocks (*p, 2);
    // The snapshot and each band's Q are taken before sendToBproc, from blocks the macros shaped.
    const auto before = p->getUiBandSnapshot();
    std::array<float, 21> qBefore{};
    for (int b = 0; b < 21; ++b)
        qBefore[(size_t) b] = p->getBandQ (b);

    p->sendToBproc();
    // The macros read exactly zero afterwards, so their share of the sound now lives only in the
    // direct parameters.
    EXPECT_EQ (raw (*p, "vibeAmount"), 0.0f);
    EXPECT_EQ (raw (*p, "aeqKnob3"), 0.0f);
    EXPECT_EQ (raw (*p, "aeqShift3"), 0.0f);

    // One more block resolves the bands from the new direct parameters alone. The Haas delays get
    // a 0.05 ms tolerance because they are snapped to 0.1 ms steps.
    processBlocks (*p, 1);
    const auto after = p->getUiBandSnapshot();
    for (size_t b = 0; b < 21; ++b)
    {
        EXPECT_NEAR (after.eqDb[b], before.eqDb[b], 1.0e-4f) << b;
        EXPECT_NEAR (after.compTargetDb[b], before.compTargetDb[b], 1.0e-4f) << b;
        EXPECT_NEAR (after.wideDelta[b], before.wideDelta[b], 1.0e-4f) << b;
        EXPECT_NEAR (after.haas[b], before.haas[b], 1.0e-4f) << b;
        EXPECT_NEAR (after.haasDelayLMs[b], before.haasDelayLMs[b], 0.05f) << b;
        EXPECT_NEAR (after.haasDelayRMs[b], before.haasDelayRMs[b], 0.05f) << b;
        EXPECT_NEAR (after.rev[b], before.rev[b], 1.0e-4f) << b;
        EXPECT_NEAR (after.tran[b], before.tran[b], 1.0e-4f) << b;
        EXPECT_NEAR (after.sat[b], before.sat[b], 1.0e-4f) << b;
        EXPECT_NEAR (after.fill[b], before.fill[b], 1.0e-4f) << b;
        EXPECT_NEAR (p->getBandQ ((int) b), qBefore[b], 1.0e-4f) << b;
    }
}

TEST (SendToBproc, ValuesAreMirroredClampedAndSnappedToTheirParameters)
{
    auto p = makeSendingProcessor();
    // Band 5: a negative Haas with its delays 10 / 20, which the resolution mirrors to 20 / 10.
    setParam (p->apvts, "directHaas5", -0.4f);
    // Band 11: 14 dB direct plus the "Default" knob 5 at full travel, about 20 dB.
    setParam (p->apvts, "directEq11", 14.0f);
    setParam (p->apvts, "aeqKnob5", 1.0f);
    // Band 15: VIBE Haas 0.08 at 6 / 12 ms and a direct 0.2 at 10 / 20 ms: means 8.857 / 17.714 ms.
    setParam (p->apvts, "presetIndex", 1.0f);
    setParam (p->apvts, "vibeAmount", 0.5f);
    setParam (p->apvts, "directHaas15", 0.2f);
    processBlocks (*p, 1);

    const auto snapshot = p->getUiBandSnapshot();
    // The snapshot holds the resolved values: band 5's left delay mirrored to 20 ms, and band 11
    // at about 19.99 dB.
    ASSERT_NEAR (snapshot.haasDelayLMs[5], 20.0f, 1.0e-4f);
    ASSERT_NEAR (snapshot.eqDb[11], 19.99f, 0.01f);

    p->sendToBproc();
    // The negative Haas is written back with its delays unmirrored, 10 / 20, so resolving again
    // mirrors them to the snapshot's 20 / 10.
    EXPECT_FLOAT_EQ (band (*p, "directHaas", 5), -0.4f);
    EXPECT_FLOAT_EQ (band (*p, "directHaasL", 5), 10.0f);
    EXPECT_FLOAT_EQ (band (*p, "directHaasR", 5), 20.0f);
    // 19.99 dB lies past the parameter's range and is clamped to its top, 18.
    EXPECT_FLOAT_EQ (band (*p, "directEq", 11), 18.0f) << "the end of the range";
    // The Haas amounts add, 0.08 + 0.2 = 0.28. The delays are means weighted by amount, (0.08·6 +
    // 0.2·10) / 0.28 = 8.857 and (0.08·12 + 0.2·20) / 0.28 = 17.714, snapped to 8.9 / 17.7.
    EXPECT_NEAR (band (*p, "directHaas", 15), 0.28f, 1.0e-5f);
    EXPECT_NEAR (band (*p, "directHaasL", 15), 8.9f, 1.0e-4f) << "0.1 ms steps";
    EXPECT_NEAR (band (*p, "directHaasR", 15), 17.7f, 1.0e-4f) << "0.1 ms steps";
}

TEST (SendToBproc, SweepsAndSurpriseModeStop)
{
    auto p = makeSendingProcessor();
    setParam (p->apvts, "aeqKnob5", 0.7f);
    p->setSurpriseMode (true);
    // Turning surprise mode on must leave knob 5, the one just set, sweeping.
    ASSERT_TRUE (p->getAeqKnobSweeps().sweeping[5]);
    processBlocks (*p, 1);

    p->sendToBproc();
    EXPECT_FALSE (p->isSurpriseModeOn());
    for (int k = 0; k < 12; ++k)
        EXPECT_FALSE (p->getAeqKnobSweeps().sweeping[(size_t) k]) << k;
    EXPECT_EQ (raw (*p, "aeqKnob5"), 0.0f);
    // Knob 5 drives band 11 by about 5.9904 dB per unit of travel, so its 0.7 must arrive in
    // directEq11 as about 4.193 dB.
    EXPECT_NEAR (band (*p, "directEq", 11), 0.7f * 5.9904f, 1.0e-3f) << "the swept knob's sound is kept";
}

TEST (SendToBproc, FlatStateStaysFlatAndSoundsTheSame)
{
    auto pressed = makeSendingProcessor();
    auto untouched = makeSendingProcessor();
    const auto input = makeNoise (2, 48000, 0.3f, 11);

    // Both processors first render the same one-second input, so they reach the press from the
    // same state.
    const auto first = renderStream (*pressed, input, {});
    renderStream (*untouched, input, {});
    pressed->sendToBproc();
    expectFlat (*pressed, "after a flat block");

    const auto a = renderStream (*pressed, input, {});
    const auto b = renderStream (*untouched, input, {});
    // The second renders must be identical, error exactly 0, so pressing on a flat state changes
    // no sample.
    EXPECT_EQ (maxDelayedError (b, a, 0, 0, a.getNumSamples()), 0.0f);
    // The first render must carry signal, or the equality above would prove nothing.
    EXPECT_GT (peakOf (first, 0, first.getNumSamples()), 0.0f);
}

// No block has written the snapshot yet: the hand-over is flat, Haas delays 10 / 20 ms rather
// than the delay parameters' lower end.
TEST (SendToBproc, BeforeAnyBlockTheHandOverIsFlat)
{
    // No prepareToPlay and no block: the direct edits made below must be overwritten by the flat
    // hand-over.
    PlenwickAudioProcessor p;
    setParam (p.apvts, "directHaasL3", 4.0f);
    setParam (p.apvts, "directEq3", 5.0f);
    p.sendToBproc();
    expectFlat (p, "before any block");
}
