/*
 * Tests analyseRecordingSpectrum, which turns 4097 summed FFT bins (bin width rate / 8192) and a
 * frame count into a 480-point log-frequency spectrum. From it come a trend, a smoothed fine
 * curve, a top frequency and ranked resonances with gain and Q. powerSum builds inputs as a -3 dB
 * per octave slope with gaussian bumps placed by grid point, multiplied by the frame count. No
 * frames, a wrong bin count or a zero rate must give an invalid, empty result.
 */
#include "modules/match/RecordingAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
using LogFreqGrid::frequencyHz;

struct Bump
{
    int point;    // grid point of the peak
    double db;    // height
    double sigma; // width in grid points
};

// Summed power of `frames` frames of a spectrum falling 3 dB per octave with gaussian bumps
// (in grid points) on top, at 44.1 kHz unless said otherwise.
std::vector<double> powerSum (const std::vector<Bump>& bumps, int frames = 10, double rate = 44100.0)
{
    // 4097 bins: 0 Hz up to half the rate for 8192-point frames.
    std::vector<double> sum (4097);
    for (size_t k = 0; k < sum.size(); ++k)
    {
        // Bin 0 is treated as bin 1, so the logarithms below never see 0 Hz.
        const double hz = std::max<double> ((double) k, 1.0) * rate / 8192.0;
        // Grid position of the bin: 20 Hz maps to 0 and 20 kHz to 479, three decades over 479
        // steps.
        const double point = 479.0 * std::log10 (hz / 20.0) / 3.0;
        // The base slope is -20 dB at 1 kHz falling 3 dB per octave, so it is -23 dB at 2 kHz.
        double db = -20.0 - 3.0 * std::log2 (hz / 1000.0);
        for (const auto& b : bumps)
            db += b.db * std::exp (-0.5 * std::pow ((point - b.point) / b.sigma, 2.0));
        sum[k] = frames * std::pow (10.0, db / 10.0);
    }
    return sum;
}

// Inverse of the grid mapping, rounded; found frequencies are turned back into grid points to
// compare with the bumps.
int gridPointOf (float hz) { return (int) std::lround (479.0 * std::log10 (hz / 20.0) / 3.0); }
} // namespace

TEST (RecordingAnalysis, NoMusicOrAShortVectorIsInvalid)
{
    const auto sum = powerSum ({});
    // In order: zero frames, 4096 bins instead of 4097, and a zero rate.
    for (const auto& r : { analyseRecordingSpectrum (sum, 0, 44100.0),
                           analyseRecordingSpectrum (std::vector<double> (4096, 1.0), 10, 44100.0),
                           analyseRecordingSpectrum (sum, 10, 0.0) })
    {
        EXPECT_FALSE (r.valid);
        EXPECT_EQ (r.resonanceCount, 0);
        EXPECT_TRUE (r.spectrumDb.empty());
        EXPECT_TRUE (r.trendDb.empty());
    }
}

TEST (RecordingAnalysis, SpectrumCellsInterpolateLowAndAverageHigh)
{
    // Bin k holds power k: the grid value shows which bins a cell used.
    std::vector<double> ramp (4097);
    for (size_t k = 0; k < ramp.size(); ++k)
        ramp[k] = 2.0 * (double) k; // two frames
    const auto r = analyseRecordingSpectrum (ramp, 2, 44100.0);
    ASSERT_TRUE (r.valid);
    ASSERT_EQ (r.spectrumDb.size(), 480u);

    const double binHz = 44100.0 / 8192.0;
    // 20 Hz over a bin width of about 5.383 Hz is bin 3.715, so linear interpolation in power
    // gives exactly that index.
    EXPECT_NEAR (r.spectrumDb[0], 10.0 * std::log10 (20.0 / binHz), 1e-4) << "20 Hz lies between bins 3 and 4";

    // half is half a grid step as a ratio, the 958th root of 1000. The top cell takes every whole
    // bin between 20 kHz divided by half and 20 kHz times half, about bins 3689 to 3742. The mean
    // of a ramp over them is (lo + hi) / 2.
    const double half = std::pow (1000.0, 1.0 / 958.0);
    const double lo = std::ceil (20000.0 / half / binHz), hi = std::floor (20000.0 * half / binHz);
    EXPECT_NEAR (r.spectrumDb[479], 10.0 * std::log10 ((lo + hi) / 2.0), 1e-3) << "20 kHz averages its cell's bins";
}

TEST (RecordingAnalysis, PlainSpectrumHasNoResonance)
{
    const auto r = analyseRecordingSpectrum (powerSum ({}), 10, 44100.0);
    ASSERT_TRUE (r.valid);
    EXPECT_EQ (r.resonanceCount, 0);
    EXPECT_EQ (r.topHz, 0.0f);
    EXPECT_EQ (r.trendDb.size(), 480u);
    EXPECT_EQ (r.smoothSpectrumDb.size(), 480u);
    // Across the interior the trend stays within 0.6 dB of a spectrum that has no bumps or cliff.
    for (size_t i = 20; i < 460; i += 40)
        EXPECT_NEAR (r.trendDb[i], r.spectrumDb[i], 0.6) << "the trend follows a plain spectrum";
}

TEST (RecordingAnalysis, ResonancesAreFoundMeasuredAndRanked)
{
    struct Row
    {
        const char* label;
        std::vector<Bump> bumps;
        std::vector<int> points; // expected resonance grid points, by frequency
    };
    // Resonances are found only between 150 Hz and 16 kHz. A bump over an octave wide at half
    // height is dropped (35 points sigma is about 82 points, near 1.7 octaves). Peaks 7 points
    // apart merge and 8 apart stay separate. Of nine bumps the seven tallest are kept, reported by
    // frequency.
    const Row rows[] = {
        { "below 150 Hz and above 16 kHz never", { { 60, 10, 1.5 }, { 470, 10, 1.5 } }, {} },
        { "wider than an octave at half height never", { { 250, 20, 35 } }, {} },
        { "equal peaks 7 points apart: one", { { 300, 8, 1.0 }, { 307, 8, 1.0 } }, { 300 } },
        { "equal peaks 8 points apart: two", { { 300, 8, 1.0 }, { 308, 8, 1.0 } }, { 300, 308 } },
        { "the seven highest of nine, by frequency",
          { { 180, 3, 1.5 },
            { 200, 9, 1.5 },
            { 220, 4, 1.5 },
            { 240, 8, 1.5 },
            { 260, 5, 1.5 },
            { 280, 7, 1.5 },
            { 300, 2.5, 1.5 },
            { 320, 6, 1.5 },
            { 340, 10, 1.5 } },
          { 200, 220, 240, 260, 280, 320, 340 } },
    };
    for (const auto& row : rows)
    {
        const auto r = analyseRecordingSpectrum (powerSum (row.bumps), 10, 44100.0);
        ASSERT_TRUE (r.valid) << row.label;
        ASSERT_EQ (r.resonanceCount, (int) row.points.size()) << row.label;
        for (size_t k = 0; k < row.points.size(); ++k)
        {
            EXPECT_TRUE (r.resonances[k].on) << row.label;
            EXPECT_EQ (gridPointOf (r.resonances[k].freqHz), row.points[k]) << row.label;
        }
        // Slots past the found count must stay off.
        for (size_t k = row.points.size(); k < RecordingAnalysis::maxResonances; ++k)
            EXPECT_FALSE (r.resonances[k].on) << row.label;
    }

    // The wide bump is dropped for its width: it does stand well out of the trend.
    const auto wide = analyseRecordingSpectrum (powerSum ({ { 250, 20, 35 } }), 10, 44100.0);
    // The wide bump is more than 4 dB above the trend, so width alone, not height, removes it.
    EXPECT_GT (wide.spectrumDb[250] - wide.trendDb[250], 4.0f);
}

TEST (RecordingAnalysis, GainIsTheHeightUpToTwelveAndQFollowsTheWidth)
{
    // Half-height width of a gaussian: 2.355 sigma points, 48 points per octave.
    const auto qOfSigma = [] (double sigma)
    {
        // The half-height width in octaves is 2.355 sigma / 48, and Q = sqrt(x) / (x - 1) with x =
        // 2 raised to that width. Sigma 3 gives x of about 1.107 and Q of about 9.8.
        const double x = std::pow (2.0, 2.355 * sigma / 48.0);
        return std::sqrt (x) / (x - 1.0);
    };

    const auto r = analyseRecordingSpectrum (powerSum ({ { 200, 20, 1.5 }, { 300, 5, 3.0 } }), 10, 44100.0);
    ASSERT_EQ (r.resonanceCount, 2);
    // The gain is minus the bump's height, limited to -12 dB.
    EXPECT_EQ (r.resonances[0].gainDb, -12.0f) << "a 20 dB resonance enters with -12 dB";
    EXPECT_NEAR (r.resonances[1].gainDb, -5.0f, 0.5f) << "a 5 dB one with about -5 dB";
    EXPECT_NEAR (r.resonances[1].q, qOfSigma (3.0), 0.15 * qOfSigma (3.0));
    EXPECT_NEAR (r.resonances[0].freqHz, frequencyHz (200), 0.01f);
    // Q stays within 1 to 30.
    EXPECT_GE (r.resonances[0].q, 1.0f);
    EXPECT_LE (r.resonances[0].q, 30.0f);
}

TEST (RecordingAnalysis, TrendIgnoresTheCodecCliff)
{
    auto sum = powerSum ({});
    for (size_t k = 0; k < sum.size(); ++k)
        if (k * 44100.0 / 8192.0 > 16000.0)
            sum[k] *= 1.0e-4; // -40 dB above 16 kHz
    const auto r = analyseRecordingSpectrum (sum, 10, 44100.0);
    EXPECT_EQ (r.topHz, findTopHz (r.spectrumDb, 44100.0));
    EXPECT_NEAR (r.topHz, 16000.0f, 250.0f) << "within a grid step of the cliff";
    // Point 475 lies above the cliff, where the trend continues the slope instead of falling with
    // the spectrum.
    EXPECT_GT (r.trendDb[475], r.spectrumDb[475] + 30.0f) << "above the top the trend continues the slope";
    // The smooth spectrum is exactly prepareFineCurve of the grid spectrum at the recording's
    // rate.
    EXPECT_EQ (r.smoothSpectrumDb, prepareFineCurve (r.spectrumDb, 44100.0));
    EXPECT_EQ (r.resonanceCount, 0) << "the edge of the cliff is no resonance";
}
