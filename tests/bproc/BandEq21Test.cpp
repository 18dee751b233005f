#include "bproc/BandEq21.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace
{
double hfSquaredMagnitude (const BandEq21::HfCorrection& hf, double f, double fs)
{
    const std::complex<double> z1 = std::polar (1.0, -2.0 * 3.141592653589793 * f / fs);
    const auto h = ((double) hf.k0 + (double) hf.k1 * z1) / (1.0 + (double) hf.pole * z1);
    return std::norm (h);
}

bandbank::Values filled (float v)
{
    bandbank::Values a;
    a.fill (v);
    return a;
}
} // namespace

TEST (BandEq21, ConstructionAndPrepare)
{
    BandEq21 eq;
    EXPECT_EQ (eq.getSampleRate(), 44100.0);
    EXPECT_EQ (eq.getEqModel(), 0);
    EXPECT_FALSE (eq.isNonlinearityEnabled());
    EXPECT_EQ (eq.getClipLevel(), 10.0f);
    EXPECT_EQ (eq.getHfCorrection().k0, 1.0f);
    EXPECT_EQ (eq.getFrequencies(), bandGridFrequencies());

    eq.setGains (filled (3.0f));
    eq.setQs (filled (2.0f));
    eq.prepare ({ 48000.0, 512, 2 });
    EXPECT_EQ (eq.getNumChannels(), 2);
    EXPECT_EQ (eq.getGains(), filled (0.0f));
    EXPECT_EQ (eq.getQs(), filled (1.2f));
    EXPECT_EQ (eq.getFrequencies(), bandGridFrequencies());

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
        gains[3] = std::min (c.gmax, 1.0f) * 0.5f; // the largest gain decides, not the first
        eq.setGains (gains);

        EXPECT_NEAR (eq.getPostCubic(), -c.b, 1e-7f) << c.gmax;
        EXPECT_NEAR (eq.getPreCubic(), c.anyGain ? -0.00587f : c.b - 0.00305f, 1e-7f) << c.gmax;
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
        EXPECT_LE (std::abs (hf.pole), 1.0f) << fs;

        const double f1 = std::min (0.36 * fs, 16000.0);
        const double f2 = std::min (0.43 * fs, 19000.0);
        const auto target = [] (double f) { return 1.0 / (1.0 + (f / 44300.0) * (f / 44300.0)); };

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

    auto freqs = bandGridFrequencies();
    freqs[4] = 70.0f;
    freqs[5] = nan;
    eq.setFrequencies (freqs);
    EXPECT_EQ (eq.getFrequencies()[4], 70.0f);
    EXPECT_EQ (eq.getFrequencies()[5], bandGridFrequencies()[5]);

    auto gains = filled (0.0f);
    gains[0] = nan;
    gains[1] = -std::numeric_limits<float>::infinity(); // a full cut is a valid request
    eq.setGains (gains);
    EXPECT_EQ (eq.getGains()[0], 0.0f);
    EXPECT_EQ (eq.getGains()[1], -std::numeric_limits<float>::infinity());

    eq.setEqModel (2);
    EXPECT_EQ (eq.getEqModel(), 2);
    eq.setEqModel (7);
    EXPECT_EQ (eq.getEqModel(), 3);
    eq.setEqModel (-1);
    EXPECT_EQ (eq.getEqModel(), 0);
}
