#include "BandShapingTestUtils.h"
#include "bproc/BandSaturationBank.h"
#include "bproc/BandTransientBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using bandtest::filled;
using bandtest::noise;
using shapingtest::oneBand;
using shapingtest::shapingRate;

namespace
{
const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Magnitude of one frequency in a channel (single-bin DFT).
double toneMagnitude (const juce::AudioBuffer<float>& buffer, int channel, double frequency, int start, int end)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < end; ++i)
    {
        const double phase = bandtest::twoPi * frequency * i / shapingRate;
        re += buffer.getSample (channel, i) * std::cos (phase);
        im += buffer.getSample (channel, i) * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / (end - start);
}

// A bank of either kind behind one interface, so tables can cover both.
struct ShapingBank
{
    const char* name;
    std::function<void (const juce::dsp::ProcessSpec&)> prepare;
    std::function<void (const bandbank::Values&)> setAmounts;
    std::function<void (juce::dsp::AudioBlock<float>)> process;
};

struct Banks
{
    std::unique_ptr<BandTransientBank> transient = std::make_unique<BandTransientBank>();
    std::unique_ptr<BandSaturationBank> saturation = std::make_unique<BandSaturationBank>();

    std::vector<ShapingBank> both()
    {
        auto* t = transient.get();
        auto* s = saturation.get();
        return { { "transient", [t] (const auto& spec) { t->prepare (spec); },
                   [t] (const auto& a) { t->setAmounts (a); }, [t] (auto block) { t->process (block); } },
                 { "saturation", [s] (const auto& spec) { s->prepare (spec); },
                   [s] (const auto& a) { s->setAmounts (a); }, [s] (auto block) { s->process (block); } } };
    }
};

} // namespace

TEST (BandTransientSaturation, AmountsBelowTheirThresholdsLeaveTheSignalBitExact)
{
    struct Case
    {
        float transientAmount, saturationAmount;
    };
    const Case cases[] = { { 0.0f, 0.0f },
                           { 0.00009f, 0.0049f },
                           { -0.00009f, -0.5f }, // saturation is 0..1: a negative amount is off
                           { notANumber, notANumber } };

    for (const auto& c : cases)
    {
        Banks banks;
        auto all = banks.both();
        const float amounts[] = { c.transientAmount, c.saturationAmount };

        for (size_t k = 0; k < all.size(); ++k)
        {
            all[k].prepare ({ shapingRate, 256, 2 });
            all[k].setAmounts (filled (amounts[k]));

            auto buffer = noise (2, 3000, 0.9f, 7);
            const auto input = buffer;
            bandtest::processInBlocks (buffer, 1000, all[k].process); // also longer than prepared
            EXPECT_TRUE (bandtest::identical (buffer, input)) << all[k].name << " " << amounts[k];
        }
    }

    // At the threshold the band acts.
    Banks banks;
    banks.transient->prepare ({ shapingRate, 256, 2 });
    banks.saturation->prepare ({ shapingRate, 256, 2 });
    banks.transient->setAmounts (oneBand (11, -0.0001f));
    banks.saturation->setAmounts (oneBand (11, 0.005f));
    auto buffer = noise (2, 3000, 0.9f, 7);
    const auto input = buffer;
    banks.transient->process (buffer);
    EXPECT_FALSE (bandtest::identical (buffer, input));
    buffer = input;
    banks.saturation->process (buffer);
    EXPECT_FALSE (bandtest::identical (buffer, input));
}

TEST (BandTransientSaturation, SplittingIntoBlocksChangesNothing)
{
    // Bursts of noise with sharp attacks, several bands at once, a prepared block shorter than the
    // longest processed one.
    auto source = noise (2, 9000, 0.8f, 11);
    for (int i = 0; i < source.getNumSamples(); ++i)
        if ((i / 1500) % 2 == 1)
            for (int c = 0; c < 2; ++c)
                source.setSample (c, i, 0.05f * source.getSample (c, i));

    bandbank::Values transientAmounts{}, saturationAmounts{};
    transientAmounts[3] = 1.0f;
    transientAmounts[11] = -0.7f;
    transientAmounts[18] = 0.4f;
    saturationAmounts[5] = 1.0f;
    saturationAmounts[12] = 0.3f;
    saturationAmounts[16] = 0.8f;

    for (const bool saturation : { false, true })
    {
        std::vector<juce::AudioBuffer<float>> outputs;
        for (const int blockSize : { 1, 64, 512 })
        {
            Banks banks;
            auto bank = banks.both()[saturation ? 1 : 0];
            bank.prepare ({ shapingRate, 64, 2 });
            bank.setAmounts (saturation ? saturationAmounts : transientAmounts);
            banks.saturation->setCrossover (1000.0f);

            auto buffer = source;
            bandtest::processInBlocks (buffer, blockSize, bank.process);
            outputs.push_back (buffer);
        }

        EXPECT_FALSE (bandtest::identical (outputs[0], source));
        EXPECT_TRUE (bandtest::identical (outputs[0], outputs[1])) << (saturation ? "saturation" : "transient");
        EXPECT_TRUE (bandtest::identical (outputs[0], outputs[2])) << (saturation ? "saturation" : "transient");
    }
}

TEST (BandTransientSaturation, ABandThatComesBackDoesNotReplayItsOldState)
{
    Banks banks;
    for (auto& bank : banks.both())
    {
        bank.prepare ({ shapingRate, 512, 2 });
        bank.setAmounts (oneBand (9, 1.0f));
        auto loud = noise (2, 512, 0.9f, 3);
        bank.process (loud);

        // Off while the music goes on, then back on over silence: nothing may sound.
        bank.setAmounts (filled (0.0f));
        bank.process (loud);
        bank.setAmounts (oneBand (9, 1.0f));
        juce::AudioBuffer<float> silence (2, 512);
        silence.clear();
        bank.process (silence);
        EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f) << bank.name;
    }
}

TEST (BandTransientSaturation, NonFiniteInputDoesNotStick)
{
    Banks banks;
    for (auto& bank : banks.both())
    {
        bank.prepare ({ shapingRate, 256, 2 });
        bank.setAmounts (filled (0.5f));

        auto hostile = noise (2, 256, 0.5f, 5);
        hostile.setSample (0, 10, notANumber);
        hostile.setSample (1, 20, std::numeric_limits<float>::infinity());
        bank.process (hostile);

        auto next = noise (2, 256, 0.5f, 6);
        bank.process (next);
        bank.process (next);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (next.getSample (c, i))) << bank.name;
    }
}

TEST (BandTransientBank, PositiveAmountsLiftAttacksNegativeSoftenThemSustainStays)
{
    // A 1091 Hz tone (band 11's centre) starting from silence.
    const int length = 24000;
    juce::AudioBuffer<float> tone (1, length);
    bandtest::fillSine (tone, shapingtest::grid()[11], shapingRate, 0.5f);

    auto run = [&] (float amount)
    {
        BandTransientBank bank;
        bank.prepare ({ shapingRate, 512, 1 });
        bank.setAmounts (oneBand (11, amount));
        auto buffer = tone;
        bandtest::processInBlocks (buffer, 512, [&] (auto block) { bank.process (block); });
        return buffer;
    };

    const auto lifted = run (1.0f);
    const auto softened = run (-1.0f);

    // The attack (first 3 ms) against the plain tone; the sustain after 300 ms.
    const double attack = bandtest::rms (tone, 0, 0, 144);
    EXPECT_GT (bandtest::rms (lifted, 0, 0, 144), 1.3 * attack);
    EXPECT_LT (bandtest::rms (softened, 0, 0, 144), 0.7 * attack);

    // A steady tone's rectified ripple keeps the fast envelope a little above the slow one, so
    // the sustain moves a few percent, far less than the attack.
    const double sustain = bandtest::rms (tone, 0, 14400, length);
    EXPECT_NEAR (bandtest::rms (lifted, 0, 14400, length) / sustain, 1.0, 0.08);
    EXPECT_NEAR (bandtest::rms (softened, 0, 14400, length) / sustain, 1.0, 0.08);

    // Softening scales the band down towards 0 but never turns it over: the output never takes
    // the opposite sign of a tone sample by more than the band-pass's own settling leaves behind.
    for (int i = 0; i < length; ++i)
        ASSERT_GT (softened.getSample (0, i) * tone.getSample (0, i), -0.02f) << i;
}

TEST (BandSaturationBank, BlendMovesFromTanhToClipperOverTwoOctavesAroundTheCrossover)
{
    struct Case
    {
        float bandHz, crossoverHz, blend;
    };
    const Case cases[] = { { 700.0f, 700.0f, 0.5f },  { 350.0f, 700.0f, 0.0f },  { 100.0f, 700.0f, 0.0f },
                           { 1400.0f, 700.0f, 1.0f }, { 9000.0f, 700.0f, 1.0f }, { 989.95f, 700.0f, 0.75f },
                           { 10.0f, 20.0f, 0.5f } /* both floored at 20 Hz */ };
    for (const auto& c : cases)
        EXPECT_NEAR (BandSaturationBank::Shaper (0.5f, c.bandHz, c.crossoverHz).blend, c.blend, 1e-4f)
            << c.bandHz << " Hz at " << c.crossoverHz;

    // The shaper is 0 at 0 and never leaves +-1.
    for (const float amount : { 0.005f, 0.5f, 1.0f })
        for (const float blend : { 100.0f, 700.0f, 5000.0f })
        {
            const BandSaturationBank::Shaper shaper (amount, blend, 700.0f);
            EXPECT_NEAR (shaper (0.0f), 0.0f, 1e-6f);
            for (const float y : { -50.0f, -1.0f, -0.3f, 0.3f, 1.0f, 50.0f })
                EXPECT_LE (std::abs (shaper (y)), 1.0f);
        }
}

TEST (BandSaturationBank, LowBandsGetEvenHarmonicsHighBandsOddOnes)
{
    // One band's centre tone, saturated fully, with the crossover far above (tanh only) or far
    // below (clipper only); the crossover is clamped to 100..5000 Hz.
    struct Case
    {
        size_t band;
        float crossover;
        bool evenHarmonics;
    };
    const Case cases[] = { { 6, 5000.0f, true }, { 6, 9000.0f, true }, { 13, 100.0f, false }, { 13, 10.0f, false } };

    for (const auto& c : cases)
    {
        BandSaturationBank bank;
        bank.prepare ({ shapingRate, 512, 1 });
        bank.setCrossover (c.crossover);
        bank.setAmounts (oneBand (c.band, 1.0f));

        const double f = shapingtest::grid()[c.band];
        juce::AudioBuffer<float> buffer (1, 24000);
        bandtest::fillSine (buffer, f, shapingRate, 0.6f);
        bandtest::processInBlocks (buffer, 512, [&] (auto block) { bank.process (block); });

        const double fundamental = toneMagnitude (buffer, 0, f, 4800, 24000);
        const double second = toneMagnitude (buffer, 0, 2.0 * f, 4800, 24000) / fundamental;
        const double third = toneMagnitude (buffer, 0, 3.0 * f, 4800, 24000) / fundamental;
        const auto label = juce::String (f) + " Hz, crossover " + juce::String (c.crossover);

        if (c.evenHarmonics)
            EXPECT_GT (second, 0.02) << label;
        else
        {
            EXPECT_LT (second, 0.002) << label;
            EXPECT_GT (third, 0.02) << label;
        }
    }
}

TEST (BandSaturationBank, ALoudBandIsLimitedToFullScale)
{
    // A tone at three times full scale in band 12. The rest of the signal (input minus band) passes;
    // what the bank puts back for the band is clamped to +-1.
    BandSaturationBank bank;
    bank.prepare ({ shapingRate, 512, 1 });
    bank.setAmounts (oneBand (12, 1.0f));

    juce::AudioBuffer<float> input (1, 24000);
    bandtest::fillSine (input, shapingtest::grid()[12], shapingRate, 3.0f);
    auto output = input;
    bandtest::processInBlocks (output, 512, [&] (auto block) { bank.process (block); });

    auto band = shapingtest::bandPass (12);
    float peak = 0.0f;
    for (int i = 0; i < input.getNumSamples(); ++i)
    {
        const float x = input.getSample (0, i);
        const float shapedBand = output.getSample (0, i) - (x - band.processSample (x));
        ASSERT_LE (std::abs (shapedBand), 1.0f + 1e-5f) << i;
        peak = std::max (peak, std::abs (shapedBand));
    }
    EXPECT_GT (peak, 0.99f);
}
