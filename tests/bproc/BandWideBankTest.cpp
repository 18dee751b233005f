/*
 * Tests the per-band width stage, which works on the side part of a stereo pair. Each case
 * prepares a BandWideBank and sets per-band levels, and in one case also Qs and frequencies. It
 * then runs noise or a sine through process and compares the result with the input, with a
 * prediction, or with another run. The checks are: unit levels pass the signal, mono or identical
 * channels come back bit-exact, the side gain at a band centre follows a band-pass prediction,
 * setter order does not change the sections, and block size does not change the output.
 */
#include "bproc/BandWideBank.h"
#include "BandTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>

using bandtest::band1k;
using bandtest::filled;

namespace
{
// Sample rate shared by every test; the band-pass reference built in LevelScalesTheBandInTheSide
// uses the same rate, so its response matches the bank's section at the band centre.
constexpr double wideBankRate = 48000.0;

// Noise at amplitude 0.8 from a fixed seed, so two calls with the same seed give identical
// buffers; BlockSplittingAndLongBlocks relies on that to compare separate runs.
juce::AudioBuffer<float> widthNoise (int channels, int samples, juce::int64 seed)
{
    juce::AudioBuffer<float> buffer (channels, samples);
    bandtest::fillNoise (buffer, 0.8f, seed);
    return buffer;
}

// One level set shared by several tests: a zero, two boosts and a cut on separate bands, with
// every other band at 1, so an effect landing on the wrong band shows up.
bandbank::Values variedLevels()
{
    auto levels = filled (1.0f);
    levels[2] = 0.0f;
    levels[band1k] = 3.0f;
    levels[15] = 0.4f;
    levels[19] = 2.2f;
    return levels;
}
} // namespace

TEST (BandWideBank, LevelsOfOneKeepTheSignal)
{
    BandWideBank wide;
    wide.prepare ({ wideBankRate, 512, 2 });
    auto buffer = widthNoise (3, 8192, 21);
    // Copy taken before processing; it is the reference for the tolerance check below.
    const juce::AudioBuffer<float> input (buffer);
    bandtest::processInBlocks (buffer, 512, [&wide] (juce::dsp::AudioBlock<float> b) { wide.process (b); });

    // Only the float rounding of the mid/side round trip remains; a third channel is not touched.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_NEAR (buffer.getSample (c, i), input.getSample (c, i), 1.0e-6f);
    // Channel 2 lies beyond the two prepared channels, so exact equality shows the bank writes
    // only the first two.
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        ASSERT_EQ (buffer.getSample (2, i), input.getSample (2, i));
}

TEST (BandWideBank, MonoAndIdenticalChannelsAreUnchanged)
{
    BandWideBank wide;
    wide.prepare ({ wideBankRate, 512, 2 });
    wide.setLevels (variedLevels());

    // A single channel has no side signal, so even the varied levels must leave it bit-identical.
    auto mono = widthNoise (1, 4096, 4);
    const juce::AudioBuffer<float> monoInput (mono);
    wide.process (juce::dsp::AudioBlock<float> (mono));
    EXPECT_TRUE (bandtest::identical (mono, monoInput));

    // Both channels carry the same samples, so the side is exactly zero and nothing may change,
    // not even by rounding.
    juce::AudioBuffer<float> same (2, 4096);
    same.copyFrom (0, 0, monoInput, 0, 0, 4096);
    same.copyFrom (1, 0, monoInput, 0, 0, 4096);
    const juce::AudioBuffer<float> sameInput (same);
    wide.process (juce::dsp::AudioBlock<float> (same));
    EXPECT_TRUE (bandtest::identical (same, sameInput));
}

TEST (BandWideBank, LevelScalesTheBandInTheSide)
{
    // A side-only sine at the band centre: the side gain is |1 + (level - 1) BP(f0)|, and a mid
    // sine beside it passes untouched.
    const auto bp = designMatchedBiquad (MatchedShape::bandPass, 1091.0, 0.0, 1.2f, wideBankRate);
    // Complex response of the band-pass at its own centre; its magnitude is 1 there, so level 3
    // predicts about |1 + 2| = 3, or 9.54 dB.
    const auto h = bandtest::response (bp, 1091.0, wideBankRate);

    // The expected gain clamps the level at 0 through std::max, so -2 must act exactly like 0.
    for (float level : { 0.0f, -2.0f, 0.5f, 2.0f, 3.0f })
    {
        BandWideBank wide;
        wide.prepare ({ wideBankRate, 24000, 2 });
        auto levels = filled (1.0f);
        levels[band1k] = level;
        wide.setLevels (levels);

        // Half a second at 48 kHz; the RMS is taken over samples 12000 to 24000 only, leaving out
        // the filter's start-up transient.
        juce::AudioBuffer<float> side (2, 24000);
        bandtest::fillSine (side, 1091.0, wideBankRate, 0.25f);
        // With right = -left the mid is zero and all the energy sits in the side, so the measured
        // change is the side gain alone.
        juce::FloatVectorOperations::negate (side.getWritePointer (1), side.getReadPointer (1), 24000);
        const double in = bandtest::rms (side, 0, 12000, 24000);
        wide.process (juce::dsp::AudioBlock<float> (side));

        const double expected = 20.0 * std::log10 (std::abs (1.0 + (std::max (level, 0.0f) - 1.0) * h));
        const double measured = 20.0 * std::log10 (bandtest::rms (side, 0, 12000, 24000) / in);
        EXPECT_NEAR (measured, expected, 0.02) << level;
        if (level == 3.0f)
        {
            EXPECT_NEAR (measured, 20.0 * std::log10 (3.0), 0.05);
        }
        // At level 0 the gain is |1 - h|, close to zero at the centre, so at least 20 dB of
        // attenuation is required.
        if (level <= 0.0f)
        {
            EXPECT_LT (measured, -20.0);
        }

        // Left and right stay opposite: no side leaks into the mid.
        for (int i = 0; i < 24000; ++i)
            ASSERT_EQ (side.getSample (0, i), -side.getSample (1, i));
    }
}

TEST (BandWideBank, SettersRedesignWithTheCurrentValues)
{
    // The same settings reached in a different order give the same sections.
    BandWideBank a, b;
    a.prepare ({ wideBankRate, 64, 2 });
    b.prepare ({ wideBankRate, 64, 2 });

    auto qs = filled (1.2f);
    qs[band1k] = 4.0f;
    qs[3] = 50.0f; // clamped to 8
    auto freqs = bandGridFrequencies();
    // Moves one band off its grid frequency so that the frequency setter takes part in the
    // comparison.
    freqs[7] = 300.0f;

    a.setLevels (variedLevels());
    a.setQs (qs);
    a.setFrequencies (freqs);
    b.setFrequencies (freqs);
    b.setQs (qs);
    b.setLevels (variedLevels());

    // getQs reports the clamped value, not the requested 50.
    EXPECT_EQ (a.getQs()[3], 8.0f);
    // All 21 bands are compared, so a setter that redesigned with stale values would leave some
    // band different.
    for (int band = 0; band < 21; ++band)
        EXPECT_EQ (a.getBandSection (band), b.getBandSection (band)) << band;

    // A higher Q narrows the band's effect.
    const auto narrow = a.getBandSection (band1k);
    // c matches a's levels but keeps its own Qs and frequencies, so band1k differs only in Q (4 in
    // a).
    BandWideBank c;
    c.prepare ({ wideBankRate, 64, 2 });
    c.setLevels (variedLevels());
    const auto wideBand = c.getBandSection (band1k);
    // At the centre the level alone sets the gain, so both sections agree within 0.01 dB.
    EXPECT_NEAR (bandtest::responseDb (narrow, 1091.0, wideBankRate),
                 bandtest::responseDb (wideBand, 1091.0, wideBankRate), 0.01);
    // Off centre at 1600 Hz the narrower band must boost at least 1 dB less.
    EXPECT_LT (bandtest::responseDb (narrow, 1600.0, wideBankRate),
               bandtest::responseDb (wideBand, 1600.0, wideBankRate) - 1.0);
}

TEST (BandWideBank, BlockSplittingAndLongBlocks)
{
    juce::AudioBuffer<float> reference;
    // Size 6000 is one block covering the whole buffer, and its output becomes the reference;
    // sizes 1, 64 and 512 must reproduce it exactly, so no result may depend on where blocks
    // split.
    for (int blockSize : { 6000, 1, 64, 512 })
    {
        BandWideBank wide;
        wide.prepare ({ wideBankRate, 16, 2 }); // far shorter than the blocks it gets: it keeps no buffers
        wide.setLevels (variedLevels());
        auto buffer = widthNoise (2, 6000, 8);
        bandtest::processInBlocks (buffer, blockSize, [&wide] (juce::dsp::AudioBlock<float> b) { wide.process (b); });
        if (blockSize == 6000)
            reference = buffer;
        else
            EXPECT_TRUE (bandtest::identical (reference, buffer)) << blockSize;
    }
}
