#include "air/deringer/DeringerNeutral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
// Spectra whose power follows the natural tilt (flat to 200 Hz, -5 dB per octave above), times a
// gain in dB that may depend on the bin, with random phases; both channels alike.
class TiltFixture
{
public:
    TiltFixture()
        : layout (makeDeringerLayout (48000.0, 2048, 4))
    {
        settings.enabled = true;
        settings.neutral = 1.0;
        for (auto* v : { &re[0], &im[0], &re[1], &im[1] })
            v->assign (2048, 0.0f);
        neutral.prepare();
        neutral.configure (layout);
    }

    void fill (const std::function<double (std::int32_t)>& gainDb)
    {
        std::uniform_real_distribution<double> phase (0.0, 6.283185307179586);
        for (std::int32_t k = 1; k < layout.half; ++k)
        {
            const double f = k * layout.binWidth;
            const double density = f < 200.0 ? 1.0 : std::pow (10.0, -0.5 * std::log2 (f / 200.0));
            const double m = std::sqrt (density * 1.0e4) * std::pow (10.0, gainDb (k) / 20.0);
            const double p = phase (random);
            re[0][(size_t) k] = re[1][(size_t) k] = (float) (m * std::cos (p));
            im[0][(size_t) k] = im[1][(size_t) k] = (float) (m * std::sin (p));
        }
    }

    DeringerFrame frame()
    {
        const BinSpan ring = layout.ringRange (settings.low, settings.high);
        return DeringerFrame{
            layout, settings, false, ring, ring, 0, { { re[0].data(), im[0].data() }, { re[1].data(), im[1].data() } }
        };
    }

    // `seconds` of frames; `afterEach` runs after each measurement.
    void measure (
        double seconds, const std::function<double (std::int32_t)>& gainDb,
        const std::function<void()>& afterEach = [] {})
    {
        const auto frames = (int) (seconds / layout.framePeriod);
        for (int i = 0; i < frames; ++i)
        {
            fill (gainDb);
            neutral.measure (frame());
            afterEach();
        }
    }

    std::int32_t bandOf (double hz) const
    {
        for (std::int32_t i = 0; i < DeringerLayout::neutralBandCount; ++i)
            if (layout.neutralBands[(size_t) i].contains ((std::int32_t) std::lround (hz / layout.binWidth)))
                return i;
        return -1;
    }

    DeringerLayout layout;
    DeringerSettings settings;
    DeringerNeutral neutral;
    std::vector<float> re[2], im[2];
    std::mt19937 random{ 41 };
};

double flat (std::int32_t) { return 0.0; }
} // namespace

TEST (DeringerNeutral, TiltReferenceValues)
{
    const double expected[] = { -9.92, -10.56, -11.23, -11.91, -12.56, -13.22, -13.90, -14.55, -15.19, -15.89 };
    const auto reference = DeringerNeutral::tiltReference();
    for (size_t i = 0; i < 10; ++i)
        EXPECT_NEAR (reference[i], expected[i], 0.02) << "band " << i;

    DeringerNeutral fresh;
    fresh.prepare();
    for (size_t i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ (fresh.longTermLevel (i), (float) reference[i]) << "starts on the tilt, band " << i;
}

// Material on the tilt: no gain (the 2 dB margin), no resynth, nothing applied.
TEST (DeringerNeutral, OnTheTiltNothingChanges)
{
    TiltFixture f;
    f.settings.resynth = 1.0;
    float largest = 0.0f;
    f.measure (20.0, flat,
               [&]
               {
                   for (size_t i = 0; i < 10; ++i)
                       largest = std::max ({ largest, f.neutral.gainDb (i), f.neutral.resynthAmount (i) });
               });
    EXPECT_EQ (largest, 0.0f);
    EXPECT_FALSE (f.neutral.isActive());
}

// A top 6 dB bright in every band settles at 0.6 x (6 - 2) = 2.4 dB of reduction per band.
TEST (DeringerNeutral, BrightTopSettlesAtTwoPointFourDb)
{
    TiltFixture f;
    const auto top = f.layout.neutralReference.last;
    const auto bright = [top] (std::int32_t k) { return k > top ? 6.0 : 0.0; };
    f.measure (80.0, bright);
    ASSERT_TRUE (f.neutral.isActive());
    for (size_t i = 1; i < 10; ++i) // band 0 shares bins with the reference band
        EXPECT_NEAR (f.neutral.gainDb (i), 2.4f, 0.15f) << "band " << i;
    const auto centre = (std::int32_t) std::lround (8000.0 / f.layout.binWidth);
    EXPECT_NEAR (20.0 * std::log10 (f.neutral.binGain (centre)), -f.neutral.gainDb (6), 0.01);

    // Applied to a spectrum: bins below 2000 x 2^(-1/3) Hz untouched, bins from there to 2 kHz
    // take a growing part of band 0's reduction, the top its band's.
    f.fill (bright);
    const auto before = f.re[0];
    auto frame = f.frame();
    f.neutral.apply (0, frame);
    const auto start = f.layout.neutralGainStart;
    for (std::int32_t k = 1; k < start; ++k)
        ASSERT_EQ (f.re[0][(size_t) k], before[(size_t) k]) << k;
    const auto reductionDb = [&] (std::int32_t k)
    { return -20.0 * std::log10 (f.re[0][(size_t) k] / before[(size_t) k]); };
    const auto twoKilohertz = (std::int32_t) std::lround (2000.0 / f.layout.binWidth);
    EXPECT_LT (reductionDb (start), reductionDb (twoKilohertz - 4));
    EXPECT_LT (reductionDb (twoKilohertz - 4), f.neutral.gainDb (0));
    EXPECT_NEAR (reductionDb (centre), f.neutral.gainDb (6), 0.01);
}

TEST (DeringerNeutral, ReductionIsCappedAtNineDb)
{
    TiltFixture f;
    const auto top = f.layout.neutralReference.last;
    f.measure (60.0, [top] (std::int32_t k) { return k > top ? 30.0 : 0.0; });
    for (size_t i = 1; i < 10; ++i)
        EXPECT_NEAR (f.neutral.gainDb (i), 9.0f, 0.01f) << "band " << i;
}

// A sudden 5 dB flare in one band: the jump over its long-term level, less 1.5 dB, is turned
// down (3.5 dB at most) and resynthesised (3.5 / 6 = 0.58 at most) in its 5..14 kHz bins only.
TEST (DeringerNeutral, FlareIsTurnedDownAndResynthesised)
{
    TiltFixture f;
    f.settings.resynth = 1.0;
    f.measure (30.0, flat);
    const auto band = (size_t) f.bandOf (12500.0);
    const auto flareBins = f.layout.neutralBands[band];
    const auto flare = [flareBins] (std::int32_t k) { return flareBins.contains (k) ? 5.0 : 0.0; };
    float gain = 0.0f, resynth = 0.0f;
    f.measure (3.0, flare,
               [&]
               {
                   gain = std::max (gain, f.neutral.gainDb (band));
                   resynth = std::max (resynth, f.neutral.resynthAmount (band));
               });
    // The band power follows in 0.3 s while the long-term level learns over 10 s, so the peak
    // stays a little under the steady figures.
    EXPECT_GT (gain, 2.6f);
    EXPECT_LE (gain, 3.5f);
    EXPECT_GT (resynth, 0.45f);
    EXPECT_LE (resynth, 3.5f / 6.0f);
    EXPECT_LT (f.neutral.gainDb (band - 2), 0.3f); // a neighbouring band barely moves

    // Resynth replaces part of the flaring band's bins below 14 kHz with noise; bins outside
    // 5..14 kHz are only scaled.
    f.fill (flare);
    const auto before = f.re[0], beforeIm = f.im[0];
    auto frame = f.frame();
    DeringerRandom random (3);
    f.neutral.drawResynthPhases (frame, random);
    f.neutral.apply (0, frame);
    const auto scaledOnly = [&] (std::int32_t k)
    {
        const double g = f.neutral.binGain (k);
        return std::abs (f.re[0][(size_t) k] - before[(size_t) k] * g) < 1.0e-4 * std::abs (before[(size_t) k]) + 1.0e-6
               && std::abs (f.im[0][(size_t) k] - beforeIm[(size_t) k] * g)
                      < 1.0e-4 * std::abs (beforeIm[(size_t) k]) + 1.0e-6;
    };
    const auto hz = [&f] (double h) { return (std::int32_t) std::lround (h / f.layout.binWidth); };
    EXPECT_FALSE (scaledOnly (hz (12500.0)));
    EXPECT_TRUE (scaledOnly (hz (14600.0))); // the same band, above the resynth range
    EXPECT_TRUE (scaledOnly (hz (3000.0)));
}

// 45 dB under the recent peak nothing is learned, and the reductions release.
TEST (DeringerNeutral, QuietPassagesTeachNothing)
{
    TiltFixture f;
    const auto top = f.layout.neutralReference.last;
    const auto bright = [top] (std::int32_t k) { return k > top ? 6.0 : 0.0; };
    f.measure (40.0, bright);
    ASSERT_GT (f.neutral.gainDb (5), 1.5f);

    // 60 dB quieter and dull: the reference falls under the gate within a few seconds.
    const auto quietDull = [] (std::int32_t) { return -60.0; };
    f.measure (5.0, quietDull);
    std::vector<float> frozen;
    for (size_t i = 0; i < 10; ++i)
        frozen.push_back (f.neutral.longTermLevel (i));
    f.measure (10.0, quietDull);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ (f.neutral.longTermLevel (i), frozen[i]) << "band " << i;
    EXPECT_LT (f.neutral.gainDb (5), 0.01f);

    // The learned balance survives a reset.
    f.neutral.reset();
    for (size_t i = 0; i < 10; ++i)
        EXPECT_EQ (f.neutral.longTermLevel (i), frozen[i]) << "band " << i;
}
