#pragma once

#include "air/AirSongMeasurement.h"

#include <cstdint>

// The spectral pre-analysis of a song file for AUTO: top-octave level against a neutral
// spectrum, Side against Mid in the top, and the frequency where a lossy codec cut the spectrum.

// Channel 1 may be null (mono file, measured as left = right). Works at the file rate.
AirSongMeasurement measureSong (const float* channel0, const float* channel1, std::int32_t n, double fileRate);

// Sum of the power bins lying in lo..hi Hz (bin 0 never counts); 0 when the range is empty.
double bandPowerSum (const double* power2048, double binWidth, double loHz, double hiHz) noexcept;

// The cliff frequency in Hz of a dB spectrum of `bins` values spanning 0..nyquist, or 0.
double findCodecCliff (const float* spectrumDb, std::int32_t bins, double nyquist);

// The same ratio of a spectrum falling 5 dB per octave, the reference of topOverNeutralDb.
double neutralTopOverMidDb();

// In-place forward radix-2 FFT of 4096 points in separate real and imaginary arrays; unscaled.
void fft4096 (float* re, float* im) noexcept;
