#include "DeringerTestUtils.h"
#include "air/deringer/DeringerContour.h"
#include "air/deringer/DeringerTopFill.h"

#include <gtest/gtest.h>

using namespace deringertest;

namespace
{
// Levels and backgrounds along a -6 dB per octave line, with `above(bin)` dB added to the levels.
struct ContourFixture
{
    DeringerLayout layout = makeDeringerLayout (48000.0, 2048, 4);
    DeringerSettings settings;
    std::vector<float> level = std::vector<float> (1024, 0.0f), background = std::vector<float> (1024, 0.0f);
    std::vector<float> re = std::vector<float> (2048, 1.0f), im = std::vector<float> (2048, 0.0f);
    DeringerContour contour;

    ContourFixture()
    {
        settings.enabled = true;
        settings.contour = 1.0;
        contour.prepare();
    }

    void run (int frames, const std::function<double (std::int32_t)>& above)
    {
        for (std::int32_t k = 1; k < 1024; ++k)
        {
            background[(size_t) k] = (float) (-6.0 * std::log2 ((double) k));
            level[(size_t) k] = (float) (background[(size_t) k] + above (k));
        }
        const BinSpan ring = layout.ringRange (settings.low, settings.high);
        for (int i = 0; i < frames; ++i)
            contour.update (0, level.data(), background.data(), 0,
                            DeringerFrame{ layout,
                                           settings,
                                           false,
                                           ring,
                                           ring,
                                           i,
                                           { { re.data(), im.data() }, { re.data(), im.data() } } });
    }

    float largestCut() const
    {
        float largest = 0.0f;
        for (std::int32_t k = layout.top.first; k <= layout.top.last; ++k)
            largest = std::max (largest, contour.cut (0, k));
        return largest;
    }
};
} // namespace

// A top within 2 dB of the 4..10 kHz slope is left alone; one that rises above it is cut back,
// by at most max(maximum cut, 15) dB; switched off, the cut fades and then clears.
TEST (DeringerContour, CutsOnlyWhatRisesOverTheSlope)
{
    ContourFixture near;
    near.run (300, [] (std::int32_t) { return 1.9; });
    EXPECT_EQ (near.largestCut(), 0.0f);
    EXPECT_EQ (near.contour.maximum (0), 0.0);

    struct Case
    {
        double maxCut, bumpDb;
        float expected;
    };
    const Case cases[] = { { 6.0, 40.0, 15.0f }, { 30.0, 40.0, 30.0f }, { 6.0, 10.0, 8.0f } };
    for (const auto& c : cases)
    {
        ContourFixture f;
        f.settings.maxCut = c.maxCut;
        const auto bumpFrom = (std::int32_t) std::lround (14000.0 / f.layout.binWidth);
        const auto bumpTo = (std::int32_t) std::lround (16000.0 / f.layout.binWidth);
        f.run (600, [&] (std::int32_t k) { return k >= bumpFrom && k <= bumpTo ? c.bumpDb : 0.0; });
        EXPECT_NEAR (f.largestCut(), c.expected, 0.01f) << "max cut " << c.maxCut << ", bump " << c.bumpDb;
        EXPECT_EQ (f.contour.cut (0, bumpFrom - 4), 0.0f);

        const float settled = f.largestCut();
        f.settings.contour = 0.0;
        f.run (1, [] (std::int32_t) { return 0.0; });
        EXPECT_NEAR (f.largestCut(), settled * std::exp (-f.layout.framePeriod / 0.3), 1.0e-4f);
        f.run (300, [] (std::int32_t) { return 0.0; });
        EXPECT_EQ (f.contour.maximum (0), 0.0);
        EXPECT_EQ (f.largestCut(), 0.0f);
    }
}

// The cliff detector finds a 16 kHz codec cut (48 kHz, N 2048) once per 12 frames, one more
// agreeing check each time.
TEST (DeringerAirRebuild, CliffFoundAfterFourChecks)
{
    const double fs = 48000.0;
    const auto input = lowPassedNoise (49 * 512, 0.3f, 51, 16000.0, fs);
    auto s = nothing();
    s.on = true;
    s.air = 1.0;
    AirDeringer d;
    d.prepare (fs);
    std::vector<std::int32_t> confidence;
    runWith (d, input,
             [&] (int)
             {
                 confidence.push_back (d.getAirRebuild().getConfidence());
                 return s;
             });
    // Block b starts after b frames.
    for (int check = 1; check <= 4; ++check)
    {
        EXPECT_EQ (confidence[(size_t) (12 * check - 1)], check - 1) << check;
        EXPECT_EQ (confidence[(size_t) (12 * check)], check) << check;
    }
    EXPECT_TRUE (d.getAirRebuild().isConfident());
    // The background is a percentile over +-24 bins, so its steepest step sits a few bins under
    // the cut-off (682.7).
    EXPECT_LE (d.getAirRebuild().getCliffBin(), 683);
    EXPECT_GE (d.getAirRebuild().getCliffBin(), 674);

    // Without air the detector rests at 0.
    s.air = 0.0;
    run (d, input, s);
    EXPECT_EQ (d.getAirRebuild().getConfidence(), 0);
}

namespace
{
// What the rebuild added, as the delta output, for a codec-cut input.
juce::AudioBuffer<float> rebuiltAir (const juce::AudioBuffer<float>& input, double air, double width)
{
    auto s = nothing();
    s.on = true;
    s.air = air;
    s.airWidth = width;
    s.delta = true;
    AirDeringer d;
    d.prepare (48000.0);
    return run (d, input, s);
}
} // namespace

// Above the cliff, noise follows the extended slope from a little above the level under it; air
// at 50 % is 6 dB lower; width 0 gives both channels one phase per bin (mono air), width 1
// independent ones.
TEST (DeringerAirRebuild, AirFollowsTheSlopeAboveTheCliff)
{
    const double fs = 48000.0;
    const auto input = lowPassedNoise (4 * 48000, 0.3f, 53, 16000.0, fs, -6.0);
    const auto full = rebuiltAir (input, 1.0, 1.0);
    const int n = 2048, start = 2 * 48000, end = input.getNumSamples();

    const double below = bandPowerDb (input, 0, 15000.0, 15800.0, fs, start - n, end - n);
    const double justAbove = bandPowerDb (full, 0, 16300.0, 17300.0, fs, start, end);
    const double higher = bandPowerDb (full, 0, 19000.0, 20000.0, fs, start, end);
    EXPECT_GT (justAbove, below) << "starts over the level below the cliff";
    EXPECT_LT (justAbove, below + 5.0);
    // -6 dB per octave over the 1.18 octaves from 16.8 to 19.5 kHz: about 1.3 dB lower.
    EXPECT_NEAR (higher - justAbove, -6.0 * std::log2 (19500.0 / 16800.0), 0.6);
    EXPECT_LT (bandPowerDb (full, 0, 2000.0, 15000.0, fs, start, end), below - 60.0) << "nothing under the cliff";

    const auto half = rebuiltAir (input, 0.5, 1.0);
    EXPECT_NEAR (bandPowerDb (half, 0, 16300.0, 20000.0, fs, start, end)
                     - bandPowerDb (full, 0, 16300.0, 20000.0, fs, start, end),
                 20.0 * std::log10 (0.5), 0.1);

    const auto mono = rebuiltAir (input, 1.0, 0.0);
    EXPECT_GT (channelCorrelation (mono, start, end), 0.95);
    EXPECT_LT (std::abs (channelCorrelation (full, start, end)), 0.1);
}

// Top fill at 0 leaves the figures at 0; turned up, the cut energy comes back and shows.
TEST (DeringerTopFill, FiguresStayAtZeroUntilTurnedUp)
{
    const double fs = 48000.0;
    auto input = deringertest::noise (2 * 48000, 0.1f, 54);
    addSine (input, 9000.0, fs, 0.1f);
    addSine (input, 12000.0, fs, 0.1f);
    auto s = ringCutOnly();
    s.maxCut = -24.0;
    s.amount = 1.5;

    AirDeringer d;
    d.prepare (fs);
    run (d, input, s);
    ASSERT_GT (d.getCutDb(), 20.0f);
    EXPECT_EQ (d.getFillDb(), 0.0f);
    EXPECT_EQ (d.getTopFill().figure (0), 0.0);
    EXPECT_EQ (d.getTopFill().figure (1), 0.0);

    s.makeup = 1.0;
    run (d, input, s);
    EXPECT_GT (d.getFillDb(), 0.0f);
}

// Per band, the energy given back is what was removed and not refilled, times the amount, and
// never more than (10^0.3 - 1) times the band's target energy.
TEST (DeringerTopFill, NoBandGetsMoreThanItsHeadroom)
{
    const auto layout = makeDeringerLayout (48000.0, 2048, 4);
    DeringerSettings settings;
    settings.enabled = true;
    settings.topFill = 2.0;
    DeringerTopFill topFill;
    topFill.prepare (48000.0);
    topFill.configure (layout);

    std::vector<float> re (2048, 0.5f), im (2048, 0.5f), reference (1024, 0.0f);
    const BinSpan ring = layout.ringRange (5000.0, 20000.0);
    DeringerFrame frame{
        layout, settings, false, ring, ring, 0, { { re.data(), im.data() }, { re.data(), im.data() } }
    };
    ASSERT_TRUE (DeringerTopFill::isActive (frame));

    topFill.beginChannel();
    const auto* tally = topFill.tally();
    const std::int32_t greedy = layout.topFillBandOf (384), modest = layout.topFillBandOf (600);
    tally->removed[greedy] = 1.0e6; // far more than the band can take
    tally->removed[modest] = 3.0;
    tally->returned[modest] = 1.0;
    const auto before = re, beforeIm = im;
    DeringerRandom random (2);
    topFill.drawPhases (frame, random);
    topFill.balance (0, frame, reference.data(), random);

    std::vector<double> added ((size_t) topFill.bandCount(), 0.0);
    double current = 0.0;
    for (std::int32_t k = ring.first; k <= ring.last; ++k)
    {
        const double dr = re[(size_t) k] - before[(size_t) k], di = im[(size_t) k] - beforeIm[(size_t) k];
        added[(size_t) topFill.bandOf (k)] += (dr * dr + di * di) / layout.overlap; // less the sqrt V noise scale
        current += 0.5;
    }
    const double headroom = std::pow (10.0, 0.3) - 1.0;
    for (std::int32_t b = 0; b < topFill.bandCount(); ++b)
        EXPECT_LE (added[(size_t) b], headroom * topFill.bandTarget (b) * (1.0 + 1.0e-5)) << "band " << b;
    EXPECT_NEAR (added[(size_t) greedy], headroom * topFill.bandTarget (greedy), 1.0e-4 * topFill.bandTarget (greedy));
    EXPECT_NEAR (added[(size_t) modest], (3.0 - 1.0) * 2.0, 1.0e-4);
    EXPECT_EQ (added[(size_t) layout.topFillBandOf (300)], 0.0);
    EXPECT_NEAR (topFill.figure (0), 10.0 * std::log10 ((headroom * topFill.bandTarget (greedy) + 4.0) / current + 1.0),
                 1.0e-6);
}
