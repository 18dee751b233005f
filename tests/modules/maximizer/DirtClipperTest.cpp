#include "modules/maximizer/DirtClipper.h"
#include "modules/maximizer/DirtTables.h"
#include "tools/tables/DirtTableDesign.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
double responseDb (const std::vector<double>& taps, double hz, double rate)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < taps.size(); ++n)
        sum += taps[n] * std::polar (1.0, -2.0 * M_PI * hz / rate * (double) n);
    return 20.0 * std::log10 (std::abs (sum));
}

std::vector<double> renderDirt (DirtClipper& dirt, const std::vector<double>& in, double a)
{
    std::vector<double> out;
    for (double x : in)
        out.push_back (dirt.processSample (0, x, a));
    return out;
}

double peakFrom (const std::vector<double>& v, size_t start)
{
    double p = 0.0;
    for (size_t i = start; i < v.size(); ++i)
        p = std::max (p, std::abs (v[i]));
    return p;
}
} // namespace

// The shipped tables are what the derivation in tools/tables gives.
TEST (DirtTables, ShippedTablesEqualTheirDerivation)
{
    const auto taps = dirttables::designPreFilter();
    for (size_t i = 0; i < taps.size(); ++i)
        EXPECT_NEAR (dirttables::preFilter48k[i], taps[i], 1e-14) << "tap " << i;

    const auto ys = dirttables::designCurve();
    for (int j = 0; j < dirttables::curvePoints; ++j)
    {
        EXPECT_EQ (dirttables::curveXs[(size_t) j], dirttables::curveX (j)) << "x " << j;
        EXPECT_NEAR (dirttables::curveYs[(size_t) j], ys[(size_t) j], 1e-7) << "y " << j;
    }
}

// The 48 kHz pre-filter: linear phase (symmetric, so its delay is exactly 64), outer taps 0,
// and the response of its table.
TEST (DirtTables, PreFilterMeetsItsResponse)
{
    const std::vector<double> taps (dirttables::preFilter48k.begin(), dirttables::preFilter48k.end());
    ASSERT_EQ (taps.size(), 129u);
    EXPECT_EQ (taps.front(), 0.0);
    EXPECT_EQ (taps.back(), 0.0);
    for (size_t i = 0; i < taps.size(); ++i)
        EXPECT_EQ (taps[i], taps[taps.size() - 1 - i]) << i;

    for (double hz = 0.0; hz <= 10000.0; hz += 25.0)
        ASSERT_NEAR (responseDb (taps, hz, 48000.0), 0.0, 0.003) << hz << " Hz";

    struct Row
    {
        double hz, db;
    };
    for (const Row r : { Row{ 14000.0, -0.11 }, Row{ 16000.0, -0.70 }, Row{ 18000.0, -2.47 }, Row{ 20000.0, -6.46 },
                         Row{ 22000.0, -13.8 }, Row{ 24000.0, -18.3 } })
        EXPECT_NEAR (responseDb (taps, r.hz, 48000.0), r.db, 0.1) << r.hz << " Hz";
}

// The saturation curve: rising, through every telling point, flat from 1.61 to 1.68, joined to
// the linear part and (nearly) to the power law.
TEST (DirtTables, CurveShape)
{
    for (int j = 1; j < dirttables::curvePoints; ++j)
    {
        ASSERT_GT (dirttables::curveXs[(size_t) j], dirttables::curveXs[(size_t) j - 1]) << j;
        ASSERT_GE (dirttables::curveYs[(size_t) j], dirttables::curveYs[(size_t) j - 1]) << j;
    }
    EXPECT_FLOAT_EQ (dirttables::curveXs[159], 1.595f);
    EXPECT_FLOAT_EQ (dirttables::curveXs[219], 3.96f);

    // From 3.96 on the power law takes over, 6e-5 above the table's end value.
    for (const auto& p : dirttables::curveTellingPoints())
        EXPECT_NEAR (p.x < 3.96 ? DirtClipper::saturate (p.x) : (double) dirttables::curveYs.back(), p.y, 1e-6)
            << "S(" << p.x << ")";
    for (double f = 1.61; f <= 1.68; f += 0.005)
        EXPECT_NEAR (DirtClipper::saturate (f), 0.940220, 1e-6) << f;

    EXPECT_NEAR (DirtClipper::saturate (0.005), 1.0376967191696167 * 0.005, 1e-6);
    EXPECT_NEAR (DirtClipper::saturate (0.002), 1.0376967191696167 * 0.002, 1e-12);
    EXPECT_NEAR (DirtClipper::saturate (3.959999), DirtClipper::saturate (3.96), 1e-4);
    EXPECT_NEAR (DirtClipper::saturate (100.0), 1.0 - 0.1180955097079277 / std::pow (100.0, 1.324589729309082), 1e-12);
    EXPECT_EQ (DirtClipper::saturate (std::nan ("")), 0.0);
}

// Between the table's points the curve is the straight line of the segment the level falls in:
// at each point, just past it, halfway to the next and just short of the next.
TEST (DirtTables, CurveInterpolatesWithinItsOwnSegment)
{
    const auto& xs = dirttables::curveXs;
    const auto& ys = dirttables::curveYs;
    for (size_t j = 0; j + 1 < (size_t) dirttables::curvePoints; ++j)
    {
        const double x0 = xs[j], x1 = xs[j + 1], y0 = ys[j], y1 = ys[j + 1];
        for (double f : { x0, std::nextafter (x0, x1), 0.5 * (x0 + x1), 0.9 * x1 + 0.1 * x0, std::nextafter (x1, x0) })
        {
            if (!(f > 0.005 && f < 3.96))
                continue;
            EXPECT_NEAR (DirtClipper::saturate (f), y0 + (f - x0) / (x1 - x0) * (y1 - y0), 1e-12)
                << "segment " << j << ", S(" << f << ")";
        }
    }
}

// The delay is exactly M + 20: a small impulse (the curve's linear part) comes out as a
// symmetric pulse centred there, at every rate.
TEST (DirtClipper, ImpulseIsCentredAtItsLatency)
{
    struct Row
    {
        double rate;
        int taps, latency;
    };
    for (const Row r : { Row{ 48000.0, 129, 84 }, Row{ 44100.0, 119, 79 }, Row{ 96000.0, 257, 148 },
                         Row{ 22050.0, 61, 50 }, Row{ 192000.0, 513, 276 } })
    {
        DirtClipper dirt;
        dirt.prepare (r.rate);
        ASSERT_EQ (dirt.getPreFilterLength(), r.taps) << r.rate;
        ASSERT_EQ (dirt.getLatency(), r.latency) << r.rate;

        std::vector<double> in (400, 0.0);
        in[10] = 0.001;
        const auto out = renderDirt (dirt, in, 1.0);
        size_t at = 0;
        for (size_t i = 0; i < out.size(); ++i)
            if (std::abs (out[i]) > std::abs (out[at]))
                at = i;
        EXPECT_EQ ((int) at - 10, r.latency) << r.rate;
        for (int k = 1; k < 40; ++k)
            EXPECT_NEAR (out[at + (size_t) k], out[at - (size_t) k], 1e-12) << r.rate << ", " << k;

        double dc = 0.0;
        for (double t : dirt.getPreFilter())
            dc += t;
        EXPECT_NEAR (dc, 1.0, 2e-3) << r.rate << ": a resampled pre-filter keeps unity gain";
    }
}

// a = 1: a 0.5-peak 1 kHz sine stays nearly whole (S(0.5) ≈ 0.4975); a = −12 dB drives it to
// about 2 on the curve and it leaves near 0.95 a.
TEST (DirtClipper, SineLevels)
{
    struct Row
    {
        double a, expectedPeak, tolerance;
    };
    for (const Row r :
         { Row{ 1.0, 0.4975, 0.01 * 0.4975 },
           Row{ std::pow (10.0, -12.0 / 20.0), 0.95 * std::pow (10.0, -0.6), 0.02 * 0.95 * std::pow (10.0, -0.6) } })
    {
        DirtClipper dirt;
        dirt.prepare (48000.0);
        std::vector<double> in (9600);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = 0.5 * std::sin (2.0 * M_PI * 1000.0 * (double) i / 48000.0);
        EXPECT_NEAR (peakFrom (renderDirt (dirt, in, r.a), 4800), r.expectedPeak, r.tolerance) << "a = " << r.a;
    }

    // The kernel sums to 4, so decimation after the 4× interpolation has unity gain.
    DirtClipper dirt;
    double sum = 0.0;
    for (double h : dirt.getKernel())
        sum += h;
    EXPECT_NEAR (sum, 4.0, 1e-12);
}

// Reset empties every ring: no stale audio comes back; channels are independent.
TEST (DirtClipper, ResetAndChannels)
{
    DirtClipper dirt;
    dirt.prepare (48000.0);
    for (int i = 0; i < 100; ++i)
        dirt.processSample (0, 0.9, 0.5);
    EXPECT_EQ (dirt.processSample (1, 0.0, 0.5), 0.0) << "channel 1 never saw the signal";
    dirt.reset();
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (dirt.processSample (0, 0.0, 0.5), 0.0) << i;
    EXPECT_TRUE (std::isfinite (dirt.processSample (0, std::nan (""), 0.0)));
}

// Blocks give what the sample-by-sample path gives, bit for bit, however the two alternate: at
// the 48 kHz table's length and at resampled ones, in pieces shorter and longer than the one
// the filters run over at once, with a NaN, silence and levels far past the clip.
TEST (DirtClipper, BlocksGiveTheSamplePathsOutputBitForBit)
{
    const std::vector<int> lengths = { 1, 3, 64, 65, 200, 0, 7, 128, 2, 512, 63 };
    for (double rate : { 48000.0, 44100.0, 96000.0 })
    {
        DirtClipper byBlock, bySample;
        byBlock.prepare (rate);
        bySample.prepare (rate);

        std::vector<float> left, right;
        for (int i = 0; i < 4000; ++i)
        {
            const double t = i / rate;
            left.push_back ((float) (2.5 * std::sin (2.0 * M_PI * 997.0 * t) * std::sin (2.0 * M_PI * 3.0 * t)));
            right.push_back (i % 5 == 0 ? 1.7f : (float) (0.3 * std::cos (2.0 * M_PI * 4100.0 * t)));
        }
        left[1234] = std::numeric_limits<float>::quiet_NaN();
        std::fill (right.begin() + 2000, right.begin() + 2300, 0.0f);

        size_t start = 0;
        for (size_t piece = 0; start < left.size(); ++piece)
        {
            const int length = std::min (lengths[piece % lengths.size()], (int) (left.size() - start));
            const double level = piece % 3 == 0 ? 0.5 : 0.9;
            std::vector<float> blockLeft (left.begin() + (long) start, left.begin() + (long) start + length);
            std::vector<float> blockRight (right.begin() + (long) start, right.begin() + (long) start + length);

            // Every fourth piece goes sample by sample on both, so the paths alternate.
            const bool samplewise = piece % 4 == 3;
            if (samplewise)
                for (int i = 0; i < length; ++i)
                {
                    blockLeft[(size_t) i] = (float) byBlock.processSample (0, blockLeft[(size_t) i], level);
                    blockRight[(size_t) i] = (float) byBlock.processSample (1, blockRight[(size_t) i], level);
                }
            else
            {
                byBlock.processBlock (0, blockLeft.data(), length, level);
                byBlock.processBlock (1, blockRight.data(), length, level);
            }

            for (int i = 0; i < length; ++i)
            {
                const auto l = (float) bySample.processSample (0, left[start + (size_t) i], level);
                const auto r = (float) bySample.processSample (1, right[start + (size_t) i], level);
                ASSERT_EQ (std::memcmp (&l, &blockLeft[(size_t) i], sizeof l), 0)
                    << rate << " Hz, sample " << start + (size_t) i << ": " << l << " vs " << blockLeft[(size_t) i];
                ASSERT_EQ (std::memcmp (&r, &blockRight[(size_t) i], sizeof r), 0)
                    << rate << " Hz, right sample " << start + (size_t) i;
            }
            start += (size_t) length;
        }
    }
}
