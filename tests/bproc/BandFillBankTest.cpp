#include "bproc/BandFillBank.h"
#include "BandShapingTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using bandtest::filled;
using shapingtest::oneBand;
using shapingtest::shapingRate;

// The fill is random noise: its level, spread and correlation are checked statistically, over
// seconds of signal, with tolerances that leave room for chance.
namespace
{
constexpr size_t band1570 = 12; // 1570 Hz, no low-band boost

struct FillRun
{
    juce::AudioBuffer<float> input, noise; // noise = output - input
};

// A tone at the band's centre for `seconds`, through a bank prepared for `prepared` samples and
// fed in blocks of `blockSize`.
FillRun runTone (BandFillBank& bank, int channels, double toneHz, float amplitudeDb, double seconds,
                 int blockSize = 512)
{
    const int length = (int) (seconds * shapingRate);
    FillRun run{ juce::AudioBuffer<float> (channels, length), juce::AudioBuffer<float> (channels, length) };
    bandtest::fillSine (run.input, toneHz, shapingRate, juce::Decibels::decibelsToGain (amplitudeDb));

    auto output = run.input;
    bandtest::processInBlocks (output, blockSize, [&] (auto block) { bank.process (block); });
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            run.noise.setSample (c, i, output.getSample (c, i) - run.input.getSample (c, i));
    return run;
}

std::unique_ptr<BandFillBank> preparedFillBank (int channels, float amount, size_t b = band1570,
                                                juce::uint32 block = 512)
{
    auto bank = std::make_unique<BandFillBank>();
    bank->prepare ({ shapingRate, block, (juce::uint32) channels });
    bank->setAmounts (oneBand (b, amount));
    return bank;
}

double correlation (const juce::AudioBuffer<float>& a, int ca, const juce::AudioBuffer<float>& b, int cb, int start)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (int i = start; i < a.getNumSamples(); ++i)
    {
        const double x = a.getSample (ca, i), y = b.getSample (cb, i);
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xy / std::sqrt (xx * yy);
}

// RMS of uniform noise in [-1, 1) through the band's noise filter.
double filteredNoiseRms (size_t b)
{
    auto filter = shapingtest::bandPass (b);
    double energy = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const double h = filter.processSample (i == 0 ? 1.0f : 0.0f);
        energy += h * h;
    }
    return std::sqrt (energy / 3.0);
}

const int settled = 48000; // one second: past the 100 ms attack and a few windows
} // namespace

TEST (BandFillBank, AmountsWithinAHundredthAddNothing)
{
    for (const float amount : { 0.0f, 0.009f, -0.009f, 0.01f, -0.01f, std::numeric_limits<float>::quiet_NaN() })
    {
        auto bank = preparedFillBank (2, amount);
        bank->setAmounts (filled (amount));
        const auto run = runTone (*bank, 2, shapingtest::grid()[band1570], 0.0f, 1.0);
        EXPECT_EQ (run.noise.getMagnitude (0, run.noise.getNumSamples()), 0.0f) << amount;
    }
}

TEST (BandFillBank, TheLevelFollowsTheBandsLoudnessFromMinus30dBFS)
{
    struct Case
    {
        float toneDb;
        double levelFactor; // (dB + 30) / 30
    };
    const Case cases[] = { { 0.0f, 1.0 }, { -15.0f, 0.5 }, { -6.0f, 0.8 }, { -30.0f, 0.0 }, { -45.0f, 0.0 } };

    // At full level: amount x 0.1 times the band's filtered noise.
    const double fullRms = 0.1 * filteredNoiseRms (band1570);

    for (const auto& c : cases)
    {
        auto bank = preparedFillBank (2, 1.0f);
        const auto run = runTone (*bank, 2, shapingtest::grid()[band1570], c.toneDb, 3.0);
        for (int ch = 0; ch < 2; ++ch)
        {
            const double measured = bandtest::rms (run.noise, ch, settled, run.noise.getNumSamples());
            if (c.levelFactor == 0.0)
                EXPECT_EQ (measured, 0.0) << c.toneDb << " dB";
            else
                EXPECT_NEAR (measured / (fullRms * c.levelFactor), 1.0, 0.1) << c.toneDb << " dB, channel " << ch;
        }
    }
}

TEST (BandFillBank, PositiveAndNegativeAmountsGiveEqualLevelsWithAndWithoutWidth)
{
    auto wide = preparedFillBank (2, 0.6f);
    auto narrow = preparedFillBank (2, -0.6f);
    const auto decorrelated = runTone (*wide, 2, shapingtest::grid()[band1570], -3.0f, 3.0);
    const auto common = runTone (*narrow, 2, shapingtest::grid()[band1570], -3.0f, 3.0);
    const int end = decorrelated.noise.getNumSamples();

    for (int c = 0; c < 2; ++c)
        EXPECT_NEAR (bandtest::rms (decorrelated.noise, c, settled, end)
                         / bandtest::rms (common.noise, c, settled, end),
                     1.0, 0.1);

    EXPECT_LT (std::abs (correlation (decorrelated.noise, 0, decorrelated.noise, 1, settled)), 0.1);
    EXPECT_TRUE (std::equal (common.noise.getReadPointer (0), common.noise.getReadPointer (0) + end,
                             common.noise.getReadPointer (1)));
    EXPECT_GT (bandtest::rms (common.noise, 0, settled, end), 0.001);

    // Another bank draws other noise.
    auto again = preparedFillBank (2, 0.6f);
    const auto other = runTone (*again, 2, shapingtest::grid()[band1570], -3.0f, 3.0);
    EXPECT_LT (std::abs (correlation (decorrelated.noise, 0, other.noise, 0, settled)), 0.1);
}

TEST (BandFillBank, MonoGetsTheLeftNoiseAtTheSameLevel)
{
    auto stereo = preparedFillBank (2, 1.0f);
    auto mono = preparedFillBank (1, 1.0f);
    const auto a = runTone (*stereo, 2, shapingtest::grid()[band1570], 0.0f, 3.0);
    const auto b = runTone (*mono, 1, shapingtest::grid()[band1570], 0.0f, 3.0);
    const int end = a.noise.getNumSamples();
    EXPECT_NEAR (bandtest::rms (b.noise, 0, settled, end) / bandtest::rms (a.noise, 0, settled, end), 1.0, 0.1);
}

TEST (BandFillBank, LowBandsAreBoostedAndEveryLevelIsCappedAt07)
{
    // 20 Hz at full scale: 0.1 x 31.6 (+30 dB) would be 3.2.
    auto bank = preparedFillBank (2, 1.0f, 0);
    float highest = 0.0f;
    juce::AudioBuffer<float> tone (2, 512);
    for (int block = 0; block < 200; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                tone.setSample (c, i, (float) std::sin (bandtest::twoPi * 20.0 * (block * 512 + i) / shapingRate));
        bank->process (tone);
        highest = std::max (highest, bank->getDecorrelatedLevels()[0]);
    }
    EXPECT_LE (highest, 0.7f);
    EXPECT_GT (bank->getDecorrelatedLevels()[0], 0.69f);

    // 123 Hz gets 8 dB per octave below 1 kHz in its level.
    auto low = preparedFillBank (2, 0.2f, 5);
    runTone (*low, 2, shapingtest::grid()[5], 0.0f, 1.5);
    const double boost = std::pow (10.0, 8.0 * std::log2 (1000.0 / shapingtest::grid()[5]) / 20.0);
    EXPECT_NEAR (low->getDecorrelatedLevels()[5], 0.02 * boost, 0.02 * boost * 0.02);
}

TEST (BandFillBank, TheFillDiesAwayWithTheReleaseAndThenCostsNothing)
{
    for (const float release : { 0.1f, 2.8f })
    {
        auto bank = preparedFillBank (2, 1.0f);
        bank->setRelease (release);
        runTone (*bank, 2, shapingtest::grid()[band1570], 0.0f, 1.0);
        const float opened = bank->getDecorrelatedLevels()[band1570];
        ASSERT_NEAR (opened, 0.1f, 0.002f);

        bank->setAmounts (filled (0.0f));
        runTone (*bank, 2, shapingtest::grid()[band1570], 0.0f, 0.5);
        const float after = bank->getDecorrelatedLevels()[band1570];
        if (release < 1.0f)
            EXPECT_LT (after, 0.03f * opened);
        else
            EXPECT_GT (after, 0.8f * opened);
    }

    // Once the short release has run out, the bank leaves the signal bit-exact again.
    auto bank = preparedFillBank (2, 1.0f);
    bank->setRelease (0.1f);
    runTone (*bank, 2, shapingtest::grid()[band1570], 0.0f, 1.0);
    bank->setAmounts (filled (0.0f));
    runTone (*bank, 2, shapingtest::grid()[band1570], 0.0f, 2.0);
    EXPECT_EQ (bank->getDecorrelatedLevels()[band1570], 0.0f);
    const auto quiet = runTone (*bank, 2, shapingtest::grid()[band1570], 0.0f, 0.5);
    EXPECT_EQ (quiet.noise.getMagnitude (0, quiet.noise.getNumSamples()), 0.0f);
}

TEST (BandFillBank, DriveSaturatesTheSumWithinItsOutputGain)
{
    auto bank = preparedFillBank (2, 1.0f, 0); // the loudest fill there is
    bank->setDrive (true);
    const auto run = runTone (*bank, 2, 20.0, 0.0f, 2.0, 4096); // blocks longer than prepared
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_LE (run.noise.getMagnitude (c, 0, run.noise.getNumSamples()), 0.28f + 1e-6f);
        EXPECT_GT (bandtest::rms (run.noise, c, settled, run.noise.getNumSamples()), 0.05);
    }
}

// A bank whose fill died away keeps counting its windows: switched on again after a pause, it
// starts from clean filters and opens at the same window end as a bank that ran over silence.
TEST (BandFillBank, AfterARestTheWindowsAndFiltersAreAsIfItHadRunOnSilence)
{
    auto paused = preparedFillBank (2, 1.0f);
    auto ranOnSilence = preparedFillBank (2, 1.0f);
    paused->setRelease (0.1f);
    ranOnSilence->setRelease (0.1f);

    // The same blocks for both, 300 samples long so the 4800-sample windows end mid-way.
    juce::AudioBuffer<float> tone (2, 300), silence (2, 300);
    silence.clear();
    const auto runBoth = [&] (int blocks, bool pausedHearsTone)
    {
        for (int block = 0; block < blocks; ++block)
        {
            bandtest::fillSine (tone, shapingtest::grid()[band1570], shapingRate, 1.0f);
            auto a = pausedHearsTone ? tone : silence;
            auto b = silence;
            paused->process (juce::dsp::AudioBlock<float> (a));
            ranOnSilence->process (juce::dsp::AudioBlock<float> (b));
        }
    };
    runBoth (160, true); // a second of fill
    ASSERT_GT (paused->getDecorrelatedLevels()[band1570], 0.05f);
    paused->setAmounts (filled (0.0f));
    runBoth (490, false); // about three seconds: died away and at rest
    ASSERT_EQ (paused->getDecorrelatedLevels()[band1570], 0.0f);

    paused->setAmounts (oneBand (band1570, 1.0f));
    paused->seedNoise (9);
    ranOnSilence->seedNoise (9);
    auto a = runTone (*paused, 2, shapingtest::grid()[band1570], 0.0f, 0.5, 300);
    auto b = runTone (*ranOnSilence, 2, shapingtest::grid()[band1570], 0.0f, 0.5, 300);
    EXPECT_GT (a.noise.getMagnitude (0, a.noise.getNumSamples()), 0.0f);
    EXPECT_EQ (bandtest::largestDifference (a.noise, b.noise), 0.0f);
}
