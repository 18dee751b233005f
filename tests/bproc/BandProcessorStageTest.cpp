#include "BandStageFixture.h"
#include "BandTestUtils.h"

#include <gtest/gtest.h>

namespace
{
constexpr double stageRate = 48000.0;

ResolvedBandTargets flatTargets() { return ResolvedBandTargets::flat (bandGridFrequencies()); }

// A pure side signal: left = noise, right = -left.
juce::AudioBuffer<float> sideNoise (int samples, juce::int64 seed = 3)
{
    juce::AudioBuffer<float> b (2, samples);
    bandtest::fillNoise (b, 0.3f, seed);
    b.copyFrom (1, 0, b, 0, 0, samples);
    b.applyGain (1, 0, samples, -1.0f);
    return b;
}

float bufferPeak (const juce::AudioBuffer<float>& b) { return b.getMagnitude (0, b.getNumSamples()); }

} // namespace

TEST (BandProcessorStage, SettingsReachEveryBank)
{
    bandtest::Banks banks (2);
    auto t = flatTargets();
    t.q[3] = 2.5f;
    t.freqHz[4] = 90.0f;
    t.scTargetHz[5] = 700.0f;
    t.eqDb[6] = 4.0f;
    t.eqMidDb[7] = 1.0f;
    t.eqSideDb[8] = -2.0f;
    t.compTargetDb[9] = 6.0f;
    t.wide[10] = 2.0f;
    t.haas[11] = -0.4f;
    t.haasDelayLMs[11] = 7.0f;
    t.haasDelayRMs[11] = 3.0f;
    t.rev[12] = 0.3f;
    t.tran[13] = -0.2f;
    t.sat[14] = 1.5f;
    t.fill[15] = 0.25f;

    auto& g = banks.globals;
    g.eqModel = 2;
    g.detectorQ = 6.0f;
    g.targetQ = 3.0f;
    g.fillReleaseS = 1.5f;
    g.fillDrive = true;
    g.reverbTimeS = 0.5f;
    g.satCrossoverHz = 1200.0f;
    g.kickThresholdDb = -24.0f;
    g.kickDetectFreqHz = 80.0f;
    g.kickLoCutHz = 30.0f;
    g.haasPump[11] = true;
    g.haasPumpReleaseMs[11] = 400.0f;

    banks.stage().applySettings (t, g);

    for (const auto* bank : { &banks.eq, &banks.eqMid, &banks.eqSide })
    {
        EXPECT_EQ (bank->getEqModel(), 2);
        EXPECT_FLOAT_EQ (bank->getQs()[3], 2.5f);
        EXPECT_FLOAT_EQ (bank->getFrequencies()[4], 90.0f);
    }
    EXPECT_FLOAT_EQ (banks.eq.getGains()[6], 4.0f);
    EXPECT_FLOAT_EQ (banks.eqMid.getGains()[7], 1.0f);
    EXPECT_FLOAT_EQ (banks.eqSide.getGains()[8], -2.0f);
    EXPECT_TRUE (banks.midSideWasActive);

    EXPECT_FLOAT_EQ (banks.comp.getFrequencies()[4], 90.0f);
    EXPECT_FLOAT_EQ (banks.comp.getTargetFrequencies()[5], 700.0f);
    EXPECT_FLOAT_EQ (banks.comp.getDetectorQ(), 6.0f);
    EXPECT_FLOAT_EQ (banks.comp.getTargetQ(), 3.0f);
    EXPECT_FLOAT_EQ (banks.comp.getCompressionTargets()[9], 6.0f);

    EXPECT_FLOAT_EQ (banks.wide.getLevels()[10], 2.0f);
    EXPECT_FLOAT_EQ (banks.wide.getQs()[3], 2.5f);

    EXPECT_FLOAT_EQ (banks.haasPump.getLevels()[11], -0.4f);
    EXPECT_TRUE (banks.haasPump.arePerBandDelaysEnabled());
    EXPECT_FLOAT_EQ (banks.haasPump.getPumpRelease (11), 1.0f - (float) std::exp (-1.0 / (400.0 * stageRate * 0.001)));
    EXPECT_FLOAT_EQ (banks.haasPump.getKickDetector().getThresholdDb(), -24.0f);
    EXPECT_FLOAT_EQ (banks.haasPump.getKickDetector().getDetectFreqHz(), 80.0f);
    EXPECT_FLOAT_EQ (banks.haasPump.getKickDetector().getLoCutHz(), 30.0f);

    EXPECT_FLOAT_EQ (banks.reverbSend.getSends()[12], 0.3f);
    EXPECT_FLOAT_EQ (banks.reverbSend.getTime(), 0.5f);
    EXPECT_FLOAT_EQ (banks.transient.getAmounts()[13], -0.2f);
    EXPECT_FLOAT_EQ (banks.saturation.getAmounts()[14], 1.0f);
    EXPECT_FLOAT_EQ (banks.saturation.getCrossover(), 1200.0f);
    EXPECT_FLOAT_EQ (banks.fill.getAmounts()[15], 0.25f);
    EXPECT_FLOAT_EQ (banks.fill.getReleaseTime(), 1.5f);
    EXPECT_FLOAT_EQ (banks.lastFillRelease, 1.5f);
    EXPECT_FLOAT_EQ (banks.fill.getDrive(), 0.4f);
    for (const auto* qs : { &banks.transient.getQs(), &banks.saturation.getQs(), &banks.fill.getQs(),
                            &banks.reverbSend.getQs(), &banks.haasPump.getQs() })
        EXPECT_FLOAT_EQ ((*qs)[3], 2.5f);
}

// The Haas bank takes the resolved per-band delays (ms) in seconds.
TEST (BandProcessorStage, HaasDelaysArriveInSeconds)
{
    bandtest::Banks banks (2);
    auto t = flatTargets();
    t.haas[9] = 0.8f;
    t.haasDelayLMs[9] = 2.0f;
    t.haasDelayRMs[9] = 6.0f;

    juce::AudioBuffer<float> noise (2, 512);
    bandtest::fillNoise (noise, 0.3f, 9);
    banks.run (noise, t);
    EXPECT_NEAR (banks.haasPump.getCurrentDelay (0, 9), 96.0f, 0.5f);
    EXPECT_NEAR (banks.haasPump.getCurrentDelay (1, 9), 288.0f, 0.5f);
}

TEST (BandProcessorStage, MidSideEqsRunOnlyAboveTheThresholdAndStartFromSilence)
{
    // At 0.01 dB on every band the Side EQ stays off: a side signal passes as with flat targets.
    {
        bandtest::Banks flat (2), barely (2);
        auto reference = sideNoise (2048);
        auto out = reference;
        auto t = flatTargets();
        t.eqSideDb.fill (0.01f);
        t.eqMidDb.fill (-0.01f);
        flat.run (reference, flatTargets());
        barely.run (out, t);
        EXPECT_FALSE (barely.midSideWasActive);
        EXPECT_EQ (bandtest::largestDifference (reference, out), 0.0f);
    }

    // +12 dB on the Side at band 11 boosts a side signal there; after the Side EQ was off for a
    // while, it starts again from silence rather than ringing out what it held.
    bandtest::Banks banks (2);
    auto t = flatTargets();
    t.eqSideDb[11] = 12.0f;
    auto noise = sideNoise (2048);
    const auto before = bandtest::rms (noise, 0, 0, 2048);
    banks.run (noise, t);
    EXPECT_TRUE (banks.midSideWasActive);
    EXPECT_GT (bandtest::rms (noise, 0, 0, 2048), 1.2 * before);

    banks.run (noise, flatTargets()); // off: its filters keep their state
    EXPECT_FALSE (banks.midSideWasActive);

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    banks.run (silence, t);
    EXPECT_EQ (bufferPeak (silence), 0.0f);
}

TEST (BandProcessorStage, MonoBlocksSkipMidSideAndWidth)
{
    bandtest::Banks plain (1), shaped (1);
    auto t = flatTargets();
    t.eqMidDb[8] = 9.0f;
    t.eqSideDb[12] = 9.0f;
    t.wide.fill (3.0f);

    juce::AudioBuffer<float> a (1, 4096);
    bandtest::fillNoise (a, 0.3f, 5);
    auto b = a;
    plain.run (a, flatTargets());
    shaped.run (b, t);
    EXPECT_EQ (bandtest::largestDifference (a, b), 0.0f);
}

TEST (BandProcessorStage, BlockLongerThanTheScratchSkipsMidSide)
{
    bandtest::Banks banks (2, 256);
    auto t = flatTargets();
    t.eqSideDb[11] = 12.0f;

    auto input = sideNoise (512);
    auto out = input;
    banks.run (out, t, 512); // one block of twice the prepared length

    bandtest::Banks flat (2, 256);
    auto reference = input;
    flat.run (reference, flatTargets(), 512);
    EXPECT_EQ (bandtest::largestDifference (reference, out), 0.0f) << "the Side EQ must not run past its scratch";
}

// Flat targets pass the block on untouched. A stereo EQ or width that stopped because it had
// nothing to do starts again from silence: what it held before does not come back.
TEST (BandProcessorStage, FlatBanksPassTheSignalAndRestartFromSilence)
{
    bandtest::Banks flat (2);
    auto input = sideNoise (2048);
    input.addFrom (1, 0, input, 0, 0, 2048, 0.5f); // some mid as well
    auto out = input;
    flat.run (out, flatTargets());
    EXPECT_EQ (bandtest::largestDifference (input, out), 0.0f);

    struct Case
    {
        const char* label;
        void (*shape) (ResolvedBandTargets&);
    };
    const Case cases[] = {
        { "EQ", [] (ResolvedBandTargets& t) { t.eqDb[11] = 12.0f; } },
        { "width", [] (ResolvedBandTargets& t) { t.wide.fill (3.0f); } },
    };
    for (const auto& c : cases)
    {
        bandtest::Banks banks (2);
        auto shaped = flatTargets();
        c.shape (shaped);

        auto noise = input;
        banks.run (noise, shaped);
        EXPECT_GT (bandtest::largestDifference (noise, input), 0.01f) << c.label << " is heard";
        banks.run (noise, flatTargets());

        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        banks.run (silence, shaped);
        EXPECT_EQ (bufferPeak (silence), 0.0f) << c.label;
    }
}

// An EQ that glided to flat while audio ran comes back when a band rises again: the glide that
// brings the band up runs inside the EQ, so the flat EQ may only be skipped once its targets are
// flat too.
TEST (BandProcessorStage, EqGlidedToFlatComesBackWhenABandRises)
{
    bandtest::Banks banks (2);
    auto shaped = flatTargets();
    shaped.eqDb[11] = 12.0f;
    const auto noise = sideNoise (512);

    auto block = noise;
    banks.run (block, shaped);
    for (int i = 0; i < 200; ++i) // a second of flat targets: the glide reaches 0 dB
    {
        block = noise;
        banks.run (block, flatTargets());
    }
    EXPECT_EQ (bandtest::largestDifference (block, noise), 0.0f) << "flat again";

    for (int i = 0; i < 20; ++i)
    {
        block = noise;
        banks.run (block, shaped);
    }
    EXPECT_GT (bandtest::largestDifference (block, noise), 0.01f) << "the boost is heard again";
}
