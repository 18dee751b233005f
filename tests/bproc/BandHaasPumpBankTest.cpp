/*
 * Checks the per-band delayed copies and their kick-driven pump on a BandHaasPumpBank, through its
 * public setters, `process` and the two read-back getters. Each test prepares a fresh bank with
 * `preparedHaasPumpBank`, sets levels and then delays or pumps, and runs `process` over a buffer,
 * often in fixed-size blocks. It then compares the output with the dry input or with a reference
 * built here. The expected copy is `bandImpulseResponse` shifted by a delay in samples and scaled
 * by the absolute level. Delays in seconds map to samples at 48 per millisecond, as the case
 * tables show (5 ms gives 240).
 */
#include "bproc/BandHaasPumpBank.h"
#include "BandShapingTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using bandtest::filled;
using shapingtest::oneBand;
using shapingtest::shapingRate;

namespace
{
// The band-pass every band uses, run on its own as the reference for the copies.
std::vector<float> bandImpulseResponse (size_t band, int length)
{
    // Feeding a unit impulse at sample 0 through the band's filter gives its impulse response,
    // which the delay test shifts and scales per channel.
    auto filter = shapingtest::bandPass (band);
    std::vector<float> h ((size_t) length);
    for (int i = 0; i < length; ++i)
        h[(size_t) i] = filter.processSample (i == 0 ? 1.0f : 0.0f);
    return h;
}

// 100 Hz bursts of 30 ms at 0.9 (kicks) at the given sample positions, on top of a quiet tone.
juce::AudioBuffer<float> kicksOverTone (int channels, int length, std::initializer_list<int> kicks, double toneHz)
{
    // The tone at 0.2 runs the whole length. Each kick then adds 1440 samples of 100 Hz at 0.9,
    // cut short at the buffer's end, and kicks that overlap simply add.
    juce::AudioBuffer<float> buffer (channels, length);
    bandtest::fillSine (buffer, toneHz, shapingRate, 0.2f);
    for (const int start : kicks)
        for (int i = 0; i < 1440 && start + i < length; ++i)
            for (int c = 0; c < channels; ++c)
                buffer.addSample (c, start + i, 0.9f * (float) std::sin (bandtest::twoPi * 100.0 * i / shapingRate));
    return buffer;
}

std::unique_ptr<BandHaasPumpBank> preparedHaasPumpBank (int channels, juce::uint32 block = 512)
{
    auto bank = std::make_unique<BandHaasPumpBank>();
    // The spec's block is the largest block the bank is prepared for. The splitting test passes
    // blocks longer than this on purpose.
    bank->prepare ({ shapingRate, block, (juce::uint32) channels });
    return bank;
}
} // namespace

TEST (BandHaasPumpBank, NeutralLevelsAndUnkickedPumpsLeaveTheSignalBitExact)
{
    struct Case
    {
        const char* label;
        float level;
        bool pump;
    };
    // Magnitudes under 0.0001 of either sign and NaN must all count as off. The last case switches
    // every band's pump on at full level, so only the missing kick keeps it silent.
    const Case cases[] = { { "level 0", 0.0f, false },
                           { "below 0.0001", 0.00009f, false },
                           { "negative below 0.0001", -0.00009f, false },
                           { "NaN", std::numeric_limits<float>::quiet_NaN(), false },
                           { "pumped, no kick", 1.0f, true } };

    for (const auto& c : cases)
    {
        auto bank = preparedHaasPumpBank (2, 256);
        // The last two arguments act as the default left and right delays. The delay test reads
        // them back as 480 and 960 samples.
        bank->setLevels (filled (c.level), 0.01f, 0.02f);
        BandHaasPumpBank::Switches pumps;
        pumps.fill (c.pump);
        bank->setPumps (pumps, filled (200.0f));

        // Noise without a low-end onset: the pump detector never fires.
        juce::AudioBuffer<float> buffer (2, 4800);
        bandtest::fillNoise (buffer, 0.3f, 21);
        const auto input = buffer;
        bandtest::processInBlocks (buffer, 1000, [&] (auto block) { bank->process (block); });

        EXPECT_TRUE (bandtest::identical (buffer, input)) << c.label;
        // Band 5 stands for any band: with no kick its live pump level must read exactly 0.
        EXPECT_EQ (bank->getLivePumpLevel (5), 0.0f) << c.label;
    }
}

TEST (BandHaasPumpBank, CopiesAreTheBandDelayedPerChannelAndScaledByTheLevel)
{
    struct Case
    {
        const char* label;
        int channels;
        float level;
        bool perBand;
        float leftSeconds, rightSeconds;
        int leftDelay, rightDelay; // samples
    };
    // Samples are seconds × 48000, e.g. 0.0125 gives 600. Delays are clamped to 0–30 ms, so −0.001
    // gives 0 and 0.04 gives 1440. A negative level gives the defaults swapped, and a mono bank
    // uses only the left delay.
    const Case cases[] = {
        { "per-band 5 / 12.5 ms", 2, 1.0f, true, 0.005f, 0.0125f, 240, 600 },
        { "negative acts as 0, over 30 ms as 30", 2, 0.5f, true, -0.001f, 0.04f, 0, 1440 },
        { "default delays", 2, 0.5f, false, 0.0f, 0.0f, 480, 960 },
        { "negative level swaps the defaults", 2, -0.5f, false, 0.0f, 0.0f, 960, 480 },
        { "mono takes the left delay", 1, 0.8f, true, 0.002f, 0.02f, 96, 0 },
    };
    const size_t band = 12;
    const int length = 4000;
    const auto h = bandImpulseResponse (band, length);

    for (const auto& c : cases)
    {
        auto bank = preparedHaasPumpBank (c.channels);
        bank->setLevels (oneBand (band, c.level), 0.01f, 0.02f);
        if (c.perBand)
            bank->setPerBandDelays (filled (c.leftSeconds), filled (c.rightSeconds));

        juce::AudioBuffer<float> buffer (c.channels, length);
        buffer.clear();
        // A unit impulse on every channel at sample 0 makes the added copy exactly the band's
        // impulse response, delayed.
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.setSample (ch, 0, 1.0f);
        bandtest::processInBlocks (buffer, 512, [&] (auto block) { bank->process (block); });

        for (int ch = 0; ch < c.channels; ++ch)
        {
            const int delay = ch == 0 ? c.leftDelay : c.rightDelay;
            for (int i = 0; i < length; ++i)
            {
                // Taking away the dry impulse leaves only what the bank added.
                const float copy = buffer.getSample (ch, i) - (i == 0 ? 1.0f : 0.0f);
                // The sign of the level only picks which side gets which default delay; the copy
                // itself is scaled by the magnitude.
                const float expected = i >= delay ? std::abs (c.level) * h[(size_t) (i - delay)] : 0.0f;
                ASSERT_NEAR (copy, expected, 2e-5f) << c.label << ", channel " << ch << ", sample " << i;
            }
        }
    }
}

TEST (BandHaasPumpBank, ADelayChangeGlidesOverAbout30Milliseconds)
{
    auto bank = preparedHaasPumpBank (2, 64);
    const size_t band = 9;
    bank->setLevels (oneBand (band, 1.0f), 0.01f, 0.02f);
    bank->setPerBandDelays (filled (0.005f), filled (0.005f));

    juce::AudioBuffer<float> buffer (2, 64);
    bandtest::fillNoise (buffer, 0.1f, 4);
    bank->process (buffer);
    // After the first block the delay already sits on its target rather than gliding up from zero.
    EXPECT_NEAR (bank->getCurrentDelay (0, (int) band), 240.0f, 0.01f);

    bank->setPerBandDelays (filled (0.025f), filled (0.005f));
    float previous = bank->getCurrentDelay (0, (int) band);
    // 1440 / 64 truncates to 22 blocks, i.e. 1408 samples.
    const int blocks = 1440 / 64; // about 30 ms
    for (int block = 0; block < blocks; ++block)
    {
        bank->process (buffer);
        const float now = bank->getCurrentDelay (0, (int) band);
        ASSERT_GT (now, previous);
        // Each 64-sample block must move the delay up, and by under 50 samples.
        ASSERT_LT (now - previous, 50.0f) << "a jump, not a glide";
        previous = now;
    }

    // After about 30 ms the delay has covered about 1 - 1/e of the way from 240 to 1200 samples;
    // the right channel kept its delay.
    const float covered = 1.0f - std::exp (-(float) (blocks * 64) / 1440.0f);
    // This is a one-pole glide with a 1440-sample time constant. covered = 1 − e^(−1408/1440) ≈
    // 0.624, so the expected delay is about 240 + 599 ≈ 839 samples.
    EXPECT_NEAR (bank->getCurrentDelay (0, (int) band), 240.0f + 960.0f * covered, 0.5f);
    EXPECT_NEAR (bank->getCurrentDelay (1, (int) band), 240.0f, 0.01f);

    for (int block = 0; block < 200; ++block)
        bank->process (buffer);
    // 200 more blocks are 12800 samples, nearly nine time constants, leaving far less than half a
    // sample to go.
    EXPECT_NEAR (bank->getCurrentDelay (0, (int) band), 1200.0f, 0.5f);
}

TEST (BandHaasPumpBank, ThePumpOpensAfterAKickAndFallsWithItsRelease)
{
    const size_t band = 14;
    // The kick comes 100 ms in, and 48-sample blocks make each recorded level one millisecond.
    const int kickAt = 4800, length = 24000, block = 48; // 1 ms blocks

    // Only the tested band has a level and a pump. The live level is sampled once after each
    // block, so the vector index is the block number.
    auto run = [&] (float releaseMs, std::vector<float>& liveLevels)
    {
        auto bank = preparedHaasPumpBank (2, block);
        bank->setLevels (oneBand (band, 1.0f), 0.01f, 0.02f);
        BandHaasPumpBank::Switches pumps{};
        pumps[band] = true;
        bank->setPumps (pumps, filled (releaseMs));

        // The tone sits at the band's own centre frequency.
        auto buffer = kicksOverTone (2, length, { kickAt }, shapingtest::grid()[band]);
        const auto input = buffer;
        bandtest::processInBlocks (buffer, block,
                                   [&] (auto b)
                                   {
                                       bank->process (b);
                                       liveLevels.push_back (bank->getLivePumpLevel ((int) band));
                                   });

        // Nothing is added before the kick.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kickAt; ++i)
                EXPECT_EQ (buffer.getSample (c, i), input.getSample (c, i));

        juce::AudioBuffer<float> added (2, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                added.setSample (c, i, buffer.getSample (c, i) - input.getSample (c, i));
        return added;
    };

    std::vector<float> shortRelease, longRelease;
    const auto addedShort = run (50.0f, shortRelease);
    // The long-release run is made only for its recorded levels.
    run (400.0f, longRelease);

    // 4800 / 48 = block 100, the first block containing the kick.
    const size_t kickBlock = (size_t) (kickAt / block);
    // The added signal over the 100 ms after the kick must carry real energy, not just be
    // non-zero.
    EXPECT_GT (bandtest::rms (addedShort, 0, kickAt, kickAt + 4800), 0.01);

    // Opens within a few milliseconds of the onset.
    const float opened =
        *std::max_element (shortRelease.begin() + (long) kickBlock, shortRelease.begin() + (long) kickBlock + 10);
    // The largest level over blocks 100–109 must come close to fully open.
    EXPECT_GT (opened, 0.9f);

    // 200 ms later the short release has closed, the long one is still open.
    const size_t later = kickBlock + 200;
    // Block 300 is 200 ms after the kick block.
    EXPECT_LT (shortRelease[later], 0.05f);
    EXPECT_GT (longRelease[later], 0.4f);
    EXPECT_GT (longRelease[later], 10.0f * shortRelease[later]);

    // A band without its pump reads 0.
    EXPECT_EQ (preparedHaasPumpBank (2)->getLivePumpLevel ((int) band), 0.0f);
}

TEST (BandHaasPumpBank, SplittingIntoBlocksChangesNothing)
{
    // The kicks at 1000 and 7000 give the pump two onsets. The hiss makes every band carry signal.
    auto source = kicksOverTone (2, 12000, { 1000, 7000 }, 600.0);
    juce::AudioBuffer<float> hiss (2, 12000);
    bandtest::fillNoise (hiss, 0.2f, 8);
    for (int c = 0; c < 2; ++c)
        source.addFrom (c, 0, hiss, c, 0, 12000);

    bandbank::Values levels{}, left{}, right{};
    levels[4] = 0.7f;
    // A level of −1 also swaps that band's default delays, and this band is the pumped one.
    levels[10] = -1.0f;
    levels[17] = 0.4f;
    left.fill (0.0031f);
    right.fill (0.0173f);
    BandHaasPumpBank::Switches pumps{};
    pumps[10] = true;

    std::vector<juce::AudioBuffer<float>> outputs;
    for (const int blockSize : { 1, 64, 512 })
    {
        // Prepared for 64-sample blocks, so the 512 run exercises longer blocks than prepared.
        auto bank = preparedHaasPumpBank (2, 64); // 512 is longer than prepared
        bank->setLevels (levels, 0.01f, 0.02f);
        bank->setPerBandDelays (left, right);
        bank->setPumps (pumps, filled (120.0f));

        auto buffer = source;
        // A block size of 1 makes every glide, pump and delay step run per sample.
        bandtest::processInBlocks (buffer, blockSize, [&] (auto block) { bank->process (block); });
        outputs.push_back (buffer);
    }

    EXPECT_FALSE (bandtest::identical (outputs[0], source));
    EXPECT_TRUE (bandtest::identical (outputs[0], outputs[1]));
    // The outputs must be bit-identical, not just close, across the three block sizes.
    EXPECT_TRUE (bandtest::identical (outputs[0], outputs[2]));
}

TEST (BandHaasPumpBank, ABandThatComesBackDoesNotReplayItsOldCopy)
{
    auto bank = preparedHaasPumpBank (2);
    // Delays of 20 and 30 ms keep a full 1440 samples of loud audio in the line when the band
    // stops.
    bank->setPerBandDelays (filled (0.02f), filled (0.03f));
    juce::AudioBuffer<float> loud (2, 512);
    bandtest::fillNoise (loud, 0.9f, 2);
    juce::AudioBuffer<float> silence (2, 512);

    bank->setLevels (oneBand (8, 1.0f), 0.01f, 0.02f);
    bank->process (loud);
    bank->setLevels (filled (0.0f), 0.01f, 0.02f);
    // This second loud block passes with the band at level 0, so the line's contents go stale.
    bank->process (loud);

    // Back on over silence: the 30 ms the line held when the band stopped must not sound.
    bank->setLevels (oneBand (8, 1.0f), 0.01f, 0.02f);
    // Four 512-sample blocks cover 2048 samples, longer than the 1440-sample longest delay, so any
    // held copy would show up here.
    for (int block = 0; block < 4; ++block)
    {
        silence.clear();
        bank->process (silence);
        // Anything read back from the old line would make the magnitude non-zero.
        EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f) << block;
    }
}

TEST (BandHaasPumpBank, NonFiniteInputDoesNotStick)
{
    auto bank = preparedHaasPumpBank (2, 256);
    bank->setLevels (filled (0.5f), 0.01f, 0.02f);

    juce::AudioBuffer<float> buffer (2, 256);
    bandtest::fillNoise (buffer, 0.5f, 1);
    // A NaN on the left and an infinity on the right enter in the same block.
    buffer.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 9, std::numeric_limits<float>::infinity());
    bank->process (buffer);

    // Three clean blocks must flush the bad values from filters, delay lines and glides.
    for (int block = 0; block < 3; ++block)
    {
        bandtest::fillNoise (buffer, 0.5f, 10 + block);
        bank->process (buffer);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
}
