#include "AirTestUtils.h"

#include "air/AirDeExciter.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

using namespace airtest;

namespace
{
constexpr double deExciterRate = 48000.0;

struct Stereo
{
    std::vector<float> left, right;
};

// Runs the pairs `input(i)` through the de-exciter, the settings handed over every 512 samples
// as the module does; `after(i)` is called after each sample.
Stereo renderDeExciter (AirDeExciter& dx, const AirSettings& s, int length,
                        const std::function<std::pair<float, float> (int)>& input,
                        const std::function<void (int)>& after = {})
{
    Stereo out;
    for (int i = 0; i < length; ++i)
    {
        if (i % 512 == 0)
            dx.setSettings (s);
        auto [l, r] = input (i);
        dx.processSample (l, r);
        out.left.push_back (l);
        out.right.push_back (r);
        if (after)
            after (i);
    }
    return out;
}

// Uniform noise at the given peak, the same in both channels unless `stereo`.
std::function<std::pair<float, float> (int)> noiseInput (std::vector<float>& keep, int length, float peak,
                                                         unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> uniform (-peak, peak);
    keep.resize ((size_t) length);
    for (auto& v : keep)
        v = uniform (generator);
    return [&keep] (int i) { return std::pair<float, float> (keep[(size_t) i], keep[(size_t) i]); };
}

AirSettings density (double maxCutDb)
{
    AirSettings s;
    s.dxOn = true;
    s.dxAmount = 1.0;
    s.dxDensity = 1.0;
    s.dxBreath = 0.0;
    s.dxExpand = 0.0;
    s.dxMaxCut = -maxCutDb;
    return s;
}

// A third-order Butterworth split at fc: the low part's power at f, from the prewarped ratio.
double lowPower (double f, double fc, double fs)
{
    const double r6 = std::pow (std::tan (pi * f / fs) / std::tan (pi * fc / fs), 6.0);
    return 1.0 / (1.0 + r6);
}

// The de-exciter's transfer in dB when both upper bands carry gain g: the low band passes whole,
// and the split parts are power complementary and in quadrature.
double bandsAtGainDb (double f, double crossover, double g)
{
    const double low = lowPower (f, crossover, deExciterRate);
    return 10.0 * std::log10 (low + g * g * (1.0 - low));
}

double dftDb (const std::vector<double>& x, double f, double fs) { return spectrumDbAt (x, f, fs); }
} // namespace

TEST (AirDeExciter, LookaheadAndHistoryPerRate)
{
    struct Case
    {
        double fs;
        int lookahead, history;
    };
    const Case cases[] = { { 48000.0, 240, 16 }, { 44100.0, 221, 15 }, { 96000.0, 480, 31 } };
    for (const auto& c : cases)
    {
        AirDeExciter dx;
        dx.prepare (c.fs);
        EXPECT_EQ (dx.getLookahead(), c.lookahead) << c.fs;
        EXPECT_EQ (AirDeExciter::lookaheadFor (c.fs), c.lookahead) << c.fs;
        EXPECT_EQ (dx.getHistoryLength(), c.history) << c.fs;
    }
}

TEST (AirDeExciter, CrossoversPerSetting)
{
    struct Case
    {
        double fs, setting, lower, upper;
    };
    const Case cases[] = {
        { 48000.0, 5000.0, 5000.0, 11000.0 },   { 48000.0, 6000.0, 6000.0, 12000.0 },
        { 48000.0, 10000.0, 10000.0, 15000.0 }, { 48000.0, 500.0, 1000.0, 11000.0 },
        { 48000.0, 7000.0, 7000.0, 14000.0 },   { 22050.0, 10000.0, 10000.0, 10525.0 },
    };
    for (const auto& c : cases)
    {
        AirDeExciter dx;
        dx.prepare (c.fs);
        AirSettings s;
        s.dxXover = c.setting;
        dx.setSettings (s);
        EXPECT_EQ (dx.getCrossover(), c.lower) << c.fs << " Hz, " << c.setting;
        EXPECT_EQ (dx.getUpperCrossover(), c.upper) << c.fs << " Hz, " << c.setting;
    }
}

// Low and high of one crossover are the third-order Butterworth pair, and they sum to an allpass.
TEST (AirDeExciter, CrossoverIsAThirdOrderButterworthSplit)
{
    const double fc = 6000.0;
    AirCrossover3 x;
    x.design (fc, deExciterRate);
    std::vector<double> low, high, sum;
    for (int i = 0; i < 4096; ++i)
    {
        x.process (i == 0 ? 1.0 : 0.0);
        low.push_back (x.low);
        high.push_back (x.high);
        sum.push_back (x.low + x.high);
    }
    for (const double f : { 100.0, 3000.0, 6000.0, 9000.0, 15000.0, 22000.0 })
    {
        const double lowDb = 10.0 * std::log10 (lowPower (f, fc, deExciterRate));
        const double highDb = 10.0 * std::log10 (1.0 - lowPower (f, fc, deExciterRate));
        EXPECT_NEAR (dftDb (low, f, deExciterRate), lowDb, 1.0e-3) << f;
        EXPECT_NEAR (dftDb (high, f, deExciterRate), highDb, 1.0e-3) << f;
        EXPECT_NEAR (dftDb (sum, f, deExciterRate), 0.0, 1.0e-9) << f;
    }
}

// With every gain at 1 the bands sum back to the input L samples late through two first-order
// allpasses: flat magnitude, in stereo and in mid/side mode, and the meter reads 0.
TEST (AirDeExciter, AtRestAnAllpassDelayedByTheLookahead)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        for (const bool midSide : { false, true })
        {
            AirDeExciter dx;
            dx.prepare (fs);
            AirSettings s;
            s.dxXover = 5000.0;
            s.dxMs = midSide;
            const int lookahead = dx.getLookahead();
            const auto out = renderDeExciter (
                dx, s, lookahead + 4096, [] (int i) { return std::pair<float, float> (i == 0 ? 1.0f : 0.0f, 0.0f); });

            const auto h = restingResponse (fs, 5000.0, 4096, false);
            std::vector<double> left, right;
            for (int i = 0; i < lookahead; ++i)
                ASSERT_EQ (out.left[(size_t) i], 0.0f) << fs << " @" << i;
            for (int k = 0; k < 4096; ++k)
            {
                left.push_back (out.left[(size_t) (lookahead + k)]);
                right.push_back (out.right[(size_t) (lookahead + k)]);
                ASSERT_NEAR (left.back(), h[(size_t) k], 1.0e-6) << fs << " @" << k;
                ASSERT_NEAR (right.back(), 0.0, 1.0e-6) << fs << " @" << k;
            }
            for (double f = 20.0; f < fs / 2.0; f *= 1.2)
                EXPECT_NEAR (dftDb (left, f, fs), 0.0, 0.01) << fs << " Hz rate, " << f << " Hz";
            EXPECT_EQ (dx.getMeterDb(), 0.0f);
        }
    }
}

// Steady noise whose top-band density asks more than the maximum cut: both upper bands settle at
// exactly that cut, the low band is untouched, and the meter shows it.
TEST (AirDeExciter, DensitySettlesAtTheMaximumCut)
{
    AirDeExciter dx;
    dx.prepare (deExciterRate);
    const double maxCut = 2.5;
    const auto s = density (maxCut);
    std::vector<float> input;
    const int length = 3 * 48000;
    const float limit = (float) std::pow (10.0, -maxCut / 20.0);
    int settled = 0;
    const auto out = renderDeExciter (dx, s, length, noiseInput (input, length, 0.5f, 1),
                                      [&] (int i)
                                      {
                                          const auto& row = dx.getRow (0);
                                          if (i >= length / 2 && std::abs (row.band1Gain - limit) < 1.0e-6
                                              && std::abs (row.band2Gain - limit) < 1.0e-6)
                                              ++settled;
                                      });
    EXPECT_EQ (settled, length - length / 2) << "both bands at the cut all through the second half";
    EXPECT_NEAR (dx.getMeterDb(), maxCut, 1.0e-4);

    const std::vector<float> x (input.begin() + length / 2, input.end());
    const std::vector<float> y (out.left.begin() + length / 2, out.left.end());
    const double g = std::pow (10.0, -maxCut / 20.0);
    for (const double f : { 300.0, 1000.0, 2500.0, 8000.0, 12000.0, 18000.0 })
        EXPECT_NEAR (transferDb (x, y, 240, f, deExciterRate), bandsAtGainDb (f, 6000.0, g), 0.02) << f;
    EXPECT_NEAR (transferDb (x, y, 240, 1000.0, deExciterRate), 0.0, 0.01);
}

// However much the detectors ask, the upper bands never go below -24 dB: loud noise, then 30 dB
// quieter, so that breath, density and expand together ask for more than 30 dB (the level above
// 500 Hz follows with 0.1 s, so the cuts have grown in full after about a second).
TEST (AirDeExciter, NeverBelowMinus24Db)
{
    AirDeExciter dx;
    dx.prepare (deExciterRate);
    auto s = density (30.0);
    s.dxBreath = 1.0;
    s.dxExpand = 1.0;
    std::vector<float> input;
    const int loud = 3 * 48000, length = loud + 72000;
    auto source = noiseInput (input, length, 0.5f, 2);
    for (int i = loud; i < length; ++i)
        input[(size_t) i] *= 0.0316f;
    const auto out = renderDeExciter (dx, s, length, source);

    const auto& row = dx.getRow (0);
    EXPECT_LT (row.expandGain * row.band1Gain, 0.063) << "the floor binds band 1";
    EXPECT_LT (row.expandGain * row.band2Gain, 0.063) << "the floor binds band 2";

    const std::vector<float> x (input.begin() + loud + 43200, input.end());
    const std::vector<float> y (out.left.begin() + loud + 43200, out.left.end());
    for (const double f : { 9000.0, 12000.0, 16000.0, 20000.0 })
        EXPECT_NEAR (transferDb (x, y, 240, f, deExciterRate), bandsAtGainDb (f, 6000.0, std::pow (10.0, -1.2)), 0.05)
            << f;
}

// Delta plays only what the bands lose: with the plain output it sums to the resting allpass.
// Once the de-exciter is off and its gains are back at 1, delta falls silent.
TEST (AirDeExciter, DeltaGivesOnlyTheRemovedPart)
{
    const int length = 48000;
    std::vector<float> input;
    const auto source = noiseInput (input, length, 0.5f, 3);
    auto s = density (6.0);
    s.dxBreath = 0.5;
    auto delta = s;
    delta.dxDelta = true;
    AirSettings rest;
    rest.dxXover = s.dxXover;

    AirDeExciter plainDx, deltaDx, restDx;
    for (auto* dx : { &plainDx, &deltaDx, &restDx })
        dx->prepare (deExciterRate);
    const auto plain = renderDeExciter (plainDx, s, length, source);
    const auto removed = renderDeExciter (deltaDx, delta, length, source);
    const auto resting = renderDeExciter (restDx, rest, length, source);

    double largest = 0.0, removedPeak = 0.0;
    for (size_t i = 0; i < (size_t) length; ++i)
    {
        largest = std::max (largest, (double) std::abs (plain.left[i] + removed.left[i] - resting.left[i]));
        removedPeak = std::max (removedPeak, (double) std::abs (removed.left[i]));
    }
    EXPECT_LT (largest, 1.0e-5);
    EXPECT_GT (removedPeak, 0.05);

    auto off = delta;
    off.dxOn = false;
    std::vector<float> more;
    const auto after = renderDeExciter (deltaDx, off, 5 * 48000, noiseInput (more, 5 * 48000, 0.5f, 6));
    EXPECT_EQ (deltaDx.getMeterDb(), 0.0f);
    float tail = 0.0f;
    for (size_t i = after.left.size() - 24000; i < after.left.size(); ++i)
        tail = std::max (tail, std::abs (after.left[i]));
    EXPECT_LT (tail, 1.0e-5f);
}

// The expand floor follows the top band's level up at 6 dB/s and down at 0.15 / 0.85 of that,
// four times faster in the first 3 s after a reset.
TEST (AirDeExciter, ExpandFloorRates)
{
    AirSettings s;
    s.dxOn = true;
    s.dxAmount = 0.0;
    s.dxExpand = 1.0;

    struct Step
    {
        int from, to;
        double amplitude;
    };
    struct Case
    {
        const char* label;
        std::vector<Step> steps;
        int measureFrom, measureTo;
        double dbPerSecond;
    };
    const double up = 6.0, down = 6.0 * 0.15 / 0.85;
    const Case cases[] = {
        { "rising, first 3 s", { { 0, 48000, 0.1 } }, 4800, 16800, 4.0 * up },
        { "falling, first 3 s", { { 0, 48000, 0.1 }, { 48000, 96000, 0.003 } }, 52800, 76800, -4.0 * down },
        { "rising after 3 s", { { 0, 168000, 0.003 }, { 168000, 240000, 0.1 } }, 172800, 220800, up },
        { "falling after 3 s", { { 0, 168000, 0.1 }, { 168000, 240000, 0.003 } }, 172800, 220800, -down },
    };
    for (const auto& c : cases)
    {
        AirDeExciter dx;
        dx.prepare (deExciterRate);
        double floorFrom = 0.0, floorTo = 0.0;
        const int length = c.steps.back().to;
        renderDeExciter (
            dx, s, length,
            [&] (int i)
            {
                double amplitude = 0.0;
                for (const auto& step : c.steps)
                    if (i >= step.from && i < step.to)
                        amplitude = step.amplitude;
                const auto v = (float) (amplitude * std::sin (2.0 * pi * 15000.0 * i / deExciterRate));
                return std::pair<float, float> (v, v);
            },
            [&] (int i)
            {
                if (i == c.measureFrom)
                    floorFrom = dx.getRow (0).expandFloorDb;
                if (i == c.measureTo)
                    floorTo = dx.getRow (0).expandFloorDb;
            });
        const double seconds = (c.measureTo - c.measureFrom) / deExciterRate;
        EXPECT_NEAR ((floorTo - floorFrom) / seconds, c.dbPerSecond, 1.0e-9) << c.label;
    }
}

// Without mid/side mode the one detector row hears the mid signal; with it, the side has a row
// of its own. Changing the mode starts the unit afresh.
TEST (AirDeExciter, MidSideRows)
{
    std::vector<float> input;
    const int length = 48000;
    auto mono = noiseInput (input, length, 0.5f, 4);
    const auto sideOnly = [&] (int i) { return std::pair<float, float> (input[(size_t) i], -input[(size_t) i]); };
    const float limit = (float) std::pow (10.0, -3.0 / 20.0);

    struct Case
    {
        const char* label;
        bool midSide;
        std::function<std::pair<float, float> (int)> source;
        float row0, row1;
    };
    const Case cases[] = {
        { "mid, one row", false, mono, limit, 1.0f },
        { "side, one row: nothing heard", false, sideOnly, 1.0f, 1.0f },
        { "side, two rows", true, sideOnly, 1.0f, limit },
        { "mid, two rows", true, mono, limit, 1.0f },
    };
    for (const auto& c : cases)
    {
        AirDeExciter dx;
        dx.prepare (deExciterRate);
        auto s = density (3.0);
        s.dxMs = c.midSide;
        renderDeExciter (dx, s, length, c.source);
        EXPECT_NEAR (dx.getRow (0).band2Gain, c.row0, 1.0e-6) << c.label;
        EXPECT_NEAR (dx.getRow (1).band2Gain, c.row1, 1.0e-6) << c.label;

        s.dxMs = !c.midSide;
        dx.setSettings (s);
        EXPECT_EQ (dx.getRow (0).band2Gain, 1.0) << c.label;
        EXPECT_EQ (dx.getRow (0).referenceDb, -66.0) << c.label;
        const auto restart = renderDeExciter (dx, s, dx.getLookahead(), c.source);
        for (const float v : restart.left)
            ASSERT_EQ (v, 0.0f) << c.label << ": the lookahead starts empty";
    }
}

// Side HF narrows a top that is wider than it is centred, by up to 9 dB; a mono top is left alone.
TEST (AirDeExciter, SideHfNarrowsAWideTop)
{
    std::vector<float> input;
    const int length = 48000;
    auto mono = noiseInput (input, length, 0.5f, 5);
    const auto wide = [&] (int i) { return std::pair<float, float> (input[(size_t) i], -0.5f * input[(size_t) i]); };
    const std::pair<const char*, std::function<std::pair<float, float> (int)>> cases[] = { { "mono", mono },
                                                                                           { "wide", wide } };
    for (const auto& [label, source] : cases)
    {
        AirDeExciter dx;
        dx.prepare (deExciterRate);
        AirSettings s;
        s.dxOn = true;
        s.dxAmount = 0.0;
        s.dxSideHf = 1.0;
        renderDeExciter (dx, s, length, source);
        EXPECT_NEAR (dx.getSideHfGain(), std::string (label) == "wide" ? std::pow (10.0, -9.0 / 20.0) : 1.0, 1.0e-6)
            << label;
    }
}
