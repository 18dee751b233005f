#include "DeringerFixture.h"
#include "DeringerTestUtils.h"
#include "air/deringer/DeringerAntiMetal.h"
#include "air/deringer/DeringerDenoise.h"

#include <gtest/gtest.h>

using namespace deringertest;

namespace
{
// 1 - 0.8 (1 - sqrt 0.06): the deepest denoise gain.
const double denoiseFloor = 1.0 - 0.8 * (1.0 - std::sqrt (0.06));

double energyOver (const SpectrumFixture& f, BinSpan span)
{
    double sum = 0.0;
    for (std::int32_t k = span.first; k <= span.last; ++k)
        sum += (double) f.re[0][(size_t) k] * f.re[0][(size_t) k] + (double) f.im[0][(size_t) k] * f.im[0][(size_t) k];
    return sum;
}
} // namespace

// Bins at their background settle at the floor gain and never go below it; a bin 8 dB over its
// background keeps its level, one 4 dB over takes half the reduction.
TEST (DeringerDenoise, FloorAndToneExemption)
{
    SpectrumFixture f;
    f.settings.denoise = 1.0;
    const auto frame = f.frame();
    const BinSpan ring = frame.ring;
    std::vector<float> level (1024, -40.0f), background (1024, -40.0f);
    level[300] = -32.0f; // 8 dB up
    level[400] = -36.0f; // 4 dB up
    std::mt19937 random (3);
    std::exponential_distribution<double> power (1.0);
    for (std::int32_t k = 600; k <= ring.last; ++k)
        background[(size_t) k] = -40.0f; // these bins fluctuate like white noise below

    DeringerDenoise denoise;
    denoise.prepare();
    double lowest = 1.0;
    for (int frameIndex = 0; frameIndex < 600; ++frameIndex)
    {
        for (std::int32_t k = 600; k <= ring.last; ++k)
            level[(size_t) k] = (float) (-40.0 + 10.0 * std::log10 (power (random) / 0.478)); // 38th percentile at -40
        denoise.update (0, level.data(), background.data(), frame);
        for (std::int32_t k = ring.first; k <= ring.last; ++k)
            lowest = std::min (lowest, (double) denoise.gain (0, k));
    }
    EXPECT_GE (lowest, denoiseFloor - 1.0e-6);
    EXPECT_NEAR (denoise.gain (0, 250), denoiseFloor, 0.002); // steady at its background
    EXPECT_EQ (denoise.gain (0, 300), 1.0f);
    EXPECT_NEAR (denoise.gain (0, 400), 1.0 - 0.5 * 0.8 * (1.0 - std::sqrt (0.06)), 0.002);

    double noisyMean = 0.0;
    for (std::int32_t k = 600; k <= ring.last; ++k)
        noisyMean += denoise.gain (0, k);
    noisyMean /= ring.last - 600 + 1;
    EXPECT_LT (noisyMean, 0.9); // fluctuating noise is reduced too, if less
}

// Denoise at 0: the gains stay where they were and nothing is applied; after a reset they start
// from 1.
TEST (DeringerDenoise, AtZeroNothingIsApplied)
{
    SpectrumFixture f;
    f.settings.denoise = 1.0;
    const std::vector<float> level (1024, -40.0f), background (1024, -40.0f);
    DeringerDenoise denoise;
    denoise.prepare();
    for (int i = 0; i < 50; ++i)
        denoise.update (0, level.data(), background.data(), f.frame());
    const float learned = denoise.gain (0, 500);
    ASSERT_LT (learned, 0.7f);

    f.settings.denoise = 0.0;
    f.fill ({});
    const auto before = f.re[0];
    auto frame = f.frame();
    denoise.update (0, level.data(), background.data(), frame);
    denoise.apply (0, frame);
    EXPECT_EQ (denoise.gain (0, 500), learned);
    EXPECT_EQ (f.re[0], before);

    denoise.reset();
    EXPECT_EQ (denoise.gain (0, 500), 1.0f);
}

// Through the engine: white noise loses a clear part of its level in the ring range and none
// below it, and a tone well over the noise keeps its level.
TEST (DeringerDenoise, WhiteNoiseIsReducedAndATonePasses)
{
    const double fs = 48000.0;
    auto input = deringertest::noise (4 * 48000, 0.2f, 31);
    addSine (input, 9000.0, fs, 0.2f);
    auto s = nothing();
    s.on = true;
    s.denoise = 1.0;
    s.maxCut = 0.0; // no ring cut: denoise alone
    AirDeringer d;
    d.prepare (fs);
    const auto out = run (d, input, s);

    const int n = d.getFrameSize(), start = 2 * 48000, end = input.getNumSamples();
    const auto change = [&] (double lo, double hi)
    { return bandPowerDb (out, 0, lo, hi, fs, start, end) - bandPowerDb (input, 0, lo, hi, fs, start - n, end - n); };
    EXPECT_LT (change (6000.0, 8500.0), -2.0);
    EXPECT_LT (change (10000.0, 18000.0), -2.0);
    EXPECT_GT (change (10000.0, 18000.0), -8.0);
    EXPECT_NEAR (change (500.0, 4000.0), 0.0, 0.05);

    const double tone =
        sineAmplitude (out, 0, 9000.0, fs, start, 65536) / sineAmplitude (input, 0, 9000.0, fs, start - n, 65536);
    EXPECT_NEAR (20.0 * std::log10 (tone), 0.0, 0.3);
}

namespace
{
// Runs the ring analysis and the anti-metal detector over `frames` frames of the fixture.
void detectMetal (SpectrumFixture& f, DeringerAntiMetal& metal, int frames,
                  const std::vector<SpectrumFixture::Tone>& tones)
{
    f.analyse (frames, tones, [&] (DeringerFrame& frame) { metal.detect (0, f.analysis, frame); });
}

DeringerAntiMetal preparedMetal (const DeringerLayout& layout)
{
    DeringerAntiMetal metal;
    metal.prepare();
    metal.configure (layout);
    return metal;
}
} // namespace

TEST (DeringerAntiMetal, NothingCutChangesNothing)
{
    SpectrumFixture f;
    f.settings.metal = 1.0;
    auto metal = preparedMetal (f.layout);
    detectMetal (f, metal, 100, {});
    EXPECT_FALSE (metal.isActive());

    f.fill ({});
    const auto before = f.re[0], beforeIm = f.im[0];
    auto frame = f.frame();
    metal.apply (0, frame);
    EXPECT_EQ (f.re[0], before);
    EXPECT_EQ (f.im[0], beforeIm);
    for (std::int32_t band = 0; band < DeringerLayout::metalBandCount; ++band)
    {
        EXPECT_EQ (metal.weightedGainDb (band), 0.0f) << band;
        EXPECT_EQ (metal.broadbandGainDb (band), 0.0f) << band;
    }
}

// A strong phase-steady peak: its cut takes more than the band's other bins can take back at
// +3 dB, so they get +3 dB and the rest comes back broadband, capped at +4 dB. A modest peak's
// energy comes back whole.
TEST (DeringerAntiMetal, TakenEnergyComesBackWithinItsCaps)
{
    const std::int32_t tone = 213; // 5 kHz, in the band around 5080 Hz
    const std::int32_t band = 5;
    ASSERT_TRUE (makeDeringerLayout (48000.0, 2048, 4).metalBands[band].contains (tone));

    SpectrumFixture strong;
    strong.settings.metal = 1.0;
    auto metal = preparedMetal (strong.layout);
    detectMetal (strong, metal, 100, { { tone, 40.0 } });
    ASSERT_TRUE (metal.isActive());
    EXPECT_NEAR (metal.spreadCut (0, tone), 9.0f * 0.6f, 0.01f); // min(d - 2, 9) x 0.6
    strong.fill ({ { tone, 40.0 } });
    auto frame = strong.frame();
    metal.apply (0, frame);
    EXPECT_NEAR (metal.weightedGainDb (band), 10.0 * std::log10 (std::pow (10.0, 0.3)), 1.0e-4);
    EXPECT_NEAR (metal.broadbandGainDb (band), 4.0, 1.0e-4);

    SpectrumFixture modest;
    modest.settings.metal = 1.0;
    auto metal2 = preparedMetal (modest.layout);
    detectMetal (modest, metal2, 100, { { tone, 10.0 } });
    EXPECT_NEAR (metal2.spreadCut (0, tone), 8.0f * 0.6f, 0.01f);
    modest.fill ({ { tone, 10.0 } });
    const BinSpan range{ modest.layout.metalBands.front().first, modest.layout.metalBands.back().last };
    const double before = energyOver (modest, range);
    auto frame2 = modest.frame();
    metal2.apply (0, frame2);
    EXPECT_LT (metal2.weightedGainDb (band), 3.0f);
    EXPECT_EQ (metal2.broadbandGainDb (band), 0.0f);
    EXPECT_NEAR (10.0 * std::log10 (energyOver (modest, range) / before), 0.0, 0.1);
    EXPECT_LT (modest.re[0][tone] * modest.re[0][tone] + modest.im[0][tone] * modest.im[0][tone],
               10.0 * std::pow (10.0, -0.4));
}

// Switched off, the cuts and their energy return fade out together before the stage rests.
TEST (DeringerAntiMetal, KeepsActingUntilItsCutsHaveFaded)
{
    SpectrumFixture f;
    f.settings.metal = 1.0;
    auto metal = preparedMetal (f.layout);
    detectMetal (f, metal, 100, { { 300, 30.0 } });
    ASSERT_TRUE (metal.isActive());
    f.settings.metal = 0.0;
    int framesActive = 0;
    float previous = metal.spreadCut (0, 300);
    for (int i = 0; i < 200 && metal.isActive(); ++i)
    {
        detectMetal (f, metal, 1, { { 300, 30.0 } });
        EXPECT_LT (metal.spreadCut (0, 300), previous);
        previous = metal.spreadCut (0, 300);
        ++framesActive;
    }
    // 5.4 dB falling with 0.08 s (7.5 frames) to 0.01 dB: about 47 frames.
    EXPECT_GT (framesActive, 40);
    EXPECT_LT (framesActive, 55);
    EXPECT_FALSE (metal.isActive());
}

TEST (DeringerGlue, SilenceGetsNoNoise)
{
    juce::AudioBuffer<float> silence (2, 20000);
    silence.clear();
    auto s = nothing();
    s.on = true;
    s.glue = 1.0;
    AirDeringer d;
    d.prepare (48000.0);
    const auto out = run (d, silence, s);
    EXPECT_EQ (out.getMagnitude (0, out.getNumSamples()), 0.0f);
}

// The bed sits about 17 dB (10^-0.845 in amplitude) under the local spectrum, at either overlap:
// the sqrt V noise scale makes up for the overlapped frames adding in power.
TEST (DeringerGlue, BedSitsSeventeenDbUnderTheSpectrum)
{
    const double fs = 48000.0;
    const auto input = deringertest::noise (3 * 48000, 0.3f, 32);
    for (const bool hq : { false, true })
    {
        auto s = nothing();
        s.on = true;
        s.glue = 1.0;
        s.maxCut = 0.0;
        s.delta = true; // what the stage changed: the bed itself
        s.hq = hq;
        AirDeringer d;
        d.prepare (fs);
        const auto added = run (d, input, s);
        const int n = d.getFrameSize(), start = 48000, end = input.getNumSamples();
        const double level = bandPowerDb (added, 0, 2000.0, 15000.0, fs, start, end)
                             - bandPowerDb (input, 0, 2000.0, 15000.0, fs, start - n, end - n);
        EXPECT_NEAR (level, -16.9, 0.5) << "HQ " << hq;
        EXPECT_LT (bandPowerDb (added, 0, 100.0, 1000.0, fs, start, end)
                       - bandPowerDb (input, 0, 100.0, 1000.0, fs, start, end),
                   -60.0)
            << "HQ " << hq;
    }
}
