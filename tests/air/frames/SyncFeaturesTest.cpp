/*
 * Checks the sync feature helpers. The in-place complex FFT is compared with a direct DFT, must
 * restore its input when run inverse, and must stop early when its callback asks. The song
 * features built from the mono mix are checked: first differences, means over blocks of 8, running
 * energy and the padded transform. Finally, the normalized difference correlation is checked at
 * its edges.
 */
#include "air/frames/SyncFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST (SyncFeatures, FftComplexMatchesTheDirectTransformAndInvertsItself)
{
    const int n = 64;
    std::vector<std::complex<float>> x ((size_t) n);
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    for (auto& v : x)
        v = { u (rng), u (rng) };
    const auto input = x;

    // The third argument selects direction, and the inverse pass recovers the input exactly,
    // scaling included.
    fftComplex (x.data(), n, false);
    for (int k = 0; k < n; ++k)
    {
        std::complex<double> sum;
        for (int i = 0; i < n; ++i)
            sum += std::complex<double> (input[(size_t) i]) * std::polar (1.0, -2.0 * 3.141592653589793 * k * i / n);
        EXPECT_NEAR (x[(size_t) k].real(), sum.real(), 1e-4);
        EXPECT_NEAR (x[(size_t) k].imag(), sum.imag(), 1e-4);
    }
    fftComplex (x.data(), n, true);
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (std::abs (x[(size_t) i] - input[(size_t) i]), 0.0, 1e-5);
}

TEST (SyncFeatures, BuildsDiffDecimatedEnergyAndTransform)
{
    AirFramesSong song;
    song.mono.resize (20);
    for (int i = 0; i < 20; ++i)
        song.mono[(size_t) i] = (float) (i * i % 7);
    // mono holds 20 samples but length is 19, so features cover 19.
    song.length = 19; // one sample beyond the usable length is ignored
    buildSyncFeatures (song);

    ASSERT_EQ (song.monoDiff.size(), 19u);
    // The first difference is taken against an implicit zero before the song.
    EXPECT_EQ (song.monoDiff[0], song.mono[0]);
    EXPECT_EQ (song.monoDiff[5], song.mono[5] - song.mono[4]);
    // 19 samples give two whole blocks of 8, and the last 3 samples are dropped.
    ASSERT_EQ (song.mono8.size(), 2u);
    double firstMean = 0.0;
    for (int i = 0; i < 8; ++i)
        firstMean += song.mono[(size_t) i] / 8.0;
    EXPECT_FLOAT_EQ (song.mono8[0], (float) firstMean);
    // The energy array is a running sum that starts at 0, one entry longer than mono8, so the
    // energy of blocks [a, b) is energy[b] - energy[a].
    ASSERT_EQ (song.mono8Energy.size(), 3u);
    EXPECT_EQ (song.mono8Energy[0], 0.0);
    EXPECT_DOUBLE_EQ (song.mono8Energy[2],
                      (double) song.mono8[0] * song.mono8[0] + (double) song.mono8[1] * song.mono8[1]);
    EXPECT_EQ (song.mono8FftSize, 4096); // smallest power of two holding 2 + 2048
    ASSERT_EQ (song.mono8Fft.size(), 4096u);
    EXPECT_NEAR (song.mono8Fft[0].real(), song.mono8[0] + song.mono8[1], 1e-4); // the DC bin sums the values
}

TEST (SyncFeatures, DiffCorrelationEdges)
{
    AirFramesSong song;
    const int n = 40000;
    std::mt19937 rng (2);
    std::normal_distribution<float> g;
    song.mono.resize ((size_t) n);
    for (auto& v : song.mono)
        v = g (rng);
    song.length = n;
    buildSyncFeatures (song);

    // The window starting at difference index 100, compared with the song at 100, gives 1.
    // Compared at 300, independent noise gives near zero.
    const float* at100 = song.monoDiff.data() + 100;
    EXPECT_NEAR (diffCorrelation (song, at100, 100), 1.0f, 1e-5f);
    EXPECT_LT (std::abs (diffCorrelation (song, at100, 300)), 0.1f);

    std::vector<float> negated (at100, at100 + syncfeatures::windowSize);
    for (auto& v : negated)
        v = -v;
    EXPECT_NEAR (diffCorrelation (song, negated.data(), 100), -1.0f, 1e-5f);

    const std::vector<float> silent ((size_t) syncfeatures::windowSize, 0.0f);
    struct Row
    {
        const float* live;
        std::int64_t k;
        const char* label;
    };
    // A start before the song or past the last full window gives 0, and so does an all-zero live
    // window.
    for (const Row row :
         { Row{ at100, -1, "before the song" }, Row{ at100, n - syncfeatures::windowSize + 1, "past the end" },
           Row{ silent.data(), 100, "silent live window" } })
        EXPECT_EQ (diffCorrelation (song, row.live, row.k), 0.0f) << row.label;
    EXPECT_NE (diffCorrelation (song, at100, n - syncfeatures::windowSize), 0.0f); // the last full window counts
}

TEST (SyncFeatures, ALongTransformStopsWhenAsked)
{
    // 4096 points take 12 stages. Returning true from the callback on its third call aborts, and
    // fftComplex returns false. A run that completes returns true.
    std::vector<std::complex<float>> x (1 << 12, { 1.0f, 0.0f });
    int stages = 0;
    EXPECT_FALSE (fftComplex (x.data(), (std::int64_t) x.size(), false, [&stages] { return ++stages == 3; }));
    EXPECT_EQ (stages, 3);
    EXPECT_TRUE (fftComplex (x.data(), (std::int64_t) x.size(), false, [] { return false; }));
}
