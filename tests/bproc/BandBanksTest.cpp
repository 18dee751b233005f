/*
 * Tests that each band bank takes its buffer sizes, coefficients and windows from the spec given
 * to prepare, clamps its settings to fixed ranges, and keeps held times across a new prepare. Each
 * test builds a bank, prepares it at one or more rates and reads its getters. The last test runs
 * all seven banks through prepare, process and reset for every spec, and checks that neutral
 * settings leave the audio unchanged.
 */
#include "BandTestUtils.h"
#include "bproc/BandCompBank.h"
#include "bproc/BandFillBank.h"
#include "bproc/BandHaasPumpBank.h"
#include "bproc/BandReverbSendBank.h"
#include "bproc/BandSaturationBank.h"
#include "bproc/BandTransientBank.h"
#include "bproc/BandWideBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using bandtest::filled;

namespace
{
// These specs cover the edge cases: a one-sample mono block, a zero-length block and a 4096-sample
// block at 192 kHz. Only the last test uses them.
const juce::dsp::ProcessSpec specs[] = {
    { 44100.0, 512, 2 }, { 48000.0, 1, 1 }, { 96000.0, 0, 2 }, { 192000.0, 4096, 2 }
};
} // namespace

TEST (BandCompBank, PrepareSizesWindowAndSidechain)
{
    BandCompBank comp;
    // Before any prepare, the window is already 2205 samples, which is 50 ms at 44.1 kHz.
    EXPECT_EQ (comp.getWindowLength(), 2205);
    EXPECT_EQ (comp.getDetectorQ(), 4.0f);
    EXPECT_EQ (comp.getTargetQ(), 2.0f);
    EXPECT_FALSE (comp.areTargetsSet());

    struct Case
    {
        double fs;
        juce::uint32 block;
        int window;
        size_t sidechain;
    };
    // The window is round(0.05 × fs), so 22050 Hz gives 1102.5, which rounds to 1103. The
    // sidechain follows the block size but is never below 1, so a block of 0 gives 1.
    const Case cases[] = { { 44100.0, 512, 2205, 512 },
                           { 48000.0, 0, 2400, 1 },
                           { 96000.0, 64, 4800, 64 },
                           { 22050.0, 7, 1103, 7 } };
    for (const auto& c : cases)
    {
        comp.prepare ({ c.fs, c.block, 2 });
        EXPECT_EQ (comp.getWindowLength(), c.window) << c.fs;
        EXPECT_EQ (comp.getSidechainLength(), c.sidechain) << c.fs;
        EXPECT_EQ (comp.getGainsDb(), filled (0.0f));
    }

    // Out-of-range Qs are clamped: the detector Q to at most 12, the target Q to at least 0.3.
    comp.setDetectorQ (20.0f);
    comp.setTargetQ (0.1f);
    EXPECT_EQ (comp.getDetectorQ(), 12.0f);
    EXPECT_EQ (comp.getTargetQ(), 0.3f);

    comp.setTargetFrequencies (filled (500.0f));
    EXPECT_TRUE (comp.areTargetsSet());
    EXPECT_EQ (comp.getTargetFrequencies()[0], 500.0f);
}

TEST (BandHaasPumpBank, PrepareSizesDelaysAndPumpCoefficients)
{
    auto haas = std::make_unique<BandHaasPumpBank>();

    struct Case
    {
        double fs;
        int maxDelay;
    };
    const Case cases[] = { { 44100.0, 1331 }, { 48000.0, 1448 }, { 96000.0, 2888 } };
    for (const auto& c : cases)
    {
        haas->prepare ({ c.fs, 256, 2 });
        EXPECT_EQ (haas->getMaximumDelaySamples(), c.maxDelay);
        EXPECT_EQ (haas->getWorkLength(), 256u);
        EXPECT_EQ (haas->getKickDetector().getSampleRate(), c.fs);
        // The pump attack is a one-pole coefficient for 1 ms, 1 − exp(−1/(0.001 × fs)); at 48 kHz
        // that is 48 samples.
        EXPECT_NEAR (haas->getPumpAttack(), 1.0f - std::exp (-1.0f / (0.001f * (float) c.fs)), 1e-6f);
    }

    // Release 100 ms at 96 kHz; below 1 ms counts as 1 ms.
    BandHaasPumpBank::Switches on{};
    on[3] = true;
    auto release = filled (100.0f);
    release[4] = 0.2f;
    haas->setPumps (on, release);
    // 100 ms at 96 kHz is 9600 samples. Band 4's 0.2 ms is raised to 1 ms, which is 96 samples.
    EXPECT_NEAR (haas->getPumpRelease (3), 1.0f - std::exp (-1.0f / 9600.0f), 1e-7f);
    EXPECT_NEAR (haas->getPumpRelease (4), 1.0f - std::exp (-1.0f / 96.0f), 1e-7f);

    // A new rate recomputes the held release times.
    haas->prepare ({ 48000.0, 256, 2 });
    // After the new prepare, the held 100 ms becomes 4800 samples at 48 kHz.
    EXPECT_NEAR (haas->getPumpRelease (3), 1.0f - std::exp (-1.0f / 4800.0f), 1e-7f);

    haas->setKickParameters (-30.0f, 80.0f, 40.0f);
    EXPECT_EQ (haas->getKickDetector().getThresholdDb(), -30.0f);
    EXPECT_TRUE (haas->getKickDetector().isLowCutOn());

    EXPECT_FALSE (haas->arePerBandDelaysEnabled());
    haas->setPerBandDelays (filled (0.01f), filled (0.02f));
    EXPECT_TRUE (haas->arePerBandDelaysEnabled());
    // Band indices outside the grid, −1 and 21, report a level of 0.
    EXPECT_EQ (haas->getLivePumpLevel (-1), 0.0f);
    EXPECT_EQ (haas->getLivePumpLevel (21), 0.0f);
}

TEST (BandReverbSendBank, TimeIsClampedAndRebuiltPerPrepare)
{
    auto rev = std::make_unique<BandReverbSendBank>();
    // The time reads −1 until the first prepare, which sets it to 1.0.
    EXPECT_EQ (rev->getTime(), -1.0f);

    rev->prepare ({ 48000.0, 512, 2 });
    EXPECT_EQ (rev->getTime(), 1.0f);
    EXPECT_EQ (rev->getWetBuffer().getNumChannels(), 2);
    EXPECT_EQ (rev->getWetBuffer().getNumSamples(), 512);

    rev->setTime (0.001f);
    // A time below the range is clamped up to 0.02.
    EXPECT_EQ (rev->getTime(), 0.02f);
    rev->setTime (std::numeric_limits<float>::quiet_NaN());
    rev->setTime (std::numeric_limits<float>::infinity());
    // After NaN and infinity, the time still reads the last valid value, 0.02.
    EXPECT_EQ (rev->getTime(), 0.02f);

    rev->prepare ({ 44100.0, 128, 1 });
    // Prepare sets the time back to 1.0 and drops the value set before it.
    EXPECT_EQ (rev->getTime(), 1.0f);
    EXPECT_EQ (rev->getWetBuffer().getNumChannels(), 1);
    rev->reset();
}

TEST (BandTransientBank, EnvelopeCoefficients)
{
    BandTransientBank tran;
    tran.prepare ({ 48000.0, 300, 2 });
    const auto& k = tran.getEnvelopeCoefficients();
    // These are decay-form coefficients, exp(−1/n). At 48 kHz, n of 48, 1200, 720 and 7200 samples
    // are 1, 25, 15 and 150 ms.
    EXPECT_NEAR (k.fastAttack, std::exp (-1.0 / 48.0), 1e-6);
    EXPECT_NEAR (k.fastRelease, std::exp (-1.0 / 1200.0), 1e-6);
    EXPECT_NEAR (k.slowAttack, std::exp (-1.0 / 720.0), 1e-6);
    EXPECT_NEAR (k.slowRelease, std::exp (-1.0 / 7200.0), 1e-6);
    EXPECT_EQ (tran.getWorkLength(), 300u);
}

TEST (BandSaturationBank, CrossoverIsClamped)
{
    BandSaturationBank sat;
    EXPECT_EQ (sat.getCrossover(), 700.0f);

    struct Case
    {
        float in, stored;
    };
    // The crossover is clamped to 100–5000 Hz. Infinity and NaN both end at the upper bound.
    const Case cases[] = { { 50.0f, 100.0f },
                           { 2500.0f, 2500.0f },
                           { 9000.0f, 5000.0f },
                           { std::numeric_limits<float>::infinity(), 5000.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 5000.0f } };
    for (const auto& c : cases)
    {
        sat.setCrossover (c.in);
        EXPECT_EQ (sat.getCrossover(), c.stored) << c.in;
    }
}

TEST (BandFillBank, WindowReleaseAndLowBandBoost)
{
    BandFillBank fill;
    // 4410 samples is 100 ms at the 44.1 kHz default rate.
    EXPECT_EQ (fill.getWindowLength(), 4410);
    EXPECT_EQ (fill.getReleaseTime(), 0.5f);

    fill.prepare ({ 48000.0, 512, 2 });
    EXPECT_EQ (fill.getWindowLength(), 4800);
    EXPECT_NEAR (fill.getAttackCoefficient(), 1.0 - std::exp (-1.0 / 4800.0), 1e-7);
    // The default 0.5 s release at 48 kHz is 24000 samples.
    EXPECT_NEAR (fill.getReleaseCoefficient(), 1.0 - std::exp (-1.0 / 24000.0), 1e-7);

    fill.setRelease (10.0f);
    // The release is clamped to 0.1–2.8 s.
    EXPECT_EQ (fill.getReleaseTime(), 2.8f);
    fill.setRelease (0.0f);
    EXPECT_EQ (fill.getReleaseTime(), 0.1f);

    // The release time held survives a new prepare, with its coefficient for the new rate.
    fill.prepare ({ 96000.0, 512, 2 });
    // The held 0.1 s at 96 kHz is 9600 samples.
    EXPECT_NEAR (fill.getReleaseCoefficient(), 1.0 - std::exp (-1.0 / 9600.0), 1e-7);

    // +8 dB per octave below 1 kHz, capped at +30 dB.
    const auto& boost = fill.getLowBandBoost();
    const auto& grid = bandGridFrequencies();
    EXPECT_EQ (boost[12], 1.0f);                                                             // 1570 Hz
    // 759 Hz is log2(1000/759) ≈ 0.40 octaves below 1 kHz, so the boost is about +3.2 dB.
    EXPECT_NEAR (boost[10], std::pow (10.0, 8.0 * std::log2 (1000.0 / 759.0) / 20.0), 1e-5); // 759 Hz
    // 20 Hz lies about 5.6 octaves down, which would be roughly +45 dB, so the 30 dB cap applies.
    EXPECT_NEAR (boost[0], std::pow (10.0, 30.0 / 20.0), 1e-3);                              // 20 Hz: capped
    EXPECT_GT (boost[5], boost[6]);
    EXPECT_EQ (grid[11], 1091.0f);
    // Band 11 at 1091 Hz is above 1 kHz, so it gets unity gain.
    EXPECT_EQ (boost[11], 1.0f);

    auto moved = grid;
    moved[12] = 500.0f;
    fill.setFrequencies (moved);
    // The boost follows setFrequencies: band 12 moved to 500 Hz is one octave down, so it gets +8
    // dB.
    EXPECT_NEAR (fill.getLowBandBoost()[12], std::pow (10.0, 8.0 / 20.0), 1e-5);

    fill.setDrive (true);
    EXPECT_EQ (fill.getDrive(), 0.4f);
    fill.setDrive (false);
    EXPECT_EQ (fill.getDrive(), 0.0f);
}

TEST (BandBanks, PrepareTwiceResetAndPassAudio)
{
    // At neutral settings every bank leaves audio alone, across any prepare history; the width
    // bank's mid/side round trip is exact only to float rounding, so it runs on its own copy.
    auto comp = std::make_unique<BandCompBank>();
    auto wide = std::make_unique<BandWideBank>();
    auto haas = std::make_unique<BandHaasPumpBank>();
    auto rev = std::make_unique<BandReverbSendBank>();
    auto tran = std::make_unique<BandTransientBank>();
    auto sat = std::make_unique<BandSaturationBank>();
    auto fill = std::make_unique<BandFillBank>();

    juce::AudioBuffer<float> buffer (2, 64);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (c, i, std::sin (0.1f * (float) (i + 7 * c)));
    juce::AudioBuffer<float> original (buffer);
    // The width bank gets its own copy because its round trip is only near-exact.
    juce::AudioBuffer<float> widened (buffer);

    for (const auto& spec : specs)
    {
        comp->prepare (spec);
        wide->prepare (spec);
        haas->prepare (spec);
        rev->prepare (spec);
        tran->prepare (spec);
        sat->prepare (spec);
        fill->prepare (spec);

        EXPECT_EQ (wide->getLevels(), filled (1.0f));
        EXPECT_EQ (haas->getQs(), filled (1.2f));
        EXPECT_EQ (sat->getFrequencies(), bandGridFrequencies());
        // A spec with 0 channels would still give 1 channel.
        EXPECT_EQ (tran->getNumChannels(), std::max (1, (int) spec.numChannels));

        comp->process (buffer);
        wide->process (widened);
        haas->process (buffer);
        rev->process (buffer);
        tran->process (buffer);
        sat->process (buffer);
        fill->process (buffer);

        // Reset after each pass means every spec starts from cleared state. Any leftover from a
        // previous prepare must not reach the audio.
        comp->reset();
        wide->reset();
        haas->reset();
        rev->reset();
        tran->reset();
        sat->reset();
        fill->reset();
    }

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
        {
            // The six chained banks must be bit-exact across all four passes, not merely close.
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
            ASSERT_NEAR (widened.getSample (c, i), original.getSample (c, i), 1.0e-6f);
        }
}
