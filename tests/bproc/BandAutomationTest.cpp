/*
 * Stress-tests the band EQ and five band banks under fast automation. Three random settings of all
 * 21 bands are switched at random every 16 samples over half a second of seeded stereo noise. The
 * output peak must stay within twice the loudest peak that any one of those settings gives when
 * held for the whole render. The EQ runs through all four models; the banks share a template
 * harness in which each case lambda maps a setting onto that bank's setters. Everything is checked
 * at 22050, 48000 and 192000 Hz with three seeds.
 */
#include "bproc/BandEq21.h"
#include "bproc/BandFillBank.h"
#include "bproc/BandHaasPumpBank.h"
#include "bproc/BandSaturationBank.h"
#include "bproc/BandTransientBank.h"
#include "bproc/BandWideBank.h"
#include "support/StreamRender.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

namespace
{
// A few random settings of all 21 bands, at the extremes a host's automation reaches.
struct EqSetting
{
    // One dB gain and one Q per band.
    bandbank::Values gainsDb{}, qs{};
};

// Each band draws independently from ±18 dB and Q 0.3 to 8. A given seed always yields the same
// settings.
std::vector<EqSetting> randomSettings (unsigned seed, int count)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> gain (-18.0f, 18.0f), q (0.3f, 8.0f);
    std::vector<EqSetting> settings ((size_t) count);
    for (auto& s : settings)
        for (size_t b = 0; b < s.gainsDb.size(); ++b)
        {
            s.gainsDb[b] = gain (rng);
            s.qs[b] = q (rng);
        }
    return settings;
}

// Streams the input through a fresh EQ in blocks of blockSize; before each block, settingAt
// (block index) picks the setting it plays.
float peakThroughEq (double rate, int model, const juce::AudioBuffer<float>& input, int blockSize,
                     const std::vector<EqSetting>& settings, const std::function<size_t (int)>& settingAt)
{
    // A fresh EQ for each render, so no filter state carries over from the previous one. The block
    // size passed to prepare bounds every block processed below.
    BandEq21 eq;
    eq.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) input.getNumChannels() });
    eq.setEqModel (model);
    juce::AudioBuffer<float> out (input);
    for (int start = 0, block = 0; start < out.getNumSamples(); start += blockSize, ++block)
    {
        // The setting is applied before each block, including the first, so no block plays the
        // EQ's defaults.
        const auto& s = settings[settingAt (block)];
        eq.setGains (s.gainsDb);
        eq.setQs (s.qs);
        // The last block may be shorter than blockSize.
        const int n = std::min (blockSize, out.getNumSamples() - start);
        juce::dsp::AudioBlock<float> view (out.getArrayOfWritePointers(), (size_t) out.getNumChannels(), (size_t) start,
                                           (size_t) n);
        eq.processBandEq (view);
    }
    return testing_support::peakOf (out, 0, out.getNumSamples());
}
} // namespace

// Settings switched every 16 samples may pass between designs, but no switch may make the EQ
// ring past the loudest of the settings held still: 6 dB covers where noise peaks differ.
TEST (BandAutomation, EqSwitchedEveryFewSamplesStaysWithinItsSettingsHeldStill)
{
    // A factor of 2 in amplitude, about 6 dB (20 log10 2 ≈ 6.02).
    constexpr float margin = 2.0f;
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
        for (const int model : { 0, 1, 2, 3 })
            for (const unsigned seed : { 1u, 2u, 3u })
            {
                SCOPED_TRACE (std::to_string (rate) + " Hz, model " + std::to_string (model) + ", seed "
                              + std::to_string (seed));
                const auto settings = randomSettings (seed, 3);
                // (int) rate / 2 casts first, then divides: 22050 Hz gives 11025 samples. The same
                // seed gives the held and automated renders identical input.
                const auto input = testing_support::makeNoise (2, (int) rate / 2, 0.5f, seed);

                // Each setting is held for every block, and the largest of the three peaks is the
                // reference.
                float held = 0.0f;
                for (size_t i = 0; i < settings.size(); ++i)
                    held = std::max (held, peakThroughEq (rate, model, input, 16, settings, [i] (int) { return i; }));

                // Seeded like the input, so the switching sequence is reproducible. pick() % 3 may
                // choose the same setting for consecutive blocks.
                std::mt19937 pick (seed);
                const float automated =
                    peakThroughEq (rate, model, input, 16, settings, [&pick] (int) { return (size_t) (pick() % 3); });
                EXPECT_LE (automated, margin * held) << "held still " << held;
            }
}

namespace
{
// A bank's per-band amount (its own range), Q and frequency, as automation sets them: the
// frequencies move up to half an octave off the grid.
struct BankSetting
{
    // Per-band amount in the bank's own range, Q, and centre frequency in Hz.
    bandbank::Values amounts{}, qs{}, frequencies{};
};

// The factor 0.7 to 1.4 moves each grid frequency between about 0.51 octave down (log2 0.7) and
// 0.49 octave up (log2 1.4).
std::vector<BankSetting> randomBankSettings (unsigned seed, int count, float lowest, float highest)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> amount (lowest, highest), q (0.3f, 8.0f), shift (0.7f, 1.4f);
    std::vector<BankSetting> settings ((size_t) count);
    for (auto& s : settings)
        for (size_t b = 0; b < s.amounts.size(); ++b)
        {
            s.frequencies[b] = bandGridFrequencies()[b] * shift (rng);
            s.amounts[b] = amount (rng);
            s.qs[b] = q (rng);
        }
    return settings;
}

// Name for the trace, the amount range to draw from, and the lambda that pushes one setting into a
// bank.
template <typename Bank>
struct BankCase
{
    const char* name;
    float lowest, highest;
    std::function<void (Bank&, const BankSetting&)> apply;
};

template <typename Bank>
float peakThroughBank (const BankCase<Bank>& bankCase, double rate, const juce::AudioBuffer<float>& input,
                       int blockSize, const std::vector<BankSetting>& settings,
                       const std::function<size_t (int)>& settingAt)
{
    // Bank must offer prepare(ProcessSpec) and process(AudioBlock); as for the EQ, each render
    // starts from a freshly built instance.
    Bank bank;
    bank.prepare ({ rate, (juce::uint32) blockSize, (juce::uint32) input.getNumChannels() });
    juce::AudioBuffer<float> out (input);
    for (int start = 0, block = 0; start < out.getNumSamples(); start += blockSize, ++block)
    {
        bankCase.apply (bank, settings[settingAt (block)]);
        const int n = std::min (blockSize, out.getNumSamples() - start);
        juce::dsp::AudioBlock<float> view (out.getArrayOfWritePointers(), (size_t) out.getNumChannels(), (size_t) start,
                                           (size_t) n);
        bank.process (view);
    }
    return testing_support::peakOf (out, 0, out.getNumSamples());
}

template <typename Bank>
void expectBankSwitchedStaysWithinHeldStill (const BankCase<Bank>& bankCase)
{
    // Same 2× amplitude bound as the EQ test.
    constexpr float margin = 2.0f;
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
        for (const unsigned seed : { 1u, 2u, 3u })
        {
            SCOPED_TRACE (std::string (bankCase.name) + ", " + std::to_string (rate) + " Hz, seed "
                          + std::to_string (seed));
            const auto settings = randomBankSettings (seed, 3, bankCase.lowest, bankCase.highest);
            const auto input = testing_support::makeNoise (2, (int) rate / 2, 0.5f, seed);
            float held = 0.0f;
            for (size_t i = 0; i < settings.size(); ++i)
                held = std::max (held, peakThroughBank (bankCase, rate, input, 16, settings, [i] (int) { return i; }));
            std::mt19937 pick (seed);
            const float automated =
                peakThroughBank (bankCase, rate, input, 16, settings, [&pick] (int) { return (size_t) (pick() % 3); });
            EXPECT_LE (automated, margin * held) << "held still " << held;
        }
}
} // namespace

TEST (BandAutomation, WidthSwitchedEveryFewSamplesStaysWithinItsSettingsHeldStill)
{
    // Width levels are drawn from 0 to 3.
    expectBankSwitchedStaysWithinHeldStill<BandWideBank> ({ "width", 0.0f, 3.0f,
                                                            [] (BandWideBank& b, const BankSetting& s)
                                                            {
                                                                b.setFrequencies (s.frequencies);
                                                                b.setQs (s.qs);
                                                                b.setLevels (s.amounts);
                                                            } });
}

TEST (BandAutomation, HaasSwitchedEveryFewSamplesStaysWithinItsSettingsHeldStill)
{
    // The two trailing setLevels arguments are fixed, so only levels, Qs and frequencies vary
    // between settings.
    expectBankSwitchedStaysWithinHeldStill<BandHaasPumpBank> ({ "haas", -1.0f, 1.0f,
                                                                [] (BandHaasPumpBank& b, const BankSetting& s)
                                                                {
                                                                    b.setFrequencies (s.frequencies);
                                                                    b.setQs (s.qs);
                                                                    b.setLevels (s.amounts, 0.01f, 0.02f);
                                                                } });
}

TEST (BandAutomation, TransientSwitchedEveryFewSamplesStaysWithinItsSettingsHeldStill)
{
    expectBankSwitchedStaysWithinHeldStill<BandTransientBank> ({ "transient", -1.0f, 1.0f,
                                                                 [] (BandTransientBank& b, const BankSetting& s)
                                                                 {
                                                                     b.setFrequencies (s.frequencies);
                                                                     b.setQs (s.qs);
                                                                     b.setAmounts (s.amounts);
                                                                 } });
}

TEST (BandAutomation, SaturationSwitchedEveryFewSamplesStaysWithinItsSettingsHeldStill)
{
    // Saturation amounts are drawn from 0 to 1; transient and fill amounts from -1 to 1.
    expectBankSwitchedStaysWithinHeldStill<BandSaturationBank> ({ "saturation", 0.0f, 1.0f,
                                                                  [] (BandSaturationBank& b, const BankSetting& s)
                                                                  {
                                                                      b.setFrequencies (s.frequencies);
                                                                      b.setQs (s.qs);
                                                                      b.setAmounts (s.amounts);
                                                                  } });
}

TEST (BandAutomation, FillSwitchedEveryFewSamplesStaysWithinItsSettingsHeldStill)
{
    expectBankSwitchedStaysWithinHeldStill<BandFillBank> ({ "fill", -1.0f, 1.0f,
                                                            [] (BandFillBank& b, const BankSetting& s)
                                                            {
                                                                b.setFrequencies (s.frequencies);
                                                                b.setQs (s.qs);
                                                                b.setAmounts (s.amounts);
                                                            } });
}
