#pragma once

#include "air/AirFramesSong.h"

#include <complex>
#include <cstdint>
#include <functional>

// What the sync thread compares: a window of the live input against the song's mono mix.
namespace syncfeatures
{
constexpr int windowSize = 16384;
constexpr int decimation = 8;
constexpr int decimatedWindow = windowSize / decimation;
} // namespace syncfeatures

// Fills monoDiff, mono8, mono8Energy, mono8FftSize and mono8Fft from mono and length. Allocates.
void buildSyncFeatures (AirFramesSong& song);

// Normalised correlation of the live first differences (windowSize values) with the song's at
// song position k; 0 outside the song or when either side has no energy.
float diffCorrelation (const AirFramesSong& song, const float* liveDiff, std::int64_t k) noexcept;

// In-place radix-2 transform of n complex values (n a power of two); forward unscaled, inverse
// divided by n. A long transform asks shouldStop (when given) after each stage and returns false,
// leaving x unfinished, once it says yes.
bool fftComplex (std::complex<float>* x, std::int64_t n, bool inverse, const std::function<bool()>& shouldStop = {});
