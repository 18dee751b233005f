/*
 * Checks the song measurement routines: a 4096-point in-place FFT against a direct DFT, band power
 * summation at its edges, the neutral reference level, codec cliff detection on hand-built
 * spectra, and whole-song measurement of synthetic noise. The noise helper fills spectrum bins
 * with Gaussian values up to a cutoff and inverse-transforms once, so the band edge is abrupt and
 * the cliff position is known. Each test builds its own data, and no state is shared between them.
 */
#include "air/frames/SongMeasurement.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
// White noise whose spectrum is cut to nothing above cutoffHz (0: full band), built in one
// large transform so the fall is a wall.
std::vector<float> bandLimitedNoise (double rate, double cutoffHz, int order, unsigned seed)
{
    // n is 2^order samples; order 18 gives 262144 samples, which is 64 frames of 4096.
    const int n = 1 << order;
    juce::dsp::FFT fft (order);
    // JUCE's real-only inverse transform takes a buffer of 2n floats holding interleaved real and
    // imaginary bins, so the buffer is twice the signal length.
    std::vector<float> data ((size_t) n * 2, 0.0f);
    std::mt19937 rng (seed);
    std::normal_distribution<float> gauss;
    // Bin 0 and the bins from n/2 up stay zero, so the noise has no DC offset.
    for (int k = 1; k < n / 2; ++k)
    {
        // The first bin at or above the cutoff ends the fill; at 44100 Hz, n = 262144 and 16 kHz,
        // that is bin 95109.
        if (cutoffHz > 0.0 && k * rate / n >= cutoffHz)
            break;
        data[(size_t) k * 2] = gauss (rng);
        data[(size_t) k * 2 + 1] = gauss (rng);
    }
    fft.performRealOnlyInverseTransform (data.data());
    // Only the first n floats hold the time signal after the inverse transform.
    data.resize ((size_t) n);
    float peak = 0.0f;
    for (float v : data)
        peak = std::max (peak, std::abs (v));
    // The output is scaled so its peak magnitude is 0.25, whatever the transform size or seed.
    for (float& v : data)
        v *= 0.25f / peak;
    return data;
}
} // namespace

TEST (SongMeasurement, Fft4096MatchesTheDirectTransform)
{
    std::vector<float> re (4096), im (4096);
    std::mt19937 rng (3);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (int i = 0; i < 4096; ++i)
    {
        re[(size_t) i] = u (rng);
        im[(size_t) i] = u (rng);
    }
    // Copies are kept because fft4096 overwrites its inputs.
    const auto inRe = re, inIm = im;
    fft4096 (re.data(), im.data());

    // The checked bins include DC, the midpoint 2048 and the last bin.
    for (int k : { 0, 1, 7, 1000, 2048, 4095 })
    {
        // The reference is summed in double precision, and the 2e-3 tolerance covers float
        // rounding across 4096 terms.
        std::complex<double> sum;
        for (int i = 0; i < 4096; ++i)
            sum += std::complex<double> (inRe[(size_t) i], inIm[(size_t) i])
                   * std::polar (1.0, -2.0 * 3.141592653589793 * k * (double) i / 4096.0);
        EXPECT_NEAR (re[(size_t) k], sum.real(), 2e-3) << "bin " << k;
        EXPECT_NEAR (im[(size_t) k], sum.imag(), 2e-3) << "bin " << k;
    }
}

TEST (SongMeasurement, BandPowerSumRoundsItsEdgesAndSkipsBinZero)
{
    // Each bin's power equals its index and the bin width is 1 Hz, so an expected sum is simply
    // the sum of the bins included.
    std::vector<double> power (2048);
    for (int k = 0; k < 2048; ++k)
        power[(size_t) k] = k;

    struct Row
    {
        double lo, hi, expected;
        const char* label;
    };
    // The upper edge is exclusive. So 0..3 sums only bins 1 and 2, 1.5..3.49 keeps only bin 2, and
    // equal or reversed edges give 0.
    const Row rows[] = {
        { 0.0, 3.0, 1.0 + 2.0, "bin 0 left out" },
        { 1.5, 3.49, 2.0, "lo rounds half up, hi rounds down" },
        { 2040.0, 5000.0, 2040.0 + 2041 + 2042 + 2043 + 2044 + 2045 + 2046 + 2047, "clamped to the last bin" },
        { 10.0, 10.0, 0.0, "empty" },
        { 12.0, 10.0, 0.0, "reversed" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (bandPowerSum (power.data(), 1.0, row.lo, row.hi), row.expected) << row.label;
}

TEST (SongMeasurement, NeutralReferenceFallsFiveDbPerOctave) { EXPECT_NEAR (neutralTopOverMidDb(), -10.107, 0.001); }

TEST (SongMeasurement, CodecCliffOnHandMadeSpectra)
{
    // b is the width of one of 2048 bins spanning 0 to Nyquist, about 10.77 Hz.
    const double nyquist = 22050.0, b = nyquist / 2048.0;
    // Builds a flat -20 dB spectrum that drops by `drop` dB at `bin`, then climbs by tailRise dB
    // per 100 bins.
    auto stepAt = [] (int bin, float drop, float tailRise)
    {
        std::vector<float> spec (2048, -20.0f);
        for (int k = bin; k < 2048; ++k)
            spec[(size_t) k] = -20.0f - drop + tailRise * (float) (k - bin) / 100.0f;
        return spec;
    };

    // A 30 dB wall: the steepest smoothed step sits right below the wall's first bin.
    auto wall = stepAt (1500, 30.0f, 0.0f);
    // The expected value is 1499.5 * b, about 16144.5 Hz.
    EXPECT_DOUBLE_EQ (findCodecCliff (wall.data(), 2048, nyquist), (1500 - 0.5) * b);

    // Too small a fall, or a tail that climbs back within 9 dB: no cliff.
    auto shallow = stepAt (1500, 11.0f, 0.0f);
    EXPECT_EQ (findCodecCliff (shallow.data(), 2048, nyquist), 0.0);
    auto rising = stepAt (1300, 14.0f, 2.0f);
    EXPECT_EQ (findCodecCliff (rising.data(), 2048, nyquist), 0.0);

    // Values that are not finite count as -140 dB and do not poison the median.
    wall[1800] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_DOUBLE_EQ (findCodecCliff (wall.data(), 2048, nyquist), (1500 - 0.5) * b);

    // Of two walls the larger wins.
    auto twoWalls = stepAt (1300, 15.0f, 0.0f);
    // The second wall adds a 40 dB fall at bin 1700 on top of the 15 dB fall at 1300, and the
    // cliff reported is at 1700.
    for (int k = 1700; k < 2048; ++k)
        twoWalls[(size_t) k] -= 40.0f;
    EXPECT_DOUBLE_EQ (findCodecCliff (twoWalls.data(), 2048, nyquist), (1700 - 0.5) * b);

    // A rate too low to hold 24 bins above 13 kHz.
    EXPECT_EQ (findCodecCliff (wall.data(), 2048, 12000.0), 0.0);
}

TEST (SongMeasurement, NoiseLowPassedAt16kHzShowsItsCliff)
{
    const double rate = 44100.0;
    const auto left = bandLimitedNoise (rate, 16000.0, 18, 1);
    const auto right = bandLimitedNoise (rate, 16000.0, 18, 2);
    const auto m = measureSong (left.data(), right.data(), (std::int32_t) left.size(), rate);

    ASSERT_TRUE (m.valid);
    // 262144 samples make exactly 64 whole 4096-sample frames.
    EXPECT_EQ (m.framesUsed, (int) left.size() / 4096);
    // The tolerance is two bins of a 4096-point frame, about 21.5 Hz.
    EXPECT_NEAR (m.cliffHz, 16000.0, 2.0 * rate / 4096.0);
    EXPECT_NEAR (m.sideMidDb, 0.0, 0.5); // independent channels: as much Side as Mid
    // White up to 16 kHz: 8 kHz of top band against 1.5 kHz of mids, less the neutral slope.
    EXPECT_NEAR (m.topOverNeutralDb, 10.0 * std::log10 (8000.0 / 1500.0) + 10.107, 0.3);
}

TEST (SongMeasurement, FullBandMonoAndDegenerateFiles)
{
    const double rate = 44100.0;
    const auto full = bandLimitedNoise (rate, 0.0, 17, 4);
    // Passing the same buffer as both channels makes Side exactly zero.
    const auto stereo = measureSong (full.data(), full.data(), (std::int32_t) full.size(), rate);
    EXPECT_TRUE (stereo.valid);
    EXPECT_EQ (stereo.cliffHz, 0.0);
    EXPECT_LT (stereo.sideMidDb, -200.0); // identical channels: no Side at all

    // A null right channel is measured as mono. Side is then minus infinity, and the top-band
    // figure matches the stereo run.
    const auto mono = measureSong (full.data(), nullptr, (std::int32_t) full.size(), rate);
    EXPECT_TRUE (mono.valid);
    EXPECT_TRUE (std::isinf (mono.sideMidDb) && mono.sideMidDb < 0.0);
    EXPECT_NEAR (mono.topOverNeutralDb, stereo.topOverNeutralDb, 1e-9);

    // 40000 silent samples, and 4095 samples (one short of a frame), both come out invalid with no
    // frames used.
    const std::vector<float> silent (40000, 0.0f);
    const std::vector<float> shortFile (4095, 0.5f);
    for (const auto* data : { &silent, &shortFile })
    {
        const auto m = measureSong (data->data(), data->data(), (std::int32_t) data->size(), rate);
        EXPECT_FALSE (m.valid);
        EXPECT_EQ (m.framesUsed, 0);
        EXPECT_EQ (m.topOverNeutralDb, 0.0);
        EXPECT_TRUE (std::isinf (m.sideMidDb));
    }
}

TEST (SongMeasurement, FramesFarBelowTheLoudestAreLeftOut)
{
    const double rate = 48000.0;
    // Order 17 gives 131072 samples, that is 32 frames of 4096.
    auto signal = bandLimitedNoise (rate, 0.0, 17, 5); // 32 frames
    const int introFrames = 4;
    struct Row
    {
        float songDb;
        int expectedFrames;
    };
    // After the four intro frames the song is attenuated. At -40 dB every frame still counts, and
    // at -50 dB only the four loud intro frames remain.
    for (const Row row : { Row{ -40.0f, 32 }, Row{ -50.0f, introFrames } })
    {
        auto song = signal;
        // -40 dB is a gain of 0.01, and -50 dB is about 0.00316.
        const float gain = std::pow (10.0f, row.songDb / 20.0f);
        for (size_t i = (size_t) introFrames * 4096; i < song.size(); ++i)
            song[i] *= gain;
        const auto m = measureSong (song.data(), nullptr, (std::int32_t) song.size(), rate);
        EXPECT_EQ (m.framesUsed, row.expectedFrames) << row.songDb << " dB";
    }
}
