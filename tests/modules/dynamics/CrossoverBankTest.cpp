/*
 * Checks CrossoverBank's fast split paths against slower references, with exact float equality.
 * splitSample is compared with the bank's public filters run one stage at a time, splitBlock with
 * splitSample, and splitBlockStereo with each channel's splitSample. Every case builds two banks
 * with identical prepare and setCrossovers calls and feeds both the same moving noise. Crossover
 * moves and resets happen at the same sample in both, so their filter states stay in step.
 */
#include "modules/dynamics/CrossoverBank.h"

#include "DynamicsTestUtils.h"

#include <gtest/gtest.h>

// The inline split does the framework filters' sums: bands equal to the last bit those of the
// filters run one by one, with and without all-passes, through a crossover move and a reset.
TEST (CrossoverBank, InlineSplitEqualsTheFiltersRunOneByOne)
{
    struct Case
    {
        double rate;
        bool withAllPass;
    };
    // Two rates use the all-pass path and 48 kHz goes without it, so both template branches of
    // splitSample are exercised.
    for (const auto& c : { Case{ 44100.0, true }, Case{ 48000.0, false }, Case{ 96000.0, true } })
    {
        CrossoverBank inlineBank, filterBank;
        for (auto* bank : { &inlineBank, &filterBank })
        {
            bank->prepare ({ c.rate, 512, 2 }, c.withAllPass);
            bank->setCrossovers ({ 90.0f, 400.0f, 2500.0f, 9000.0f });
        }

        // 6000 samples cover three stretches: the first crossovers, moved ones from sample 2000,
        // and a reset at 4000.
        const auto input = dyntest::movingNoise (2, 6000, c.rate);
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            if (i == 2000)
                for (auto* bank : { &inlineBank, &filterBank })
                    bank->setCrossovers ({ 150.0f, 700.0f, 3000.0f, 12000.0f });
            if (i == 4000)
                for (auto* bank : { &inlineBank, &filterBank })
                    bank->reset();

            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = input.getSample (ch, i);
                std::array<float, CrossoverBank::numBands> fast{}, expected{};
                if (c.withAllPass)
                    inlineBank.splitSample<true> (ch, x, fast);
                else
                    inlineBank.splitSample<false> (ch, x, fast);

                // The reference cascade: band k is the low-pass of what remains, and the remainder
                // goes on through the high-pass. With all-passes, band 0 then runs through three
                // all-passes and band 3 through none.
                float rest = x;
                for (size_t k = 0; k < 4; ++k)
                {
                    float band = filterBank.lowPass[k].processSample (ch, rest);
                    if (c.withAllPass)
                        for (size_t l = k + 1; l < 4; ++l)
                            band = filterBank.allPass[k][l].processSample (ch, band);
                    expected[k] = band;
                    rest = filterBank.highPass[k].processSample (ch, rest);
                }
                expected[4] = rest;
                // Comparing std::array with ASSERT_EQ needs every band to match to the last bit,
                // and it stops at the first mismatch.
                ASSERT_EQ (fast, expected) << c.rate << " Hz, sample " << i << ", channel " << ch;
            }
        }
    }
}

// The block split is the sample split over a block, and may write band 4 over its input.
TEST (CrossoverBank, BlockSplitMatchesSampleSplitInPlace)
{
    CrossoverBank blockBank, sampleBank;
    for (auto* bank : { &blockBank, &sampleBank })
    {
        bank->prepare ({ 48000.0, 256, 1 });
        bank->setCrossovers ({ 120.0f, 500.0f, 2000.0f, 8000.0f });
    }

    auto input = dyntest::movingNoise (1, 256, 48000.0);
    std::array<std::vector<float>, CrossoverBank::numBands> bands;
    for (auto& b : bands)
        b.assign (256, 0.0f);
    // Band 4's buffer starts as the input and is passed both as input and as band 4 output,
    // testing the in-place write.
    std::copy (input.getReadPointer (0), input.getReadPointer (0) + 256, bands[4].begin());
    blockBank.splitBlock (0, bands[4].data(),
                          { bands[0].data(), bands[1].data(), bands[2].data(), bands[3].data(), bands[4].data() }, 256);

    for (int i = 0; i < 256; ++i)
    {
        std::array<float, CrossoverBank::numBands> expected{};
        // The reference bank advances one sample at a time, staying in step with the block bank's
        // single 256-sample call.
        sampleBank.splitSample<true> (0, input.getSample (0, i), expected);
        for (size_t b = 0; b < (size_t) CrossoverBank::numBands; ++b)
            ASSERT_EQ (bands[b][(size_t) i], expected[b]) << "band " << b << ", sample " << i;
    }
}

// The stereo block split runs both channels in vector lanes: each channel's bands are, bit for
// bit, those of the sample split, over blocks of several lengths, a crossover move, a reset and
// the right channel's input written over by its own band 4. A one-channel bank splits channel 0.
TEST (CrossoverBank, StereoBlockSplitEqualsEachChannelsSampleSplit)
{
    constexpr int length = 3000;
    const auto input = dyntest::movingNoise (2, length, 48000.0);

    for (const int channels : { 2, 1 })
    {
        CrossoverBank stereoBank, sampleBank;
        for (auto* bank : { &stereoBank, &sampleBank })
        {
            bank->prepare ({ 48000.0, 512, (juce::uint32) channels });
            bank->setCrossovers ({ 80.0f, 350.0f, 2200.0f, 9500.0f });
        }

        std::array<std::array<std::vector<float>, CrossoverBank::numBands>, 2> bands;
        for (auto& channel : bands)
            for (auto& b : channel)
                b.assign (length, 0.0f);
        // Only the right channel runs in place, through its band-4 buffer, while the left reads
        // straight from the input.
        std::copy (input.getReadPointer (1), input.getReadPointer (1) + length, bands[1][4].begin());

        // Gives channel ch's five band pointers offset to the block's start.
        const auto at = [&bands] (size_t ch, int start)
        {
            std::array<float*, CrossoverBank::numBands> p{};
            for (size_t b = 0; b < p.size(); ++b)
                p[b] = bands[ch][b].data() + start;
            return p;
        };

        int start = 0;
        // The lengths add up to 3000, with running starts 1, 18, 530, 1230, 1235 and 2235, so the
        // move and reset fall on block boundaries.
        for (const int block : { 1, 17, 512, 700, 5, 1000, 765 })
        {
            if (start == 1235)
                stereoBank.setCrossovers ({ 140.0f, 600.0f, 3100.0f, 12000.0f });
            if (start == 2235)
                stereoBank.reset();
            stereoBank.splitBlockStereo ({ input.getReadPointer (0) + start, bands[1][4].data() + start },
                                         { at (0, start), at (1, start) }, block);
            start += block;
        }
        // Confirms the blocks covered the whole input, so the comparison below sees no samples
        // left unwritten.
        ASSERT_EQ (start, length);

        for (int i = 0; i < length; ++i)
        {
            // The reference makes the same move and reset at the same samples that the block loop
            // made them.
            if (i == 1235)
                sampleBank.setCrossovers ({ 140.0f, 600.0f, 3100.0f, 12000.0f });
            if (i == 2235)
                sampleBank.reset();
            // A one-channel bank is checked on channel 0 only, though both channels' buffers were
            // still passed to the stereo split.
            for (int ch = 0; ch < channels; ++ch)
            {
                std::array<float, CrossoverBank::numBands> expected{};
                sampleBank.splitSample<true> (ch, input.getSample (ch, i), expected);
                for (size_t b = 0; b < (size_t) CrossoverBank::numBands; ++b)
                    ASSERT_EQ (bands[(size_t) ch][b][(size_t) i], expected[b])
                        << channels << " channels, channel " << ch << ", band " << b << ", sample " << i;
            }
        }
    }
}
