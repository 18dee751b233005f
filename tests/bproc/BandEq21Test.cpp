/*
 * Tests BandEq21, a 21-band equaliser with four models (clean, master, rich, passive), on
 * defaults, setter clamping, design laws, processing and state handling. The free helpers in the
 * anonymous namespace drive one instance: processNoise writes seeded noise and runs it through
 * processBandEq block by block, sineGainDb measures a settled sine's gain, and hfSquaredMagnitude
 * evaluates the HF correction's first-order section directly. Many tests check the processed audio
 * against designBandEqSection, designMatchedBiquad or makeProportionalQPeak, so those designs act
 * as the reference. Each test builds a fresh BandEq21 and calls prepare before setting gains,
 * because prepare resets gains and Qs.
 */
#include "bproc/BandEq21.h"
#include "BandTestUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

using bandtest::band1k;
using bandtest::filled;
using bandtest::responseDb;

namespace
{
// Evaluates H = (k0 + k1·z⁻¹) / (1 + pole·z⁻¹) at z⁻¹ = e^(−j2πf/fs) and returns |H|². At f = 0,
// z⁻¹ is 1, so the result is ((k0 + k1) / (1 + pole))².
double hfSquaredMagnitude (const BandEq21::HfCorrection& hf, double f, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * 3.141592653589793 * f / fs);
    const auto h = ((double) hf.k0 + (double) hf.k1 * z1) / (1.0 + (double) hf.pole * z1);
    return std::norm (h);
}

// Noise through the EQ in one go; returns the output.
juce::AudioBuffer<float> processNoise (BandEq21& eq, int channels, int samples, float amplitude, int blockSize,
                                       int seed = 1234)
{
    // The noise is generated here from the seed, so a caller gets the same input by calling
    // fillNoise with the same amplitude and seed, as the bit-exact test does.
    juce::AudioBuffer<float> buffer (channels, samples);
    bandtest::fillNoise (buffer, amplitude, seed);
    bandtest::processInBlocks (buffer, blockSize, [&eq] (juce::dsp::AudioBlock<float> b) { eq.processBandEq (b); });
    return buffer;
}

// Steady-state gain in dB of a sine through the EQ (first half discarded).
double sineGainDb (BandEq21& eq, int channels, double f, double fs, float amplitude)
{
    // Half a second of sine. Input RMS is taken before processing because processing is in place,
    // and only the second half counts, so the filters' start-up transient is left out.
    juce::AudioBuffer<float> buffer (channels, (int) fs / 2);
    bandtest::fillSine (buffer, f, fs, amplitude);
    const double in = bandtest::rms (buffer, 0, buffer.getNumSamples() / 2, buffer.getNumSamples());
    // The whole buffer goes in as one block, so callers prepare the EQ with a block size of at
    // least fs / 2.
    eq.processBandEq (juce::dsp::AudioBlock<float> (buffer));
    return 20.0 * std::log10 (bandtest::rms (buffer, 0, buffer.getNumSamples() / 2, buffer.getNumSamples()) / in);
}

constexpr BandEqModel allModels[] = { BandEqModel::clean, BandEqModel::master, BandEqModel::rich,
                                      BandEqModel::passive };
} // namespace

TEST (BandEq21, ConstructionAndPrepare)
{
    BandEq21 eq;
    // Defaults before any prepare: 44100 Hz, model 0, nonlinearity off, clip level 10 and the band
    // grid frequencies.
    EXPECT_EQ (eq.getSampleRate(), 44100.0);
    EXPECT_EQ (eq.getEqModel(), 0);
    EXPECT_FALSE (eq.isNonlinearityEnabled());
    EXPECT_EQ (eq.getClipLevel(), 10.0f);
    EXPECT_EQ (eq.getHfCorrection().k0, 1.0f);
    EXPECT_EQ (eq.getFrequencies(), bandGridFrequencies());

    // Gains and Qs set before prepare are discarded: prepare puts back 0 dB and Q 1.2 and designs
    // every band flat.
    eq.setGains (filled (3.0f));
    eq.setQs (filled (2.0f));
    eq.prepare ({ 48000.0, 512, 2 });
    EXPECT_EQ (eq.getNumChannels(), 2);
    EXPECT_EQ (eq.getGains(), filled (0.0f));
    EXPECT_EQ (eq.getQs(), filled (1.2f));
    EXPECT_EQ (eq.getFrequencies(), bandGridFrequencies());
    for (int b = 0; b < 21; ++b)
        EXPECT_EQ (eq.getBandSection (b), BiquadCoeffs{}) << b; // prepare redesigns flat

    // Zero channels in the spec is treated as one channel.
    eq.prepare ({ 48000.0, 512, 0 });
    EXPECT_EQ (eq.getNumChannels(), 1);
}
TEST (BandEq21, NonlinearityConstantsFollowTheLargestGain)
{
    struct Case
    {
        float gmax;
        float b;
        bool anyGain;
    };
    // The expected b is piecewise linear in the largest gain, held at 0.00183 up to 3 dB and at
    // 0.0109825 from 30 dB. For example, 4.5 dB lies midway between 3 and 6 dB, so b = (0.00183 +
    // 0.00204) / 2 = 0.001935, and 16 dB lies midway between 12 and 20 dB, giving 0.005575.
    const Case cases[] = {
        { 0.0f, 0.00183f, false },   { 3.0f, 0.00183f, true },   { 4.5f, 0.001935f, true }, { 6.0f, 0.00204f, true },
        { 12.0f, 0.00403f, true },   { 16.0f, 0.005575f, true }, { 20.0f, 0.00712f, true }, { 30.0f, 0.0109825f, true },
        { 40.0f, 0.0109825f, true }, { -12.0f, 0.00183f, true },
    };

    for (const auto& c : cases)
    {
        BandEq21 eq;
        eq.prepare ({ 48000.0, 64, 2 });
        auto gains = filled (0.0f);
        gains[7] = c.gmax;
        // For gmax = 0 this is also 0, so no band has gain. For −12 dB it is −6 dB, so both gains
        // are cuts and b stays at its floor.
        gains[3] = std::min (c.gmax, 1.0f) * 0.5f; // the largest gain decides, not the first
        eq.setGains (gains);

        EXPECT_NEAR (eq.getPostCubic(), -c.b, 1e-7f) << c.gmax;
        // With any nonzero gain the pre cubic is fixed at −0.00587. With all bands flat it is b −
        // 0.00305, which is −0.00122 for the floor value of b.
        EXPECT_NEAR (eq.getPreCubic(), c.anyGain ? -0.00587f : c.b - 0.00305f, 1e-7f) << c.gmax;
        // 1/√(3b) is the amplitude where x − b·x³ reaches its peak. For b = 0.00183 that is
        // 1/√0.00549 ≈ 13.497, which the flat check below also expects.
        EXPECT_NEAR (eq.getClipLevel(), 1.0f / std::sqrt (3.0f * c.b), 1e-3f) << c.gmax;
    }

    BandEq21 flat;
    flat.prepare ({ 48000.0, 64, 2 });
    EXPECT_NEAR (flat.getPreCubic(), -0.00122f, 1e-7f);
    EXPECT_NEAR (flat.getClipLevel(), 13.49f, 0.01f);
}

TEST (BandEq21, HfCorrectionHitsItsTwoTargets)
{
    for (double fs : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
    {
        BandEq21 eq;
        eq.prepare ({ fs, 64, 2 });
        const auto& hf = eq.getHfCorrection();
        // A pole of magnitude at most 1 keeps the first-order section from growing without bound.
        EXPECT_LE (std::abs (hf.pole), 1.0f) << fs;

        // The two match frequencies are capped. At 44100 Hz they are 15876 and 18963 Hz; from
        // 48000 Hz up they are 16000 and 19000 Hz.
        const double f1 = std::min (0.36 * fs, 16000.0);
        const double f2 = std::min (0.43 * fs, 19000.0);
        const auto target = [] (double f) { return 1.0 / (1.0 + (f / 44300.0) * (f / 44300.0)); };

        // Unity at DC, plus the two targets, pins down all three of k0, k1 and the pole.
        EXPECT_NEAR (hfSquaredMagnitude (hf, 0.0, fs), 1.0, 1e-6) << fs;
        EXPECT_NEAR (hfSquaredMagnitude (hf, f1, fs), target (f1), 1e-4) << fs;
        EXPECT_NEAR (hfSquaredMagnitude (hf, f2, fs), target (f2), 1e-4) << fs;
    }
}

TEST (BandEq21, SettersCompareClampAndIgnoreNaN)
{
    BandEq21 eq;
    eq.prepare ({ 48000.0, 64, 2 });
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Qs clamp to [0.3, 8], and a NaN leaves the band at its current 1.2.
    auto qs = filled (1.2f);
    qs[0] = 0.01f;
    qs[1] = 50.0f;
    qs[2] = nan;
    qs[3] = 3.0f;
    eq.setQs (qs);
    EXPECT_EQ (eq.getQs()[0], 0.3f);
    EXPECT_EQ (eq.getQs()[1], 8.0f);
    EXPECT_EQ (eq.getQs()[2], 1.2f);
    EXPECT_EQ (eq.getQs()[3], 3.0f);

    // Frequencies are stored as given (70 Hz is kept), and a NaN keeps the grid value.
    auto freqs = bandGridFrequencies();
    freqs[4] = 70.0f;
    freqs[5] = nan;
    eq.setFrequencies (freqs);
    EXPECT_EQ (eq.getFrequencies()[4], 70.0f);
    EXPECT_EQ (eq.getFrequencies()[5], bandGridFrequencies()[5]);

    auto gains = filled (0.0f);
    gains[0] = nan;
    // Gains pass −infinity through unchanged, while a NaN leaves the gain at 0 dB.
    gains[1] = -std::numeric_limits<float>::infinity(); // a full cut is a valid request
    eq.setGains (gains);
    EXPECT_EQ (eq.getGains()[0], 0.0f);
    EXPECT_EQ (eq.getGains()[1], -std::numeric_limits<float>::infinity());

    eq.setEqModel (2);
    EXPECT_EQ (eq.getEqModel(), 2);
    // Model indices outside 0 to 3 clamp to the nearest end.
    eq.setEqModel (7);
    EXPECT_EQ (eq.getEqModel(), 3);
    eq.setEqModel (-1);
    EXPECT_EQ (eq.getEqModel(), 0);
}

TEST (BandEq21, ModelLawsGiveTheirGainAndQ)
{
    // Expected gain and Q of the peak each law asks for, worked out from the model tables.
    struct Case
    {
        BandEqModel model;
        float f, gainDb, q;
        double designGainDb, designQ;
    };
    // Clean passes gain and Q through unchanged, and passive keeps the gain but maps Q by gain and
    // frequency. Master maps both, and boosts differently from cuts: 6 dB at Q 1.2 becomes 3.087
    // dB at Q 0.902. Rich keeps the gain with Q·0.958·√2 / 10^(g/40); for 6 dB that is
    // 1.2·0.958·1.41421 / 1.41254 ≈ 1.151.
    const Case cases[] = {
        { BandEqModel::clean, 1091.0f, 6.0f, 1.2f, 6.0, 1.2 },
        { BandEqModel::clean, 255.0f, -9.0f, 3.0f, -9.0, 3.0 },
        { BandEqModel::master, 1091.0f, 6.0f, 1.2f, 3.086950774775217, 0.9024146983353506 },
        { BandEqModel::master, 1091.0f, -6.0f, 1.2f, -3.210428805766226, 1.0188858503765346 },
        { BandEqModel::master, 1091.0f, 24.0f, 8.0f, 21.264, 2.147247770021753 },
        { BandEqModel::master, 60.0f, 2.0f, 0.3f, 0.548, 0.41874863581867333 },
        { BandEqModel::master, 4671.0f, -20.0f, 3.0f, -16.065680611119653, 1.5636702807986906 },
        { BandEqModel::master, 367.0f, 40.0f, 0.5f, 11.785991453482993, 0.6976973315848578 },
        { BandEqModel::passive, 1091.0f, 6.0f, 1.2f, 6.0, 0.6269090493330288 },
        { BandEqModel::passive, 8100.0f, 12.0f, 1.2f, 12.0, 0.9493784335778612 },
        { BandEqModel::passive, 255.0f, 3.0f, 1.2f, 3.0, 0.8661993996793165 },
        { BandEqModel::passive, 1091.0f, -9.0f, 1.2f, -9.0, 0.48134136739963895 },
        { BandEqModel::passive, 4671.0f, 8.0f, 2.4f, 8.0, 2.5441820428987443 },
        { BandEqModel::passive, 2258.0f, 25.0f, 1.2f, 25.0, 2.3506233122411726 },
        { BandEqModel::passive, 20000.0f, -30.0f, 0.6f, -30.0, 13.59820733051053 },
        { BandEqModel::passive, 20.0f, 4.0f, 1.2f, 4.0, 0.8668380784693148 },
        { BandEqModel::rich, 1091.0f, 6.0f, 1.2f, 6.0, 1.2 * 0.958 * std::sqrt (2.0) / std::pow (10.0, 6.0 / 40.0) },
    };

    const double fs = 48000.0;
    for (const auto& c : cases)
    {
        const auto label =
            juce::String ((int) c.model) + ": " + juce::String (c.f) + " Hz " + juce::String (c.gainDb) + " dB";
        const auto section = designBandEqSection (c.model, fs, c.f, c.gainDb, c.q);
        const auto expected = designMatchedBiquad (MatchedShape::peak, c.f, c.designGainDb, c.designQ, fs);
        // Five frequencies across the band and its skirts, compared to within 1e-6 dB, distinguish
        // the shapes.
        for (double f : { 20.0, 0.5 * c.f, (double) c.f, 1.5 * c.f, 23000.0 })
            EXPECT_NEAR (responseDb (section, f, fs), responseDb (expected, f, fs), 1.0e-6) << label << " at " << f;
    }
}

TEST (BandEq21, ZeroAndSilencedGains)
{
    const double fs = 48000.0;
    for (auto model : allModels)
    {
        // A 0 dB band is designed as the identity section in every model.
        EXPECT_EQ (designBandEqSection (model, fs, 1091.0f, 0.0f, 1.2f), BiquadCoeffs{}) << (int) model;

        // At or below -100 dB a band counts as silenced: CLEAN notches at -200 dB, the others design -60 dB.
        for (float silenced : { -100.0f, -150.0f, -std::numeric_limits<float>::infinity() })
        {
            const auto section = designBandEqSection (model, fs, 1091.0f, silenced, 1.2f);
            if (model == BandEqModel::clean)
                EXPECT_NEAR (responseDb (section, 1091.0, fs), -200.0, 1.0e-3);
            else
                EXPECT_EQ (section, designBandEqSection (model, fs, 1091.0f, -60.0f, 1.2f)) << (int) model;
        }
    }

    // RICH's double sections follow the silenced bands the same way.
    BandEq21 eq;
    eq.prepare ({ fs, 64, 1 });
    eq.setEqModel ((int) BandEqModel::rich);
    auto gains = filled (0.0f);
    gains[3] = -std::numeric_limits<float>::infinity();
    eq.setGains (gains);
    const auto& rich = eq.getRichBand (3);
    // The rich band keeps its own double-precision coefficients. A −infinity gain gives the same
    // coefficients as a −60 dB proportional-Q peak, at band 3's 60 Hz.
    const auto expected = makeProportionalQPeak (fs, 60.0, 1.2f, -60.0);
    EXPECT_TRUE (rich.active);
    EXPECT_EQ (rich.b0, expected.b0);
    EXPECT_EQ (rich.a2, expected.a2);
}

TEST (BandEq21, FlatBandsPassAudioBitExactly)
{
    for (auto model : allModels)
    {
        for (bool nonlinear : { false, true })
        {
            if (model == BandEqModel::master && nonlinear)
                continue; // MASTER's cubic stages and HF correction act whatever the gains

            BandEq21 eq;
            eq.prepare ({ 48000.0, 256, 2 });
            eq.setNonlinearityEnabled (nonlinear);
            eq.setEqModel ((int) model);
            eq.setGains (filled (0.0f));

            juce::AudioBuffer<float> input (2, 2000);
            bandtest::fillNoise (input, 0.9f, 99);
            // Same seed and amplitude as the input above, so the two buffers start out identical.
            auto output = processNoise (eq, 2, 2000, 0.9f, 256, 99);
            EXPECT_TRUE (bandtest::identical (input, output)) << (int) model << " nonlinear " << nonlinear;
        }
    }
}

TEST (BandEq21, MasterHalvesABoostAtQ12)
{
    // The stereo instance, with its cubic stages and HF correction on; a quiet sine keeps them linear.
    BandEq21 eq;
    const double fs = 48000.0;
    // A block size of 24000 is half a second at 48 kHz, which fits sineGainDb's single block.
    eq.prepare ({ fs, 24000, 2 });
    eq.setNonlinearityEnabled (true);
    eq.setEqModel ((int) BandEqModel::master);
    auto gains = filled (0.0f);
    gains[band1k] = 6.0f;
    eq.setGains (gains);

    // 3.09 dB agrees with the master law in ModelLawsGiveTheirGainAndQ, which turns a 6 dB request
    // at Q 1.2 into a 3.087 dB peak.
    EXPECT_NEAR (sineGainDb (eq, 2, 1091.0, fs, 0.01f), 3.09, 0.02);
}

TEST (BandEq21, FilteredBandsMatchTheirSections)
{
    // Float filters: a quiet sine at the centre comes out at the designed gain.
    const double fs = 44100.0;
    for (auto model : { BandEqModel::clean, BandEqModel::passive, BandEqModel::rich })
    {
        BandEq21 eq;
        eq.prepare ({ fs, 22050, 1 });
        eq.setEqModel ((int) model);
        auto gains = filled (0.0f);
        gains[band1k] = -7.5f;
        gains[16] = 4.0f;
        eq.setGains (gains);

        // The two bands are in cascade, so their dB responses at 1091 Hz add. The +4 dB band at
        // 6720 Hz contributes only its skirt there.
        const double expected = responseDb (designBandEqSection (model, fs, 1091.0f, -7.5f, 1.2f), 1091.0, fs)
                                + responseDb (designBandEqSection (model, fs, 6720.0f, 4.0f, 1.2f), 1091.0, fs);
        EXPECT_NEAR (sineGainDb (eq, 1, 1091.0, fs, 0.25f), expected, 0.01) << (int) model;
    }
}

TEST (BandEq21, RichBandsRunInDoublePrecision)
{
    // The Mid/Side instance (nonlinearity off) plays RICH boosts and cuts as linear double sections.
    const double fs = 48000.0;
    BandEq21 eq;
    eq.prepare ({ fs, 512, 1 });
    eq.setEqModel ((int) BandEqModel::rich);
    auto gains = filled (0.0f);
    gains[4] = 9.0f;
    gains[14] = -5.0f;
    eq.setGains (gains);
    // With nonlinearity off even a boost does not saturate, and a band left at 0 dB is inactive.
    EXPECT_FALSE (eq.getRichBand (4).saturating);
    EXPECT_FALSE (eq.getRichBand (0).active);

    juce::AudioBuffer<float> input (1, 3000);
    bandtest::fillNoise (input, 0.5f, 5);
    auto output = processNoise (eq, 1, 3000, 0.5f, 512, 5);

    // Reference: two transposed direct-form sections in double.
    BiquadCoeffs sections[] = { makeProportionalQPeak (fs, 86.0, 1.2, 9.0),
                                makeProportionalQPeak (fs, 3248.0, 1.2, -5.0) };
    // Two state words per section, for a transposed direct form II biquad in double precision.
    double z[2][2] = {};
    for (int i = 0; i < 3000; ++i)
    {
        double x = input.getSample (0, i);
        for (int s = 0; s < 2; ++s)
        {
            const auto& c = sections[s];
            // Output first, then the two state updates, each using the new output y. Each
            // section's output feeds the next.
            const double y = c.b0 * x + z[s][0];
            z[s][0] = c.b1 * x - c.a1 * y + z[s][1];
            z[s][1] = c.b2 * x - c.a2 * y;
            x = y;
        }
        // ASSERT stops at the first bad sample rather than reporting thousands.
        ASSERT_NEAR (output.getSample (0, i), x, 1.0e-6) << i; // float rounding of the output only
    }
}

TEST (BandEq21, RichSaturatesOnlyBoostsOfTheStereoInstance)
{
    const double fs = 48000.0;
    struct Case
    {
        float gainDb;
        bool nonlinear, saturating;
    };
    // Saturation needs nonlinearity on and a boost above a small threshold: 0.06 dB saturates,
    // 0.05 dB does not. Cuts never saturate.
    const Case cases[] = { { 6.0f, true, true },   { 0.06f, true, true },  { 0.05f, true, false },
                           { -6.0f, true, false }, { 6.0f, false, false }, { 0.0f, true, false } };
    for (const auto& c : cases)
    {
        BandEq21 eq;
        eq.prepare ({ fs, 64, 2 });
        eq.setNonlinearityEnabled (c.nonlinear);
        eq.setEqModel ((int) BandEqModel::rich);
        auto gains = filled (0.0f);
        gains[band1k] = c.gainDb;
        eq.setGains (gains);
        EXPECT_EQ (eq.getRichBand (band1k).saturating, c.saturating) << c.gainDb << " nonlinear " << c.nonlinear;
        // A rich band is active exactly when its gain is nonzero, whether or not it saturates.
        EXPECT_EQ (eq.getRichBand (band1k).active, c.gainDb != 0.0f);
    }

    // Switching the nonlinearity on later redesigns the bands.
    BandEq21 eq;
    eq.prepare ({ fs, 64, 2 });
    eq.setEqModel ((int) BandEqModel::rich);
    auto gains = filled (0.0f);
    gains[band1k] = 6.0f;
    eq.setGains (gains);
    eq.setNonlinearityEnabled (true);
    EXPECT_TRUE (eq.getRichBand (band1k).saturating);

    // A loud sine at the boosted centre: the saturating band adds a third harmonic; quiet, it is linear.
    const auto thirdHarmonicRatio = [fs] (bool nonlinear, float amplitude)
    {
        BandEq21 e;
        e.prepare ({ fs, 48000, 1 });
        e.setNonlinearityEnabled (nonlinear);
        e.setEqModel ((int) BandEqModel::rich);
        auto g = filled (0.0f);
        g[band1k] = 12.0f;
        e.setGains (g);
        juce::AudioBuffer<float> buffer (1, 48000);
        bandtest::fillSine (buffer, 1000.0, fs, amplitude);
        e.processBandEq (juce::dsp::AudioBlock<float> (buffer));

        std::complex<double> fundamental, third;
        // Single-bin DFTs over the second half second. 24000 samples hold exactly 500 cycles at
        // 1000 Hz and 1500 at 3000 Hz, so neither bin leaks.
        for (int i = 24000; i < 48000; ++i)
        {
            fundamental += (double) buffer.getSample (0, i) * std::polar (1.0, -bandtest::twoPi * 1000.0 * i / fs);
            third += (double) buffer.getSample (0, i) * std::polar (1.0, -bandtest::twoPi * 3000.0 * i / fs);
        }
        return std::abs (third) / std::abs (fundamental);
    };
    // A loud sine with nonlinearity on must show a clear third harmonic. With it off, or at 0.001
    // amplitude, the ratio stays below 1e-5.
    EXPECT_GT (thirdHarmonicRatio (true, 0.5f), 3.0e-4);
    EXPECT_LT (thirdHarmonicRatio (false, 0.5f), 1.0e-5);
    EXPECT_LT (thirdHarmonicRatio (true, 0.001f), 1.0e-5);
}

TEST (BandEq21, SettersRedesignWhatChanged)
{
    const double fs = 48000.0;
    BandEq21 eq;
    eq.prepare ({ fs, 64, 2 });
    eq.setEqModel ((int) BandEqModel::clean);

    // The float filters hold coefficients rounded to float, so the expected design is rounded the
    // same way before the exact comparison.
    const auto expectSection = [&eq, fs] (int band, BandEqModel model, float f, float g, float q, const char* step)
    {
        const auto expected = designBandEqSection (model, fs, f, g, q);
        const auto actual = eq.getBandSection (band);
        EXPECT_EQ (actual.b0, (double) (float) expected.b0) << step << " band " << band;
        EXPECT_EQ (actual.a1, (double) (float) expected.a1) << step << " band " << band;
        EXPECT_EQ (actual.a2, (double) (float) expected.a2) << step << " band " << band;
    };

    auto gains = filled (0.0f);
    gains[5] = 5.0f;
    eq.setGains (gains);
    expectSection (5, BandEqModel::clean, 123.0f, 5.0f, 1.2f, "gain");
    // Changing band 5 leaves band 6 at its flat identity design.
    expectSection (6, BandEqModel::clean, 177.0f, 0.0f, 1.2f, "gain");

    auto qs = filled (1.2f);
    qs[5] = 4.0f;
    qs[6] = 20.0f; // clamped to 8, but 0 dB stays the identity
    eq.setQs (qs);
    expectSection (5, BandEqModel::clean, 123.0f, 5.0f, 4.0f, "Q");
    EXPECT_EQ (eq.getBandSection (6), BiquadCoeffs{});

    // Frequencies clamp to [20 Hz, 0.49 fs] for the design, and the model applies to all bands.
    auto freqs = bandGridFrequencies();
    freqs[5] = 10.0f;
    eq.setFrequencies (freqs);
    // 10 Hz is designed as 20 Hz.
    expectSection (5, BandEqModel::clean, 20.0f, 5.0f, 4.0f, "low frequency");
    freqs[5] = 30000.0f;
    eq.setFrequencies (freqs);
    // 30000 Hz is designed as 0.49 × 48000 = 23520 Hz.
    expectSection (5, BandEqModel::clean, 23520.0f, 5.0f, 4.0f, "high frequency");

    eq.setEqModel ((int) BandEqModel::passive);
    // A model change alone redesigns band 5 with the passive law, keeping its frequency, gain and
    // Q.
    expectSection (5, BandEqModel::passive, 23520.0f, 5.0f, 4.0f, "model");
}

TEST (BandEq21, ModelChangeClearsOnlyRichAndHfStates)
{
    const double fs = 48000.0;
    // Fills the states with 512 noise samples, switches the model (and back again if asked), then
    // runs 16 samples of silence. A nonzero peak means some filter state survived the switch.
    const auto tailAfter = [fs] (BandEqModel from, BandEqModel to, bool backAgain, float gainDb)
    {
        BandEq21 eq;
        eq.prepare ({ fs, 512, 1 });
        eq.setNonlinearityEnabled (true);
        eq.setEqModel ((int) from);
        auto gains = filled (0.0f);
        gains[band1k] = gainDb;
        eq.setGains (gains);
        processNoise (eq, 1, 512, 0.5f, 512);
        eq.setEqModel ((int) to);
        if (backAgain)
            eq.setEqModel ((int) from);

        juce::AudioBuffer<float> silence (1, 16);
        silence.clear();
        eq.processBandEq (juce::dsp::AudioBlock<float> (silence));
        return silence.getMagnitude (0, 16);
    };

    // The float filters keep ringing across a model change.
    EXPECT_GT (tailAfter (BandEqModel::clean, BandEqModel::passive, false, 12.0f), 1.0e-4f);
    // RICH's own states ring on without a change, and are cleared by one.
    EXPECT_GT (tailAfter (BandEqModel::rich, BandEqModel::rich, false, 12.0f), 1.0e-4f);
    // Switching away from rich and straight back still leaves silence, so the first switch cleared
    // rich's states.
    EXPECT_EQ (tailAfter (BandEqModel::rich, BandEqModel::clean, true, 12.0f), 0.0f);
    // The HF correction's state (flat bands, so only it can ring) likewise.
    EXPECT_GT (tailAfter (BandEqModel::master, BandEqModel::master, false, 0.0f), 0.0f);
    // With all bands flat, only the HF correction can ring, so silence here shows its state was
    // cleared.
    EXPECT_EQ (tailAfter (BandEqModel::master, BandEqModel::clean, true, 0.0f), 0.0f);
}

TEST (BandEq21, BlockSplittingChangesNothing)
{
    for (auto model : allModels)
    {
        juce::AudioBuffer<float> reference;
        // 4096 comes first so the single-block reference exists before the split runs are compared
        // to it.
        for (int blockSize : { 4096, 1, 64, 512 })
        {
            BandEq21 eq;
            // Prepared for 4096, so every block size tried fits.
            eq.prepare ({ 48000.0, 4096, 2 });
            eq.setNonlinearityEnabled (true);
            eq.setEqModel ((int) model);
            auto gains = filled (0.0f);
            gains[2] = 6.0f;
            gains[band1k] = -4.0f;
            gains[19] = 9.0f;
            eq.setGains (gains);

            auto output = processNoise (eq, 2, 4096, 0.8f, blockSize);
            if (blockSize == 4096)
                reference = output;
            else
                EXPECT_TRUE (bandtest::identical (reference, output)) << (int) model << " in blocks of " << blockSize;
        }
    }
}

TEST (BandEq21, ChannelsAndLengthsBeyondThePreparedOnes)
{
    for (auto model : allModels)
    {
        BandEq21 eq;
        eq.prepare ({ 48000.0, 16, 1 });
        eq.setNonlinearityEnabled (true);
        eq.setEqModel ((int) model);
        auto gains = filled (0.0f);
        gains[band1k] = 6.0f;
        eq.setGains (gains);

        // Two channels and 4096 samples into an instance prepared for one channel of 16.
        juce::AudioBuffer<float> buffer (2, 4096);
        bandtest::fillNoise (buffer, 0.5f, 3);
        juce::AudioBuffer<float> input (buffer);
        eq.processBandEq (juce::dsp::AudioBlock<float> (buffer));

        // Channel 1 lies beyond the one prepared channel and comes out untouched, while channel 0
        // is still processed over all 4096 samples.
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (buffer.getSample (1, i), input.getSample (1, i)) << (int) model;
        EXPECT_GT (std::abs (bandtest::rms (buffer, 0, 0, 4096) - bandtest::rms (input, 0, 0, 4096)), 1.0e-4)
            << (int) model;

        // An empty block must go through without effect or failure.
        eq.processBandEq (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, 0)); // empty block
    }
}

TEST (BandEq21, HostileGainsStayFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (auto model : allModels)
    {
        BandEq21 eq;
        eq.prepare ({ 48000.0, 512, 2 });
        eq.setNonlinearityEnabled (true);
        eq.setEqModel ((int) model);
        auto gains = filled (0.0f);
        gains[3] = inf;
        gains[8] = -inf;
        gains[13] = 1.0e30f;
        gains[18] = -1.0e30f;
        eq.setGains (gains);

        for (int band : { 3, 8, 13, 18 })
        {
            // Even infinite or 1e30 dB requests have to give finite coefficients.
            const auto section = eq.getBandSection (band);
            EXPECT_TRUE (std::isfinite (section.b0) && std::isfinite (section.b1) && std::isfinite (section.b2)
                         && std::isfinite (section.a1) && std::isfinite (section.a2))
                << (int) model << " band " << band;
        }

        // A short burst: the boosts are absurd (+200 dB) but the output is still a number.
        auto output = processNoise (eq, 2, 64, 1.0e-6f, 64);
        // Input at 1e-6 amplitude keeps a +200 dB boost, a factor of 1e10, near 1e4, so a NaN here
        // would come from the design or the state rather than from overflow.
        for (int i = 0; i < 64; ++i)
            ASSERT_FALSE (std::isnan (output.getSample (0, i))) << (int) model;
    }
}

// The processor lets input as loud as +80 dBFS through; RICH's shaping must saturate there
// rather than square it band after band, and silence after it must fall back to silence.
TEST (BandEq21, RichShapingOfTheLoudestInputStaysBoundedAndDecays)
{
    BandEq21 eq;
    // 17-sample blocks at 96 kHz, with every band at +12 dB and Q 4, so all 21 rich bands saturate
    // in series.
    eq.prepare ({ 96000.0, 17, 1 });
    eq.setNonlinearityEnabled (true);
    eq.setEqModel ((int) BandEqModel::rich);
    eq.setGains (filled (12.0f));
    eq.setQs (filled (4.0f));

    // An amplitude of 10000 is +80 dBFS.
    auto loud = processNoise (eq, 1, 9600, 10000.0f, 17);
    const float loudPeak = loud.getMagnitude (0, 0, loud.getNumSamples());
    EXPECT_TRUE (std::isfinite (loudPeak));
    EXPECT_LT (loudPeak, 1.0e9f); // the linear boosts alone, with room to spare

    // Two seconds of silence: what is left is the boosts' linear ringing, far below the burst.
    juce::AudioBuffer<float> silence (1, 192000);
    silence.clear();
    bandtest::processInBlocks (silence, 17, [&eq] (juce::dsp::AudioBlock<float> b) { eq.processBandEq (b); });
    // The last 9600 samples, the final 0.1 s of the two seconds of silence.
    const float tail = silence.getMagnitude (0, 182400, 9600);
    EXPECT_LT (tail, loudPeak * 1.0e-6f);
}
