#pragma once

#include <complex>
#include <juce_core/juce_core.h>
#include <vector>

// The band bank of TRANS: up to 66 sixth-octave bands whose analytic envelopes are read from
// one long FFT frame.

// log2 of a power of two.
inline int log2OfPower (int powerOfTwo) noexcept { return (int) juce::findHighestSetBit ((juce::uint32) powerOfTwo); }

// Centre frequencies 12 · 2^(n/6) Hz up to 24 kHz: 66 of them, 12 Hz to 21894.7 Hz.
std::vector<double> transBandCentres();

struct TransBand
{
    int firstBin = 0;
    int fftSize = 0;                           // K, a power of two ≥ 2 × the bin count
    std::vector<std::complex<float>> response; // the band's bins of the frame, already / N
};

// Designs the bands for an N-point frame with a kernel half-length of Kh samples at the rate:
// a quarter-octave Gaussian per centre, normalised so the bands sum to 2 over the positive
// frequencies, cut to ±Kh samples with a raised-cosine taper. Centres above 0.525 × rate and
// bands without a bin above 0.001 of their peak are left out. Designed in double.
std::vector<TransBand> designTransBands (double sampleRate, int frameSize, int kernelHalf);
