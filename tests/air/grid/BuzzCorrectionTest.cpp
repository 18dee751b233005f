/*
 * Tests the buzz correction from its geometry to cancelling. BuzzGeometry turns a sample rate,
 * grid and length into super-periods, one-second blocks and frequency bands. runBiquadPair has to
 * match two direct-form-I sections run in either direction, and a forward then backward pass has
 * to act as a zero-phase low-pass. buildBuzzCorrection returns a per-channel signal that is added
 * to the input; it must flatten a grid-rate power envelope while adding almost nothing to steady
 * noise and exactly nothing to silence. Its progress callback fires after each band, and the tests
 * use it both to take snapshots and to set the cancel flag.
 */
#include "air/grid/BuzzCorrection.h"

#include "air/grid/GridTestSongs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace gridtest;

namespace
{
constexpr double buzzRate = 48000.0, buzzGridHz = 46.875;

// White noise whose power swings by 1 +- depth with the grid.
Channel buzzingNoise (double seconds, double depth, std::uint32_t seed)
{
    auto x = makeWhiteNoise ((std::int64_t) (seconds * buzzRate), 0.05, seed);
    for (size_t k = 0; k < x.size(); ++k)
        x[k] *= (float) std::sqrt (1.0 + depth * std::cos (twoPi * buzzGridHz * (double) k / buzzRate));
    return x;
}
} // namespace

TEST (BuzzCorrection, SuperPeriodAndBands)
{
    struct Case
    {
        double fs, gridHz;
        int framesPerSuper, superLength;
        bool whole;
        size_t bands;
        BuzzBand first, last;
    } cases[] = {
        { 44100.0, 44100.0 / 1024.0, 2, 2048, true, 12, { 500, 1000, 23, 5 }, { 16000, 20000, 185, 46 } },
        { 44100.0, 150.0, 6, 1764, true, 12, { 500, 1000, 20, 5 }, { 16000, 20000, 160, 40 } },
        { 48000.0, 21.533203125, 1, 2229, false, 12, { 500, 1000, 23, 5 }, { 16000, 20000, 185, 46 } },
        // At 32 kHz the bands end below 14.4 kHz, the last at 0.49 fs (its harmonics from the table's 16 kHz).
        { 32000.0, 50.0, 2, 1280, true, 11, { 500, 1000, 20, 5 }, { 13000, 15680, 120, 30 } },
        { 8000.0, 500.0, 20, 320, true, 5, { 500, 1000, 20, 5 }, { 3000, 3920, 40, 10 } },
    };
    for (const auto& c : cases)
    {
        // A length of ten seconds gives blockCount 10, since every case expects blocks of one
        // second (blockLength equal to fs).
        const BuzzGeometry g (c.fs, c.gridHz, (std::int64_t) c.fs * 10);
        EXPECT_EQ (g.framesPerSuper, c.framesPerSuper) << c.gridHz;
        EXPECT_EQ (g.superLength, c.superLength) << c.gridHz;
        EXPECT_EQ (g.wholeSuper, c.whole) << c.gridHz;
        EXPECT_EQ (g.blockLength, (int) c.fs);
        EXPECT_EQ (g.blockCount, 10);
        ASSERT_EQ (g.bands.size(), c.bands) << c.gridHz;
        // Only the lowest and highest bands are checked, as pairs of actual against expected.
        for (const auto& [got, expected] : { std::pair (g.bands.front(), c.first), std::pair (g.bands.back(), c.last) })
        {
            EXPECT_EQ (got.lowHz, expected.lowHz) << c.gridHz;
            EXPECT_EQ (got.highHz, expected.highHz) << c.gridHz;
            EXPECT_EQ (got.harmonics, expected.harmonics) << c.gridHz << " " << got.lowHz;
            EXPECT_EQ (got.controlHarmonics, expected.controlHarmonics) << c.gridHz << " " << got.lowHz;
        }
    }
}

TEST (BuzzCorrection, BiquadPairAndTheZeroPhaseLowPass)
{
    // Against the two sections evaluated one after the other in plain double direct form I.
    const auto sections = butterworthLowPass4 (3000.0, buzzRate);
    const auto x = makeWhiteNoise (4096, 0.5, 9);
    for (const bool backwards : { false, true })
    {
        std::vector<double> reference (x.begin(), x.end());
        // The backward reference filters the reversed samples and is reversed back afterwards, so
        // it lines up index by index with runBiquadPair's output.
        if (backwards)
            std::reverse (reference.begin(), reference.end());
        for (const auto& s : sections)
        {
            // Each section starts from zero state, as runBiquadPair is expected to.
            double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (auto& v : reference)
            {
                const double y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
                x2 = x1;
                x1 = v;
                y2 = y1;
                y1 = y;
                v = y;
            }
        }
        if (backwards)
            std::reverse (reference.begin(), reference.end());
        auto filtered = x;
        runBiquadPair (filtered, sections[0], sections[1], backwards);
        for (size_t k = 0; k < x.size(); ++k)
            ASSERT_NEAR (filtered[k], reference[k], 1e-6) << k;
    }

    // Forwards then backwards: DC and low tones pass unchanged and in phase, the corner is at
    // -6 dB (-3 dB each way).
    struct Case
    {
        double frequency, gain;
    } cases[] = { { 0.0, 1.0 }, { 300.0, 1.0 }, { 3000.0, 0.5 } };
    for (const auto& c : cases)
    {
        Channel tone (48000, 0.0f);
        addSine (tone, buzzRate, c.frequency, 1.0, 0.4);
        auto filtered = tone;
        runBiquadPair (filtered, sections[0], sections[1], false);
        runBiquadPair (filtered, sections[0], sections[1], true);
        // Only the middle samples are checked, where the start-up transients of both passes have
        // died away; the step of 97 samples visits many phases of each tone.
        for (size_t k = 20000; k < 28000; k += 97)
            EXPECT_NEAR (filtered[k], c.gain * tone[k], 2e-4) << c.frequency << " Hz at " << k;
    }
}

TEST (BuzzCorrection, FlattensAGridRatePowerEnvelopeAndLeavesSteadyNoiseAlone)
{
    const auto buzzing = buzzingNoise (12.0, 0.5, 1);
    const auto steady = buzzingNoise (12.0, 0.0, 2);
    for (const auto* x : { &buzzing, &steady })
    {
        const ChannelView view{ x->data(), (std::int32_t) x->size() };
        std::vector<std::vector<float>> buzz;
        std::vector<double> reported;
        buildBuzzCorrection (&view, 1, buzzRate, buzzGridHz, buzz, [&reported] (double p) { reported.push_back (p); });
        ASSERT_EQ (buzz.size(), 1u);
        ASSERT_EQ (buzz[0].size(), x->size());

        // Twelve bands give twelve reports for one channel, in equal steps up to 1.
        ASSERT_EQ (reported.size(), 12u);
        for (size_t i = 0; i < reported.size(); ++i)
            EXPECT_DOUBLE_EQ (reported[i], (double) (i + 1) / 12.0);

        auto corrected = *x;
        addInto (corrected, buzz[0]);
        const double before = gridRateModulation (*x, buzzRate, buzzGridHz, 1000.0, 16000.0);
        const double after = gridRateModulation (corrected, buzzRate, buzzGridHz, 1000.0, 16000.0);
        // The ratio of correction energy to input energy; for steady noise the correction must be
        // more than 30 dB down.
        const double correctionDb = 20.0 * std::log10 (rms (buzz[0]) / rms (*x));
        if (x == &buzzing)
        {
            EXPECT_GT (before, 0.45);
            // The grid-rate modulation in 1-16 kHz must fall by at least 20 dB.
            EXPECT_GE (20.0 * std::log10 (before / after), 20.0);
            RecordProperty ("modulationLoweredDb", std::to_string (20.0 * std::log10 (before / after)));
        }
        else
            EXPECT_LT (correctionDb, -30.0);
    }

    const std::vector<float> silence (48000 * 5, 0.0f);
    const ChannelView quiet{ silence.data(), (std::int32_t) silence.size() };
    std::vector<std::vector<float>> buzz;
    buildBuzzCorrection (&quiet, 1, buzzRate, buzzGridHz, buzz);
    ASSERT_EQ (buzz.size(), 1u);
    // Silence must give an exactly zero correction, with no non-finite values from dividing by
    // zero power.
    EXPECT_EQ (buzz[0], silence);
}

TEST (BuzzCorrection, ACancelKeepsTheBandsAlreadyAddedAndNothingOfTheBandCutShort)
{
    const auto x = buzzingNoise (6.0, 0.8, 3);
    const ChannelView views[] = { { x.data(), (std::int32_t) x.size() }, { x.data(), (std::int32_t) x.size() } };

    // The correction after each band, from an uncancelled run.
    std::vector<std::vector<float>> buzz;
    // Entry 0 is the all-zero correction before any band; each report then appends a snapshot. Two
    // channels give 24 reports, so there are 25 entries.
    std::vector<std::vector<std::vector<float>>> afterBand{ { std::vector<float> (x.size(), 0.0f),
                                                              std::vector<float> (x.size(), 0.0f) } };
    buildBuzzCorrection (views, 2, buzzRate, buzzGridHz, buzz, [&] (double) { afterBand.push_back (buzz); });
    ASSERT_EQ (afterBand.size(), 25u);

    // Set before the pass, between bands, and from another thread at any moment: the result is
    // always the correction of a whole number of bands.
    for (const int bands : { 0, 1, 13 })
    {
        // With bands == 0 the flag is set before the call, so nothing may be added.
        std::atomic<bool> cancel{ bands == 0 };
        int done = 0;
        buildBuzzCorrection (
            views, 2, buzzRate, buzzGridHz, buzz,
            [&] (double)
            {
                // The flag is set inside the report that follows the band-th band, so the result
                // must equal that snapshot and no further band may be added.
                if (++done == bands)
                    cancel = true;
            },
            &cancel);
        EXPECT_EQ (buzz, afterBand[(size_t) bands]) << bands;
    }
    // Cancels at wall-clock delays land at unpredictable points, so the result only has to match
    // some whole-band snapshot.
    for (const int delayMs : { 3, 40, 150 })
    {
        std::atomic<bool> cancel{ false };
        std::thread stopper (
            [&]
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (delayMs));
                cancel = true;
            });
        buildBuzzCorrection (views, 2, buzzRate, buzzGridHz, buzz, {}, &cancel);
        // Joining before the check makes sure the stopper has finished, even when the pass ended
        // before the delay ran out.
        stopper.join();
        EXPECT_NE (std::find (afterBand.begin(), afterBand.end(), buzz), afterBand.end()) << delayMs;
    }
}

// ctest-labels: threaded
