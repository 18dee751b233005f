#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Tables of the AIR module's own single-precision FFT for one transform size: a periodic Hann
// window, half-circle cosine and sine tables (also laid out stage by stage) and the bit-reversal
// order. Built once in prepare, so a transform does no trigonometry and no allocation.
struct AirFftTables
{
    std::int32_t size = 0;
    std::vector<float> window;   // 0.5 - 0.5 cos(2 pi i / N), periodic
    std::vector<float> cosTable; // cos(2 pi i / N), i < N / 2
    std::vector<float> sinTable; // sin(2 pi i / N), i < N / 2
    std::vector<std::int32_t> bitReverse;
    // The same cosines and sines laid out stage by stage: entry half + j is position j of the
    // stage of half-length half, so every stage reads its twiddles in order.
    std::vector<float> stageCos, stageSin;

    // Fills every table for N points (N a power of two); N below 1 leaves them empty. Allocates.
    void build (std::int32_t n);
};

// In-place complex radix-2 transform of N = tables.size values held as separate real and
// imaginary arrays. The forward transform is unscaled; the inverse divides by N, so forward then
// inverse returns the input.
void airFft (float* re, float* im, bool inverse, const AirFftTables& tables) noexcept;

// Given the forward transform Z of a + i b (a and b real), writes the full spectra of a and b.
void splitTwoRealSpectra (const float* zRe, const float* zIm, float* aRe, float* aIm, float* bRe, float* bIm,
                          std::int32_t n) noexcept;

// The inverse of the split: Z = A + i B, whose inverse transform carries a in its real part and
// b in its imaginary part.
void mergeTwoRealSpectra (const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* zRe,
                          float* zIm, std::int32_t n) noexcept;
