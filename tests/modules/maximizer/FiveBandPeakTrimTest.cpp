#include "modules/maximizer/FiveBandPeakTrim.h"
#include "modules/dynamics/CrossoverBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double trimRate = 48000.0;
constexpr float bandCentresHz[FiveBandPeakTrim::numBands] = { 60.0f, 250.0f, 1000.0f, 4000.0f, 12000.0f };

// The split without any trim: the all-pass that untouched bands sum to.
struct AllPassReference
{
    CrossoverBank bank;

    AllPassReference()
    {
        bank.prepare ({ trimRate, 512, 2 });
        bank.setCrossovers (FiveBandPeakTrim::crossoverHz);
    }

    float process (float x)
    {
        float sum = 0.0f, rem = x;
        for (size_t k = 0; k < 4; ++k)
        {
            float low = bank.lowPass[k].processSample (0, rem);
            rem = bank.highPass[k].processSample (0, rem);
            for (size_t l = k + 1; l < 4; ++l)
                low = bank.allPass[k][l].processSample (0, low);
            sum += low;
        }
        return sum + rem;
    }
};

// One sine per band, each `peak` high.
std::vector<float> multiTone (int samples, float peak)
{
    std::vector<float> v ((size_t) samples);
    for (int i = 0; i < samples; ++i)
    {
        double s = 0.0;
        for (float hz : bandCentresHz)
            s += std::sin (2.0 * M_PI * hz * i / trimRate + hz);
        v[(size_t) i] = (float) (peak * s);
    }
    return v;
}

std::vector<float> run (FiveBandPeakTrim& trim, const std::vector<float>& in, float multiband, float bandAmount,
                        bool punch, int blockSize = 512)
{
    std::vector<float> out (in.size());
    std::array<float, FiveBandPeakTrim::numBands> amounts;
    amounts.fill (bandAmount);
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (i % (size_t) blockSize == 0)
            trim.beginBlock (multiband, amounts, punch);
        float l = in[i], r = in[i];
        trim.processSample (l, r);
        out[i] = l;
    }
    return out;
}

FiveBandPeakTrim preparedTrim()
{
    FiveBandPeakTrim trim;
    trim.prepare (trimRate, 512);
    return trim;
}
} // namespace

// SMOOTH's gain law: 4:1 over a threshold 14 dB (x = 0) down to 4 dB (x = 1) above the band's
// power, with a 6 dB knee.
TEST (FiveBandPeakTrim, SmoothTargetLaw)
{
    struct Row
    {
        float crestDb, x, expectedDb;
    };
    for (const Row r : { Row{ 20.0f, 0.0f, -4.5f }, Row{ 11.0f, 0.0f, 0.0f }, Row{ 14.0f, 0.0f, -0.5625f },
                         Row{ 17.0f, 0.0f, -2.25f }, Row{ 17.001f, 0.0f, -2.25075f }, Row{ 10.0f, 1.0f, -4.5f },
                         Row{ 10.0f, 0.5f, -1.0f }, Row{ 0.0f, 1.0f, 0.0f } })
        EXPECT_NEAR (FiveBandPeakTrim::smoothTargetDb (-30.0f + r.crestDb, -30.0f, r.x), r.expectedDb, 1e-4)
            << "crest " << r.crestDb << " at x = " << r.x;
}

// Band amounts at 0 and every band's peaks within 11 dB of its power: once the powers have
// settled nothing is trimmed and the output is the all-pass of the input.
TEST (FiveBandPeakTrim, SmoothWithLowCrestIsTheAllPass)
{
    auto trim = preparedTrim();
    AllPassReference reference;
    const auto in = multiTone ((int) trimRate * 12, 0.05f);
    const auto out = run (trim, in, 1.0f, 0.0f, false);

    double worst = 0.0, inEnergy = 0.0, outEnergy = 0.0;
    for (size_t i = 0; i < in.size(); ++i)
    {
        const float expected = reference.process (in[i]);
        if (i >= (size_t) trimRate * 10)
        {
            worst = std::max (worst, (double) std::abs (out[i] - expected));
            inEnergy += (double) in[i] * in[i];
            outEnergy += (double) out[i] * out[i];
        }
    }
    EXPECT_LT (worst, 1e-6);
    EXPECT_NEAR (10.0 * std::log10 (outEnergy / inEnergy), 0.0, 0.02) << "an all-pass keeps the level";
    for (int b = 0; b < FiveBandPeakTrim::numBands; ++b)
        EXPECT_GT (trim.getBandMetersDb()[(size_t) b], -1.0e-3f) << b;
}

// PUNCH delays the summed bands by the band limiters' lookahead and, for a low-crest signal,
// changes little else: the band ceilings (power + 10 dB at x = 0) stay above its peaks, and
// only the soft clippers of bands 0 and 1 bend it slightly.
TEST (FiveBandPeakTrim, PunchIsTheAllPassDelayedByTheLookahead)
{
    auto trim = preparedTrim();
    AllPassReference reference;
    const int n = trim.getLookahead();
    ASSERT_EQ (n, 14);
    const auto in = multiTone ((int) trimRate * 12, 0.05f);
    const auto out = run (trim, in, 1.0f, 0.0f, true);

    double worst = 0.0;
    std::vector<float> expected;
    for (float x : in)
        expected.push_back (reference.process (x));
    for (size_t i = (size_t) trimRate * 10; i < in.size(); ++i)
        worst = std::max (worst, (double) std::abs (out[i] - expected[i - (size_t) n]));
    // The clippers of bands 0 and 1 bend their tones by about 1e-4; a sample of misalignment
    // would leave errors near 0.08 at 12 kHz.
    EXPECT_LT (worst, 5e-4);
}

// PUNCH: a short burst 20 dB over a settled tone is clipped at the band ceiling on bands 0 and 1,
// while bands 2 to 4 (slow part only) let it through nearly whole.
TEST (FiveBandPeakTrim, PunchClipsBurstsOnlyOnTheLowBands)
{
    for (int band = 0; band < FiveBandPeakTrim::numBands; ++band)
    {
        auto trim = preparedTrim();
        AllPassReference reference;
        const double hz = bandCentresHz[band];
        const int burstStart = (int) trimRate * 6, burstLength = (int) std::ceil (2.0 * trimRate / hz);
        std::vector<float> in ((size_t) trimRate * 7);
        for (size_t i = 0; i < in.size(); ++i)
        {
            const bool burst = (int) i >= burstStart && (int) i < burstStart + burstLength;
            in[i] = (float) ((burst ? 0.2 : 0.02) * std::sin (2.0 * M_PI * hz * (double) i / trimRate));
        }
        const auto out = run (trim, in, 1.0f, 0.0f, true);

        const int n = trim.getLookahead();
        float outPeak = 0.0f, refPeak = 0.0f;
        for (size_t i = (size_t) burstStart - 200; i < in.size(); ++i)
        {
            refPeak = std::max (refPeak, std::abs (reference.process (in[i])));
            if (i + (size_t) n < out.size())
                outPeak = std::max (outPeak, std::abs (out[i + (size_t) n]));
        }
        if (band < 2)
            EXPECT_LT (outPeak, 0.5f * refPeak) << "band " << band << " clips the burst";
        else
            EXPECT_GT (outPeak, 0.85f * refPeak) << "band " << band << " passes the burst";
    }
}

// A high-crest signal in SMOOTH: the trimmed band's meter shows the block's lowest gain, and a
// new block starts its meters from 0.
TEST (FiveBandPeakTrim, SmoothTrimsHighCrestAndMetersRestartEachBlock)
{
    auto trim = preparedTrim();
    std::vector<float> in ((size_t) trimRate * 4, 0.0f);
    for (size_t i = 0; i < in.size(); ++i)
    {
        const bool click = i % 24000 < 96; // 2 ms of 1 kHz every half second
        in[i] = (float) ((click ? 0.5 : 0.005) * std::sin (2.0 * M_PI * 1000.0 * (double) i / trimRate));
    }
    float deepest = 0.0f;
    std::array<float, 5> amounts{ 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (i % 512 == 0)
        {
            deepest = std::min (deepest, trim.getBandMetersDb()[2]);
            trim.beginBlock (1.0f, amounts, false);
        }
        float l = in[i], r = in[i];
        trim.processSample (l, r);
    }
    EXPECT_LT (deepest, -6.0f) << "the 1 kHz band is trimmed";
    trim.beginBlock (1.0f, amounts, false);
    for (float m : trim.getBandMetersDb())
        EXPECT_EQ (m, 0.0f);
}
