#pragma once

#include <complex>
#include <cstdint>
#include <vector>

// Radix-2 complex FFT of the song analysis, in double precision on split real and imaginary
// arrays. The plan holds its bit-reversal and half-circle twiddle tables, so a pass that
// transforms many frames pays for the trigonometry once.
class GridFft
{
public:
    // size must be a power of two (1 included); any other size gives a plan that does nothing.
    explicit GridFft (int size);

    int getSize() const noexcept { return size; }
    bool isValid() const noexcept { return valid; }

    // In place. Forward: X[k] = sum x[j] e^(-2 pi i jk / n), unscaled. Inverse: the conjugate
    // kernel divided by n, so forward then inverse returns the input.
    void transform (double* re, double* im, bool inverse) const noexcept;

private:
    int size = 0;
    bool valid = false;
    std::vector<std::int32_t> bitReverse;
    // The twiddles cos and sin of 2 pi j / size (j < size / 2), laid out per butterfly stage: the
    // stage of half-length h reads entries h .. 2h - 1 (j times size / 2h), so every stage walks
    // its twiddles in order.
    std::vector<double> stageCos, stageSin;
};

// 2^nearest(log2 length), the transform size of an analysis frame of about that many samples
// (at least 2, at most 2^24).
int nearestPowerOfTwoSize (double length) noexcept;

// Two real signals transformed as one complex signal (first + i second): their own spectra at bin
// k, 1 <= k < n, from Z[k] and Z[n - k].
struct PackedBin
{
    std::complex<double> first, second;
};

inline PackedBin splitPackedBin (const double* re, const double* im, int n, int k) noexcept
{
    const double a = re[k], b = im[k], c = re[n - k], d = im[n - k];
    // first = (Z[k] + conj Z[n-k]) / 2, second = (Z[k] - conj Z[n-k]) / 2i
    return { { 0.5 * (a + c), 0.5 * (b - d) }, { 0.5 * (b + d), 0.5 * (c - a) } };
}

// Periodic Hann window: w[i] = 0.5 - 0.5 cos(2 pi i / n), w[0] = 0; with squareRoot set, the
// square root of that, whose analysis-synthesis product is Hann again.
std::vector<double> makeHannWindow (int n, bool squareRoot);

// A full circle of n cosines and sines, cos and sin of 2 pi i / n for i = 0..n-1, for harmonic
// sums over folds of any length (not only powers of two).
struct GridSinCosTable
{
    explicit GridSinCosTable (int n);

    int size = 0;
    std::vector<double> cosines, sines;
};
