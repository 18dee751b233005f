#include "DeringerFixture.h"
#include "DeringerTestUtils.h"

#include <gtest/gtest.h>

using namespace deringertest;

// A steady 9 kHz sine 30 dB over noise, at the defaults: cut by the 6 dB maximum within a second,
// its neighbours by the spread, its bin named on the display, and the sine 6 dB down at the output.
TEST (DeringerRing, SteadySineOverNoiseIsCutByTheMaximum)
{
    const double fs = 48000.0;
    auto input = deringertest::noise (3 * 48000, 0.1f, 21);
    addSine (input, 9000.0, fs, 0.1f);

    AirDeringer d;
    d.prepare (fs);
    const auto s = ringCutOnly();
    const auto out = runWith (d, input,
                              [&] (int start)
                              {
                                  if (start == 48000)
                                  {
                                      const float* cut = d.getRingAnalysis().spreadCut (0);
                                      EXPECT_NEAR (cut[384], 6.0f, 0.3f) << "within a second";
                                  }
                                  return s;
                              });

    const float* cut = d.getRingAnalysis().spreadCut (0);
    const float c = cut[384];
    EXPECT_NEAR (c, 6.0f, 0.3f);
    const float kernel[] = { 0.78f, 0.5f, 0.25f };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GE (cut[384 - 1 - i], kernel[i] * c - 1.0e-4f) << "bin " << 383 - i;
        EXPECT_GE (cut[384 + 1 + i], kernel[i] * c - 1.0e-4f) << "bin " << 385 + i;
    }
    EXPECT_FLOAT_EQ (d.getRingHz(), 9000.0f);
    EXPECT_NEAR (d.getCutDb(), c, 0.3f);

    // The sine itself, N samples late: 6 dB down (the noise under it is cut alike).
    const int n = d.getFrameSize(), start = 2 * 48000, length = 32768;
    const double inputLevel = sineAmplitude (input, 0, 9000.0, fs, start - n, length);
    const double outputLevel = sineAmplitude (out, 0, 9000.0, fs, start, length);
    EXPECT_NEAR (20.0 * std::log10 (outputLevel / inputLevel), -6.0, 0.3);
}

// Where a cut pulls a bin down by 3 dB or more and leaves it below 3 dB over its background, the
// bin is topped up with random-phase noise to that level (times sqrt V); shallower cuts, and
// deep cuts of bins still standing above it, only scale.
TEST (DeringerRing, FloorFillRules)
{
    struct Case
    {
        double maxCut, amount;
        float toneCut;   // the tone's cut after settling
        bool toneFilled; // the tone's bin, 30 dB up
        bool sideFilled; // its neighbour at the floor, cut by 0.78 of it
    };
    const Case cases[] = {
        { 2.5, 0.45, 2.5f, false, false }, // shallow: only scaled, even where below the floor + 3 dB
        { 6.0, 0.45, 6.0f, false, true },  // deep but still 24 dB up; the neighbour is refilled
        { 40.0, 1.5, 40.0f, true, true },  // pulled under the floor: refilled
    };
    for (const auto& c : cases)
    {
        const auto label = ::testing::Message() << "max cut " << c.maxCut;
        SpectrumFixture f;
        f.settings.maxCut = c.maxCut;
        f.settings.amount = c.amount;
        const std::int32_t tone = 384;
        f.analyse (300, { { tone, 30.0 } });
        ASSERT_NEAR (f.cut (tone), c.toneCut, 0.01f) << label;
        ASSERT_NEAR (f.cut (tone + 1), 0.78f * c.toneCut, 0.01f) << label;

        f.fill ({ { tone, 30.0 } });
        auto frame = f.frame();
        const auto before = f.re[0], beforeIm = f.im[0];
        DeringerRandom random (1);
        f.analysis.drawFloorFillPhases (frame, random);
        f.analysis.applyRingCut (0, frame, random, nullptr);

        for (const std::int32_t k : { tone, tone + 1, tone + 40 })
        {
            const double o = std::pow (10.0, -f.cut (k) / 20.0);
            const double dRe = f.re[0][(size_t) k] - before[(size_t) k] * o;
            const double dIm = f.im[0][(size_t) k] - beforeIm[(size_t) k] * o;
            const double added = dRe * dRe + dIm * dIm;
            const bool filled = k == tone ? c.toneFilled : (k == tone + 1 ? c.sideFilled : false);
            if (filled)
            {
                const double scaled =
                    (before[(size_t) k] * before[(size_t) k] + beforeIm[(size_t) k] * beforeIm[(size_t) k]) * o * o;
                const double deficit = std::pow (10.0, 0.3) * std::pow (1.0 + 1.0e-9, 2.0) - scaled;
                EXPECT_NEAR (added, deficit * f.layout.overlap, 1.0e-4 * deficit * f.layout.overlap)
                    << label << ", bin " << k;
            }
            else
            {
                EXPECT_LT (added, 1.0e-9) << label << ", bin " << k;
            }
        }
    }
}

// A broadband hit (onset sum over twice its smoothed level) holds every cut for 2 frames (4 at
// overlap 8): a rising cut stops, a falling one goes on falling.
TEST (DeringerRing, BroadbandHitHoldsTheCuts)
{
    for (const std::int32_t overlap : { 4, 8 })
    {
        SpectrumFixture f (2048, overlap);
        f.settings.maxCut = 48.0;
        const std::int32_t tone = 500;
        f.analyse (300, {});                // the onset level settles on the floor
        f.analyse (20, { { tone, 30.0 } }); // the tone's phase advance is becoming steady: the cut rises

        std::vector<float> rising;
        const auto record = [&] (DeringerFrame&) { rising.push_back (f.cut (tone)); };
        f.analyse (1, { { tone, 30.0 } }, record, 3.0); // the hit
        f.analyse (overlap, { { tone, 30.0 } }, record);
        const int hold = overlap / 2;
        for (int i = 1; i < hold; ++i)
            EXPECT_EQ (rising[(size_t) i], rising[0]) << "V " << overlap << ", frame " << i;
        EXPECT_GT (rising[(size_t) hold], rising[0] + 0.01f) << "V " << overlap;

        // Held while falling: the tone stops with a hit, and the cut falls through the hold.
        f.analyse (300, { { tone, 30.0 } });
        std::vector<float> falling{ f.cut (tone) };
        f.analyse (
            1, {}, [&] (DeringerFrame&) { falling.push_back (f.cut (tone)); }, 3.0);
        f.analyse (1, {}, [&] (DeringerFrame&) { falling.push_back (f.cut (tone)); });
        EXPECT_LT (falling[1], falling[0]) << "V " << overlap;
        EXPECT_LT (falling[2], falling[1]) << "V " << overlap;
    }
}

// A dense cluster of tonal bins, or three separate peaks within the wider window, is not a ring:
// its weight is 0.1, unless a bin stands out above its neighbours' mean excess.
TEST (DeringerRing, ClustersAndCrowdedPeaksWeighOneTenth)
{
    SpectrumFixture f;
    f.settings.maxCut = 48.0;
    std::vector<SpectrumFixture::Tone> tones;
    for (std::int32_t k = 400; k < 412; ++k)
        tones.push_back ({ k, 20.0 }); // a cluster of twelve
    tones.push_back ({ 700, 20.0 });   // three peaks 8 bins apart
    tones.push_back ({ 708, 20.0 });
    tones.push_back ({ 716, 20.0 });
    tones.push_back ({ 800, 20.0 }); // three more, the middle one 10 dB prominent
    tones.push_back ({ 808, 30.0 });
    tones.push_back ({ 816, 20.0 });
    tones.push_back ({ 600, 20.0 }); // alone
    f.analyse (1500, tones);

    // The ring target is the weight.
    for (const std::int32_t k : { 404, 405, 406, 407, 708 })
    {
        EXPECT_LE (f.memory (k), 0.1001f) << k;
        EXPECT_GT (f.memory (k), 0.09f) << k;
    }
    EXPECT_NEAR (f.cut (708), 20.0f * 0.1f * 0.45f, 0.01f); // its cut target: 20 dB x 0.1
    EXPECT_LT (f.cut (405), 0.25f * f.cut (600));
    EXPECT_GT (f.memory (600), 0.95f);
    EXPECT_NEAR (f.cut (600), 20.0f * 0.45f, 0.1f);
    EXPECT_GT (f.memory (808), 0.55f);                // (30 - 23.3 - 3) / 6
    EXPECT_NEAR (f.memory (700), 2.0f / 3.0f, 0.02f); // two runs within its window
}

// The cymbal detector's cut on a sharp, phase-steady peak is limited only by its own 18 dB.
TEST (DeringerRing, CymbalCutReachesEighteenDbPastTheMaximumCut)
{
    for (const double cymbal : { 0.0, 1.0, 0.5 })
    {
        SpectrumFixture f;
        f.settings.cymbal = cymbal;
        f.analyse (200, { { 450, 30.0 } });
        EXPECT_NEAR (f.cut (450), cymbal > 0.0 ? 18.0 * cymbal : 6.0, 0.05) << cymbal;
    }
}

// Low and high leaving no bin: nothing is cut, the display shows no cut and the contour built
// up before is cleared.
TEST (DeringerRing, EmptyRangeCutsNothingAndClearsTheContour)
{
    const double fs = 48000.0;
    auto input = deringertest::noise (2 * 48000, 0.1f, 22);
    addSine (input, 9000.0, fs, 0.1f);
    addSine (input, 15000.0, fs, 0.3f);
    auto s = ringCutOnly();
    s.contour = 1.0;

    AirDeringer d;
    d.prepare (fs);
    runWith (d, input, [&] (int) { return s; });
    ASSERT_GT (d.getContour().maximum (0), 1.0); // white noise rises over a -3 dB per octave top
    ASSERT_GT (d.getCutDb(), 5.0f);

    s.low = s.high = 8000.0;
    const auto out = runWith (d, input, [&] (int) { return s; });
    EXPECT_EQ (d.getContour().maximum (0), 0.0);
    EXPECT_EQ (d.getCutDb(), 0.0f);
    EXPECT_EQ (d.getRingHz(), 0.0f);
    EXPECT_TRUE (d.getRingRange().isEmpty());

    // The 9 kHz sine passes at full level.
    const double level = sineAmplitude (out, 0, 9000.0, fs, 48000, 32768);
    EXPECT_NEAR (20.0 * std::log10 (level / 0.1), 0.0, 0.1);
}

TEST (DeringerRing, SlidingPercentileMatchesASortedWindow)
{
    std::mt19937 random (5);
    std::normal_distribution<float> levels (-40.0f, 12.0f);
    std::vector<float> noisy (400);
    for (auto& v : noisy)
        v = std::round (levels (random)); // ties included

    // Silence at the floor, a step, a rising ramp and a plateau: long runs of one level, where
    // the answer must jump past many equal levels at once.
    std::vector<float> plateaus (400);
    for (std::size_t i = 0; i < plateaus.size(); ++i)
        plateaus[i] = i < 120 ? -180.0f : i < 200 ? -20.0f : i < 260 ? -60.0f + (float) (i % 7) : -30.0f;

    // Five levels only: nearly every step moves among ties.
    std::uniform_int_distribution<int> fewLevels (0, 4);
    std::vector<float> ties (400);
    for (auto& v : ties)
        v = -10.0f * (float) fewLevels (random);

    for (const auto* source : { &noisy, &plateaus, &ties })
        for (const std::int32_t guard : { 12, 24, 48 })
        {
            SlidingPercentile p;
            p.reserve (guard);
            std::vector<float> result (400, 0.0f);
            p.percentileAcrossBins (source->data(), result.data(), { guard, 399 - guard }, guard);
            for (std::int32_t i = guard; i <= 399 - guard; ++i)
            {
                std::vector<float> window (source->begin() + i - guard, source->begin() + i + guard + 1);
                std::sort (window.begin(), window.end());
                ASSERT_EQ (result[(size_t) i], window[(size_t) std::lround (2 * guard * 0.38)])
                    << "guard " << guard << ", bin " << i;
            }
        }
}
