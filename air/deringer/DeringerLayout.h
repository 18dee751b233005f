#pragma once

#include "air/AirSettings.h"
#include "air/deringer/DeringerCommon.h"

#include <array>
#include <cstdint>

// The de-ringer's settings after its substitutions and limits. The values here are those before
// the first block.
struct DeringerSettings
{
    bool enabled = false;
    bool delta = false;
    double amount = 0.6;       // 0 .. 1.5
    double threshold = 4.0;    // dB above the background, at least 0.5
    double low = 5000.0;       // Hz, at least 500
    double high = 20000.0;     // Hz, at least 2000
    double stationarity = 0.6; // 0 .. 1
    double maxCut = 12.0;      // dB, 0 .. 48
    double contour = 0.0, air = 0.0, airWidth = 1.0, denoise = 0.0, cymbal = 0.0, metal = 0.0, glue = 0.0;
    double neutral = 0.0, resynth = 0.0;
    double topFill = 0.0; // 0 .. 2
};

// The per-block record as the stages take it: a threshold, low or high of exactly 0 means its
// usual value, the maximum cut is read as a magnitude, every amount is limited to its range,
// and a value that is not a number falls back to the value before the first block.
DeringerSettings mapDeringerSettings (const AirDeringerSettings& record) noexcept;

// Every size, period and bin index that follows from the rate, the FFT size N and the overlap V.
// Bin spans are limited to the half spectrum, so a rate far from the usual leaves a stage with
// an empty span rather than bins that do not exist.
struct DeringerLayout
{
    static constexpr std::int32_t maxFftSize = 4096;
    static constexpr std::int32_t maxHalf = maxFftSize / 2;
    static constexpr std::int32_t maxPhaseLag = 2;
    static constexpr std::int32_t maxGuard = 48;
    static constexpr std::int32_t maxKernel = 6;
    static constexpr std::int32_t neutralBandCount = 10;
    static constexpr std::int32_t metalBandCount = 10;

    double sampleRate = 48000.0;
    std::int32_t fftSize = 2048;
    std::int32_t overlap = 4;
    std::int32_t half = 1024;
    std::int32_t hop = 512;
    double binWidth = 23.4375;      // Hz
    double framePeriod = 0.0;       // seconds between frames (hop / rate)
    double outputScale = 1.0;       // undoes the Hann analysis x synthesis sum, 0.375 V
    double noiseScale = 2.0;        // sqrt V: random-phase components add in power across frames
    std::int32_t cliffPeriod = 12;  // frames between cliff checks
    std::int32_t holdFrames = 2;    // transient hold
    std::int32_t phaseLag = 1;      // frames the phase advance spans (always N / 4 samples)
    std::int32_t displayPeriod = 6; // frames between display updates
    std::int32_t guard = 24;        // bins
    std::int32_t toneHalfWidth = 6; // density window, bins
    std::int32_t runHalfWidth = 15; // peak-count window, bins

    std::array<float, maxKernel> kernel{};
    std::int32_t kernelSize = 3;

    BinSpan neutralReference;
    std::array<BinSpan, neutralBandCount> neutralBands{};
    std::int32_t neutralGainStart = 1;
    BinSpan resynth;
    BinSpan contourFit; // A1 .. A2
    BinSpan top;        // F1 .. F2
    BinSpan metalCut;
    std::array<BinSpan, metalBandCount> metalBands{};
    BinSpan glue;
    std::int32_t topFillBands = 15;

    // 1 - exp(-T / tau), the one-pole step of time constant tau at the frame rate.
    double coefficient (double tau) const noexcept;

    // Bins L .. H of the ring analysis for the low and high frequencies, in either order.
    BinSpan ringRange (double low, double high) const noexcept;

    // The third-octave top-fill band of a bin (-1 below 1000 x 2^(-1/6) Hz).
    std::int32_t topFillBandOf (std::int32_t bin) const noexcept;
};

DeringerLayout makeDeringerLayout (double sampleRate, std::int32_t fftSize, std::int32_t overlap) noexcept;

// Top-fill bands 0 .. floor(3 log2(rate / 2000) + 0.5): 15 at 48 kHz, 21 at 192 kHz.
std::int32_t topFillBandCountFor (double sampleRate) noexcept;

// What one frame's stages share: the layout and settings in force, the mode, the frame's ring
// range L .. H (empty when the low and high settings leave no bin) and the range the analysis
// covers for the other stages, and the two channels' spectra (left and right, or mid and side).
struct DeringerFrame
{
    const DeringerLayout& layout;
    const DeringerSettings& settings;
    bool midSide = false;
    BinSpan ring;
    BinSpan extended;
    std::int64_t frameCount = 0;
    DeringerSpectrum channels[2];

    std::int32_t rows() const noexcept { return midSide ? 2 : 1; }
    // Linked mode analyses both channels as row 0; mid/side gives each channel its own row.
    std::int32_t rowOf (std::int32_t channel) const noexcept { return midSide ? channel : 0; }
};
